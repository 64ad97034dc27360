// The OpenGL 3.3 core device (functions through libepoxy), or WebGL 2 in the web build. One program draws
// every material: the "lit" shader adds the directional lights and the ambient light, "transparent" blends;
// geometry comes in batches, one call per mesh and material: small meshes merged on the CPU into world space
// (the faces of untextured boxes joined into polygons, kept while nothing changes), larger ones instanced.
#include "gl_device.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/face_merge.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/overlay_plan.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "engine/render/texture.h"

#include "egl_context.h"
#include "gl_objects.h"
#include "gl_skinning.h"

namespace engine {

namespace {

// The shaders are written once; each backend puts its own version line (and precisions) before them.
#ifdef __EMSCRIPTEN__
const char* kPreamble = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
const char* kPreamble = "#version 330 core\n";
#endif

// What both scene vertex shaders share: the uniforms, the outputs and the lighting.
const char* kVertexCommon = R"(
uniform mat4 uViewProj;
uniform int uLit;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec3 uLightDir[4];
uniform vec3 uLightColor[4];
uniform vec3 uSheen;
uniform vec4 uColor;
vec3 lightAt(vec3 normal) {
    vec3 n = normalize(normal);
    vec3 light = uAmbient;
    for (int i = 0; i < uLightCount; ++i) light += uLightColor[i] * max(dot(n, -uLightDir[i]), 0.0);
    return light;
}
// The lit colour of a vertex: the material's colour x the instance's tint x the light, plus the sheen, which
// does not depend on the surface's own colour (full on faces turned up, a third on upright ones).
vec4 shade(vec3 normal, vec4 tint) {
    if (uLit != 1) return uColor * tint;
    vec3 n = normalize(normal);
    vec3 sheen = uSheen * (0.35 + 0.65 * max(n.y, 0.0));
    return vec4(lightAt(n) * tint.rgb * uColor.rgb + sheen, tint.a * uColor.a);
}
)";

const std::string kSceneVertex = std::string(R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iTint;
out vec4 vColor;  // the shaded colour: one varying for llvmpipe's setup to interpolate
out vec2 vUV;
)") + kVertexCommon + R"(
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    gl_Position = uViewProj * (model * vec4(aPos, 1.0));
    vColor = shade(transpose(inverse(mat3(model))) * aNormal, iTint);
    vUV = aUV;
}
)";

// Vertices already in world space (batches merged on the CPU).
const std::string kWorldVertex = std::string(R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 7) in vec4 iTint;
out vec4 vColor;
out vec2 vUV;
)") + kVertexCommon + R"(
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vColor = shade(aNormal, iTint);
    vUV = aUV;
}
)";

// Merged flat faces without a texture (untextured boxes): one colour per triangle and nothing to
// interpolate, which is what llvmpipe's triangle setup does least of.
const std::string kFlatVertex = std::string(R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 7) in vec4 iTint;
flat out vec4 vColor;
)") + kVertexCommon + R"(
void main() {
    gl_Position = uViewProj * vec4(aPos, 1.0);
    vColor = shade(aNormal, iTint);
}
)";

const char* kFlatFragment = R"(flat in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

const char* kSceneFragment =
    R"(// Lighting is worked out per vertex: flat-shaded meshes get the same light over each face, and the
// fragments (most of llvmpipe's work) only multiply. Without a texture nothing is sampled.
in vec4 vColor;
in vec2 vUV;
uniform int uTextured;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec4 base = vColor;
    if (uTextured == 1) base *= texture(uTex, vUV);
    oColor = base;
}
)";

const char* kOverlayVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
}
)";

const char* kOverlayFragment = R"(in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vColor * texture(uTex, vUV); }
)";

// Plain colour: nothing to sample.
const char* kOverlayPlainFragment = R"(in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

struct Vertex {
    float pos[3], normal[3], uv[2];
};
struct OverlayVertex {
    float pos[2], uv[2], color[4];
};
struct GpuInstance {
    float model[16];
    float tint[4];
};
// A vertex of a batch merged on the CPU: already in world space, with its instance's tint.
struct MergedVertex {
    float pos[3], normal[3], uv[2], tint[4];
};

// Normals (and face vectors) go through the inverse transpose of a model matrix's upper 3 x 3 (right under
// non-uniform scale); the cofactor matrix is that up to the determinant, which the shader's normalising
// drops.
struct Cofactors {
    float A, B, C, D, E, F, G, H, K;
    explicit Cofactors(const Matrix4& w) {
        const float a = w.m[0][0], b = w.m[1][0], c = w.m[2][0];
        const float d = w.m[0][1], e = w.m[1][1], f = w.m[2][1];
        const float g = w.m[0][2], h = w.m[1][2], k = w.m[2][2];
        A = e * k - f * h, B = -(d * k - f * g), C = d * h - e * g;
        D = -(b * k - c * h), E = a * k - c * g, F = -(a * h - b * g);
        G = b * f - c * e, H = -(a * f - c * d), K = a * e - b * d;
    }
    Vector3 apply(Vector3 n) const {
        return {A * n.x + B * n.y + C * n.z, D * n.x + E * n.y + F * n.z, G * n.x + H * n.y + K * n.z};
    }
};

// A merged batch as one camera pass drew it last frame: its buffers and what they were made from. When the
// batch in the same place next frame has the same mesh, material, instances and sides towards the camera,
// the buffers are drawn as they are: a still view (a menu, a pause, a scene waiting for input) costs
// no merging.
static_assert(sizeof(InstanceData) == 20 * sizeof(float), "instances are compared as bytes");

struct MergedGeometry {
    int pass = 0, batch = 0;  // its place in the frame
    uint64_t usedFrame = 0;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    bool built = false;
    uint64_t mesh = 0, meshRevision = 0, material = 0;
    bool hideShared = false, joined = false;
    std::vector<InstanceData> instances;
    std::vector<uint8_t> facing;  // boxes: per instance, the quads that faced the camera
    Vector3 eye, viewBack;        // other meshes: where the camera was
    bool orthographic = false;
};

// Small meshes in batches are expanded into world-space vertices on the CPU and drawn in one plain call:
// a software rasteriser (llvmpipe) pays per instance of an instanced draw, far more than the few vertices
// cost to transform here.
constexpr size_t kMergeMaxVertices = 256;
bool mergedOnCpu(const DrawBatch& b) {
    return b.instances.size() >= 2 && b.mesh->vertices().size() <= kMergeMaxVertices;
}

// Device data of meshes, textures and targets: freed with their asset while the device lives; once the
// device (and its context) is gone, the alive flag says so and the handles are left alone.
using AliveFlag = std::shared_ptr<bool>;

struct GlMesh final : Mesh::DeviceData {
    AliveFlag alive;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    uint64_t revision = 0;
    ~GlMesh() override {
        if (!*alive) return;
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ebo);
        if (vao) gl_objects::freed(3);
    }
};

struct GlTexture final : Texture::DeviceData {
    AliveFlag alive;
    GLuint tex = 0;
    uint64_t revision = 0;
    // Render targets only:
    GLuint fbo = 0, depth = 0;
    // A multisampled target is drawn here and resolved into the texture after each pass.
    GLuint msFbo = 0, msColor = 0, msDepth = 0;
    int samples = 0;
    int width = 0, height = 0;
    bool srgb = false;
    ~GlTexture() override {
        if (!*alive) return;
        glDeleteTextures(1, &tex);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (depth) glDeleteRenderbuffers(1, &depth);
        if (msFbo) glDeleteFramebuffers(1, &msFbo);
        if (msColor) glDeleteRenderbuffers(1, &msColor);
        if (msDepth) glDeleteRenderbuffers(1, &msDepth);
        gl_objects::freed((tex ? 1 : 0) + (fbo ? 1 : 0) + (depth ? 1 : 0) + (msFbo ? 1 : 0) +
                          (msColor ? 1 : 0) + (msDepth ? 1 : 0));
    }
};

GLuint compile(GLenum type, const char* src, std::string& why) {
    GLuint s = glCreateShader(type);
    const char* sources[] = {kPreamble, src};
    glShaderSource(s, 2, sources, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        why = std::string("shader compilation failed: ") + info;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const char* fs, std::string& why) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, why);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, why);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        why = std::string("shader linking failed: ") + info;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Samples per pixel of a headless frame: 4 at 540 x 960 and smaller, fewer for larger frames, so that no
// frame has more samples than that (llvmpipe's clears, depth tests and writes go by the sample).
constexpr long kScreenSampleBudget = 540L * 960 * 4;
int screenSamplesFor(int width, int height, int most) {
    for (int samples : {4, 2})
        if (samples <= most && static_cast<long>(width) * height * samples <= kScreenSampleBudget)
            return samples;
    return 0;
}

// A texture that is there to sample: set and not destroyed.
bool liveTexture(const Texture* t) {
    return t && !t->isDestroyed();
}

// A float vertex attribute of the bound array buffer, switched on.
void floatAttribute(GLuint index, GLint size, GLsizei stride, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

class GlDevice final : public RenderDevice {
  public:
    GlDevice(std::unique_ptr<EglContext> egl, int width, int height)
        : egl_(std::move(egl)), offscreen_(egl_ != nullptr), width_(width), height_(height) {}

    ~GlDevice() override {
        if (egl_) egl_->makeCurrent();
        glDeleteProgram(scene_.program);
        glDeleteProgram(world_.program);
        glDeleteProgram(flat_.program);
        glDeleteProgram(skin_.program);
        glDeleteProgram(overlay_.program);
        glDeleteProgram(overlayPlain_.program);
        glDeleteBuffers(1, &instanceVbo_);
        glDeleteBuffers(1, &overlayVbo_);
        glDeleteVertexArrays(1, &overlayVao_);
        for (MergedGeometry& g : merged_) releaseMerged(g);
        glDeleteTextures(1, &white_);
        if (screenFbo_) glDeleteFramebuffers(1, &screenFbo_);
        if (screenColor_) glDeleteRenderbuffers(1, &screenColor_);
        if (screenDepth_) glDeleteRenderbuffers(1, &screenDepth_);
        if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
        if (resolveColor_) glDeleteRenderbuffers(1, &resolveColor_);
        gl_objects::freed(4 + (screenFbo_ ? 3 : 0) + (resolveFbo_ ? 2 : 0));
        *alive_ = false;
    }

    bool init(std::string& why) {
#ifdef __EMSCRIPTEN__
        int version = 33;  // WebGL 2: the context was asked for that version and nothing less
#else
        int version = epoxy_gl_version();
#endif
        if (version < 33) {
            why = "OpenGL 3.3 is needed, the context has " + std::to_string(version / 10) + "." +
                  std::to_string(version % 10);
            return false;
        }
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const char* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        description_ = std::string(offscreen_ ? "OpenGL headless (EGL) on " : "OpenGL on ") +
                       (renderer ? renderer : "?") + ", " + (ver ? ver : "?");

        scene_.program = link(kSceneVertex.c_str(), kSceneFragment, why);
        world_.program = scene_.program ? link(kWorldVertex.c_str(), kSceneFragment, why) : 0;
        flat_.program = world_.program ? link(kFlatVertex.c_str(), kFlatFragment, why) : 0;
        overlay_.program = flat_.program ? link(kOverlayVertex, kOverlayFragment, why) : 0;
        overlayPlain_.program = overlay_.program ? link(kOverlayVertex, kOverlayPlainFragment, why) : 0;
        skin_.program = overlayPlain_.program
                            ? link(gl_skinning::vertexShader(kVertexCommon).c_str(), kSceneFragment, why)
                            : 0;
        if (!scene_.program || !world_.program || !flat_.program || !overlay_.program ||
            !overlayPlain_.program || !skin_.program)
            return false;
        skinBones_ = glGetUniformLocation(skin_.program, "uBones");
        for (SceneProgram* p : {&scene_, &world_, &flat_, &skin_}) {
            p->viewProj = glGetUniformLocation(p->program, "uViewProj");
            p->color = glGetUniformLocation(p->program, "uColor");
            p->tex = glGetUniformLocation(p->program, "uTex");
            p->lit = glGetUniformLocation(p->program, "uLit");
            p->textured = glGetUniformLocation(p->program, "uTextured");
            p->ambient = glGetUniformLocation(p->program, "uAmbient");
            p->sheen = glGetUniformLocation(p->program, "uSheen");
            p->lightCount = glGetUniformLocation(p->program, "uLightCount");
            p->lightDir = glGetUniformLocation(p->program, "uLightDir");
            p->lightColor = glGetUniformLocation(p->program, "uLightColor");
        }
        overlay_.screen = glGetUniformLocation(overlay_.program, "uScreen");
        overlay_.tex = glGetUniformLocation(overlay_.program, "uTex");
        overlayPlain_.screen = glGetUniformLocation(overlayPlain_.program, "uScreen");

        glGenBuffers(1, &instanceVbo_);
        glGenBuffers(1, &overlayVbo_);
        glGenVertexArrays(1, &overlayVao_);
        gl_objects::made(4);  // with the white texture below
        glBindVertexArray(overlayVao_);
        glBindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
        floatAttribute(0, 2, sizeof(OverlayVertex), offsetof(OverlayVertex, pos));
        floatAttribute(1, 2, sizeof(OverlayVertex), offsetof(OverlayVertex, uv));
        floatAttribute(2, 4, sizeof(OverlayVertex), offsetof(OverlayVertex, color));
        glBindVertexArray(0);

        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        setSampling(FilterMode::Point);

        if (offscreen_ && !resizeScreen(width_, height_, why)) return false;
        if (!offscreen_) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glGetIntegerv(GL_SAMPLES, &windowSamples_);
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        warmUp();
        if (GLenum e = glGetError(); e != GL_NO_ERROR) {
            why = "OpenGL error " + std::to_string(e) + " while setting up";
            return false;
        }
        return true;
    }

    // llvmpipe turns each program into machine code for each way it is drawn (depth test and writes,
    // blending, the kind of texture sampled, the vertex layout) the first time it is drawn that way: 5 to 20
    // ms each, which would land in the first frame of a scene (the first frame of a run took 15 ms more at
    // 1080 x 1920). Each way the scenes draw is drawn once here, into one pixel, before the first frame.
    void warmUp() {
        const auto box = Mesh::cube(), ball = Mesh::sphere(8, 6);
        auto plain = Texture2D::create(1, 1), point = Texture2D::create(1, 1);
        auto atlas = Texture2D::create(1, 1, TextureFormat::Alpha8);
        point->setFilterMode(FilterMode::Point);
        std::vector<std::shared_ptr<Material>> materials;
        auto material = [&](Shader* shader, std::shared_ptr<Texture2D> texture) {
            auto m = std::make_shared<Material>(shader);
            if (texture) m->setMainTexture(texture);
            materials.push_back(m);
            return m.get();
        };
        InstanceData one[1], two[2];
        for (InstanceData* d : {&one[0], &two[0], &two[1]})
            d->model = Matrix4::trs({0, 0, -3}, Quaternion{}, {1, 1, 1});
        CameraPass pass;
        pass.projection = Matrix4::perspective(60, 1, 0.1f, 100);
        pass.clearFlags = ClearFlags::Nothing;
        pass.width = pass.height = 1;
        pass.lightCount = 1;
        pass.lights[0].color = Color::white();
        for (Shader* shader : {Shader::lit(), Shader::unlit(), Shader::transparent()}) {
            auto& list = shader->isTransparent() ? pass.transparent : pass.opaque;
            for (const std::shared_ptr<Texture2D>& texture : {std::shared_ptr<Texture2D>(), plain, point}) {
                const Material* m = material(shader, texture);
                // Boxes merged on the CPU, a small mesh merged, and a mesh drawn instanced.
                list.push_back({box.get(), m, two});
                list.push_back({ball.get(), m, two});
                list.push_back({ball.get(), m, one});
            }
        }
        drawPass(pass);
        std::vector<OverlayQuad> quads;
        const Texture2D* overlayTextures[] = {nullptr, plain.get(), point.get(), atlas.get()};
        for (const Texture2D* texture : overlayTextures)
            for (float alpha : {0.5f, 1.0f}) quads.push_back({{0, 0}, {1, 1}, {1, 1, 1, alpha}, texture});
        drawOverlay(quads, {width_, height_});
        glFinish();
        for (MergedGeometry& g : merged_) releaseMerged(g);
        merged_.clear();
    }

    const char* name() const override {
        return description_.c_str();
    }
    bool drawsPixels() const override {
        return true;
    }
    int screenSamples() const override {
        return offscreen_ ? samples_ : windowSamples_;
    }

    void beginFrame(ScreenSize screen) override {
        if (egl_) egl_->makeCurrent();
        nextCacheFrame();
        betweenFrames_ = false;
        if (offscreen_ && (screen.width != width_ || screen.height != height_) && screen.width > 0 &&
            screen.height > 0) {
            std::string why;
            if (!resizeScreen(screen.width, screen.height, why)) log::error("render: " + why);
        }
        if (!offscreen_) {
            width_ = screen.width;
            height_ = screen.height;
        }
        // What no camera covers stays black, as on a screen with no camera.
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
        glViewport(0, 0, width_, height_);
        glDisable(GL_SCISSOR_TEST);
#ifdef __EMSCRIPTEN__
        glClearDepthf(1.0f);
#else
        glClearDepth(1.0);
#endif
        screenClear_ = {true, true, {0, 0, 0, 1}};
    }

    void drawPass(const CameraPass& pass) override {
        if (egl_) egl_->makeCurrent();
        // A camera drawn on its own between frames (a capture) counts as a frame of the merged-batch cache:
        // it finds the batches of the frame before under the same places, and its own are let go in time,
        // however many such passes come without a frame.
        if (betweenFrames_) nextCacheFrame();
        if (pass.target) {
            GlTexture* t = target(*pass.target);
            if (!t) return;
            glBindFramebuffer(GL_FRAMEBUFFER, t->msFbo ? t->msFbo : t->fbo);
            noteTargetDrawn(*pass.target, pass);
            resolveAfterPass_ = t->msFbo ? t : nullptr;
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
            resolveAfterPass_ = nullptr;
        }
        glViewport(0, 0, pass.width, pass.height);
        const bool empty = pass.opaque.empty() && pass.transparent.empty() && pass.skinned.empty();
        if (pass.target) {
            glDepthMask(GL_TRUE);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            if (pass.clearFlags == ClearFlags::SolidColor) {
                glClearColor(pass.background.r, pass.background.g, pass.background.b, pass.background.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            } else if (pass.clearFlags == ClearFlags::DepthOnly) {
                glClear(GL_DEPTH_BUFFER_BIT);
            }
        } else {
            // A clear covers the whole screen, so a colour clear makes every clear before it moot.
            if (pass.clearFlags == ClearFlags::SolidColor)
                screenClear_ = {true, true, pass.background};
            else if (pass.clearFlags == ClearFlags::DepthOnly)
                screenClear_.depth = true;
            if (!empty) clearScreen(true);
        }
        ++passInFrame_;
        batchInPass_ = 0;
        if (empty) {
            resolveTarget();
            return;
        }

        uploadInstances(pass);
        // Where the camera is, for dropping back faces of merged batches.
        Matrix4 camToWorld = pass.view.inverse();
        eye_ = camToWorld.translation();
        viewBack_ = camToWorld.transformVector({0, 0, 1});  // towards the camera (eye space looks down -z)
        orthographic_ = pass.projection.m[3][3] == 1.0f;
        pass_ = &pass;
        current_ = nullptr;
        ++passSerial_;
        glActiveTexture(GL_TEXTURE0);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);  // our triangles wind clockwise seen from the front

        glDisable(GL_BLEND);
        size_t offset = 0;
        for (const DrawBatch& b : pass.opaque) offset = drawBatch(b, offset);
        for (const SkinnedDraw& d : pass.skinned) drawSkinned(d);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const DrawBatch& b : pass.transparent) offset = drawBatch(b, offset);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        resolveTarget();
    }

    // The screen's clears wait for what is drawn after them: clears one after another cost one, and a depth
    // clear that nothing draws after costs nothing. Draws into the screen (bound) make them now; what reads
    // or shows the colour only needs the colour (depth: false), and the depth clear goes on waiting.
    void clearScreen(bool depth) {
        GLbitfield bits = screenClear_.color ? GL_COLOR_BUFFER_BIT : 0;
        if (depth && screenClear_.depth) bits |= GL_DEPTH_BUFFER_BIT;
        if (!bits) return;
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const Color& c = screenClear_.background;
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(bits);
        screenClear_.color = false;
        if (bits & GL_DEPTH_BUFFER_BIT) screenClear_.depth = false;
    }

    // The samples of a multisampled target's pass are averaged into its texture.
    void resolveTarget() {
        GlTexture* t = resolveAfterPass_;
        resolveAfterPass_ = nullptr;
        if (!t) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t->msFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->fbo);
        glBlitFramebuffer(0, 0, t->width, t->height, 0, 0, t->width, t->height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, t->msFbo);
    }

    void drawOverlay(const std::vector<OverlayQuad>& quads, ScreenSize screen) override {
        if (egl_) egl_->makeCurrent();
        const ScreenSize size{screen.width > 0 ? screen.width : width_,
                              screen.height > 0 ? screen.height : height_};
        // Every quad's pixels are filled and blended one by one (on llvmpipe, a full-screen panel costs
        // milliseconds): the plan leaves out what cannot show and folds full-screen plain quads into the
        // screen's clear when no camera drew on it. Plain opaque colour is written without blending, and
        // plain colour samples no texture. The picture is the same.
        std::optional<Color> ground;
        if (screenClear_.color) ground = screenClear_.background;
        overlayPlan_ = planOverlay(quads, size, ground);
        if (overlayPlan_.background) screenClear_.background = *overlayPlan_.background;
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
        clearScreen(false);
        glViewport(0, 0, width_, height_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const std::vector<OverlayQuad>& shown = overlayPlan_.quads;
        if (shown.empty()) return;
        overlayVertices_.clear();
        overlayVertices_.reserve(shown.size() * 6);
        for (const OverlayQuad& q : shown) {
            const Color c = q.color;
            auto v = [&](float x, float y, float u, float w) {
                overlayVertices_.push_back({{x, y}, {u, w}, {c.r, c.g, c.b, c.a}});
            };
            v(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
            v(q.max.x, q.min.y, q.uvMax.x, q.uvMin.y);
            v(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
            v(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
            v(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
            v(q.min.x, q.max.y, q.uvMin.x, q.uvMax.y);
        }
        glBindVertexArray(overlayVao_);
        glBindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
        glBufferData(GL_ARRAY_BUFFER, overlayVertices_.size() * sizeof(OverlayVertex),
                     overlayVertices_.data(), GL_STREAM_DRAW);
        const float screenW = static_cast<float>(size.width);
        const float screenH = static_cast<float>(size.height);
        glUseProgram(overlayPlain_.program);
        glUniform2f(overlayPlain_.screen, screenW, screenH);
        glUseProgram(overlay_.program);
        glUniform2f(overlay_.screen, screenW, screenH);
        glUniform1i(overlay_.tex, 0);
        glActiveTexture(GL_TEXTURE0);
        // Consecutive quads drawn the same way (texture, or plain colour with or without blending) go in one
        // call.
        enum class Kind { Textured, Plain, Opaque };
        auto kind = [](const OverlayQuad& q) {
            if (q.texture) return Kind::Textured;
            return q.color.a == 1 ? Kind::Opaque : Kind::Plain;
        };
        size_t start = 0;
        while (start < shown.size()) {
            const Kind k = kind(shown[start]);
            size_t end = start + 1;
            while (end < shown.size() && kind(shown[end]) == k && shown[end].texture == shown[start].texture)
                ++end;
            if (k == Kind::Textured) {
                glUseProgram(overlay_.program);
                bindTexture(shown[start].texture);
            } else {
                glUseProgram(overlayPlain_.program);
            }
            if (k == Kind::Opaque)
                glDisable(GL_BLEND);
            else
                glEnable(GL_BLEND);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(start * 6),
                         static_cast<GLsizei>((end - start) * 6));
            start = end;
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
    }

    void endFrame() override {
        if (egl_) egl_->makeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
        clearScreen(false);
        // A headless frame is over when its pixels are: waiting here keeps this thread off the cores while
        // llvmpipe's threads draw. On a machine with few cores, a game thread that goes on to the next frame
        // meanwhile takes a core from them, and the frame waits a whole scheduler slice for the last of its
        // tiles. (A window's frame waits in the swap.)
        if (offscreen_)
            glFinish();
        else
            glFlush();
        betweenFrames_ = true;
    }
    void finish() override {
        glFinish();
    }

    long gpuObjectsCreated() const override {
        return gl_objects::created;
    }
    long gpuObjectsLive() const override {
        return gl_objects::live;
    }

    bool readPixels(RenderTexture* source, int x, int y, int w, int h, uint8_t* out) override {
        if (egl_) egl_->makeCurrent();
        GLuint fbo = screenFbo_;
        if (source) {
            GlTexture* t = target(*source);
            if (!t) return false;
            fbo = t->fbo;
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
            clearScreen(false);
            if (samples_ > 0) {
                // The samples are averaged into the plain framebuffer, then read from there.
                glBindFramebuffer(GL_READ_FRAMEBUFFER, screenFbo_);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
                glBlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                fbo = resolveFbo_;
            }
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        if (fbo == 0) glReadBuffer(GL_BACK);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (GLenum e = glGetError(); e != GL_NO_ERROR) {
            log::error("readPixels: OpenGL error " + std::to_string(e));
            return false;
        }
        return true;
    }

  private:
    struct SceneProgram {
        GLuint program = 0;
        uint64_t passSerial = 0;  // the pass whose uniforms it holds
        GLint viewProj = -1, color = -1, tex = -1, lit = -1, textured = -1, ambient = -1, sheen = -1,
              lightCount = -1, lightDir = -1, lightColor = -1;
    };
    struct OverlayProgram {
        GLuint program = 0;
        GLint screen = -1, tex = -1;
    };

    // The offscreen frame: multisampled where the context can (smooth edges, as a window's), resolved into a
    // plain framebuffer whenever its pixels are read. Frames are drawn on the CPU here (llvmpipe), where a
    // frame costs about what its samples do: the samples per pixel are the most that keep a frame within
    // kScreenSampleBudget, so a large frame's small pixels take fewer (from 1080 x 1920 on, one).
    bool resizeScreen(int w, int h, std::string& why) {
        if (!screenFbo_) {
            glGenFramebuffers(1, &screenFbo_);
            glGenRenderbuffers(1, &screenColor_);
            glGenRenderbuffers(1, &screenDepth_);
            gl_objects::made(3);
        }
        samples_ = screenSamplesFor(w, h, maxSamples());
        if (samples_ > 0 && !attachScreen(w, h, samples_)) {
            log::warning("render: no " + std::to_string(samples_) +
                         "-sample offscreen framebuffer; frames are drawn without smoothing");
            samples_ = 0;
        }
        if (samples_ == 0 && !attachScreen(w, h, 0)) {
            why = "the " + std::to_string(w) + " x " + std::to_string(h) +
                  " offscreen framebuffer is incomplete";
            return false;
        }
        if (samples_ > 0) {
            if (!resolveFbo_) {
                glGenFramebuffers(1, &resolveFbo_);
                glGenRenderbuffers(1, &resolveColor_);
                gl_objects::made(2);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                why = "the " + std::to_string(w) + " x " + std::to_string(h) +
                      " framebuffer that the smoothed frame is read through is incomplete";
                return false;
            }
        } else if (resolveFbo_) {
            // A plain frame is read as it is.
            glDeleteFramebuffers(1, &resolveFbo_);
            glDeleteRenderbuffers(1, &resolveColor_);
            gl_objects::freed(2);
            resolveFbo_ = resolveColor_ = 0;
        }
        width_ = w;
        height_ = h;
        return true;
    }

    bool attachScreen(int w, int h, int samples) {
        glBindRenderbuffer(GL_RENDERBUFFER, screenColor_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, screenDepth_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, screenFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, screenColor_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, screenDepth_);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        while (glGetError() != GL_NO_ERROR) {
        }
        return complete;
    }

    void nextCacheFrame() {
        ++frame_;
        passInFrame_ = -1;
        // Merged batches that no pass drew last frame are let go.
        for (size_t i = merged_.size(); i-- > 0;) {
            if (merged_[i].usedFrame + 1 >= frame_) continue;
            releaseMerged(merged_[i]);
            merged_.erase(merged_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    static void setSampling(FilterMode f) {
        GLint filter = f == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    template <class Data, class Asset>
    Data* slot(const Asset& asset) {
        auto& d = asset.deviceData();
        auto* mine = dynamic_cast<Data*>(d.get());
        if (!mine || mine->alive != alive_) {
            auto fresh = std::make_unique<Data>();
            fresh->alive = alive_;
            mine = fresh.get();
            d = std::move(fresh);
        }
        return mine;
    }

    GlTexture* target(RenderTexture& rt) {
        GlTexture* t = slot<GlTexture>(rt);
        const int samples = rt.antiAliasing() > 1 ? std::min(rt.antiAliasing(), maxSamples()) : 0;
        if (t->fbo && t->width == rt.width() && t->height == rt.height() && t->srgb == rt.sRGB() &&
            t->samples == samples)
            return t;
        if (!t->fbo) {
            glGenFramebuffers(1, &t->fbo);
            glGenTextures(1, &t->tex);
            gl_objects::made(2);
        }
        glBindTexture(GL_TEXTURE_2D, t->tex);
        // An sRGB target stores what the shaders write unchanged (no conversion is switched on), as the
        // screen does; read back it gives the screen's values, sampled it is decoded to linear.
        const GLenum format = rt.sRGB() ? GL_SRGB8_ALPHA8 : GL_RGBA8;
        glTexImage2D(GL_TEXTURE_2D, 0, format, rt.width(), rt.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        setSampling(rt.filterMode());
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tex, 0);
        const GLenum depthFormat = rt.depthBits() >= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
        // Drawn multisampled, the texture's own framebuffer only receives the resolved colours.
        if (rt.depthBits() > 0 && samples == 0) {
            if (!t->depth) {
                glGenRenderbuffers(1, &t->depth);
                gl_objects::made(1);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, rt.width(), rt.height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->depth);
        } else {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        t->width = rt.width();
        t->height = rt.height();
        t->srgb = rt.sRGB();
        t->samples = samples;
        t->revision = rt.revision();
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            log::error("render: the render texture's framebuffer is incomplete", &rt);
            return nullptr;
        }
        if (samples > 0) {
            if (!t->msFbo) {
                glGenFramebuffers(1, &t->msFbo);
                glGenRenderbuffers(1, &t->msColor);
                gl_objects::made(2);
            }
            glBindRenderbuffer(GL_RENDERBUFFER, t->msColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, rt.width(), rt.height());
            glBindFramebuffer(GL_FRAMEBUFFER, t->msFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->msColor);
            if (rt.depthBits() > 0) {
                if (!t->msDepth) {
                    glGenRenderbuffers(1, &t->msDepth);
                    gl_objects::made(1);
                }
                glBindRenderbuffer(GL_RENDERBUFFER, t->msDepth);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, rt.width(),
                                                 rt.height());
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t->msDepth);
            }
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                log::error("render: the render texture's multisampled framebuffer is incomplete", &rt);
                return nullptr;
            }
        }
        return t;
    }

    int maxSamples() {
        if (maxSamples_ < 0) {
            GLint most = 0;
            glGetIntegerv(GL_MAX_SAMPLES, &most);
            maxSamples_ = static_cast<int>(most);
        }
        return maxSamples_;
    }

    void bindTexture(const Texture* tex) {
        if (!liveTexture(tex)) {
            glBindTexture(GL_TEXTURE_2D, white_);
            return;
        }
        if (auto* rt = dynamic_cast<const RenderTexture*>(tex)) {
            GlTexture* t = target(const_cast<RenderTexture&>(*rt));
            glBindTexture(GL_TEXTURE_2D, t ? t->tex : white_);
            if (t && t->revision != rt->revision()) {
                setSampling(rt->filterMode());
                t->revision = rt->revision();
            }
            return;
        }
        auto* t2 = static_cast<const Texture2D*>(tex);
        GlTexture* t = slot<GlTexture>(*t2);
        if (!t->tex) {
            glGenTextures(1, &t->tex);
            gl_objects::made(1);
        }
        glBindTexture(GL_TEXTURE_2D, t->tex);
        if (t->revision != t2->revision()) {
            // Changed rectangles (a font atlas's new glyphs) are sent alone, not the whole texture. A copy
            // made for them starts blank.
            const auto r = t2->changedSince(t->revision);
            if (!r || t->revision == 0) {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t2->width(), t2->height(), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, r ? nullptr : t2->rawData().data());
                setSampling(t2->filterMode());
            }
            if (r && r->w > 0 && r->h > 0) {
                glPixelStorei(GL_UNPACK_ROW_LENGTH, t2->width());
                const size_t first = (static_cast<size_t>(r->y) * t2->width() + r->x) * 4;
                glTexSubImage2D(GL_TEXTURE_2D, 0, r->x, r->y, r->w, r->h, GL_RGBA, GL_UNSIGNED_BYTE,
                                t2->rawData().data() + first);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            }
            t->revision = t2->revision();
        }
    }

    GlMesh* mesh(const Mesh& m) {
        GlMesh* g = slot<GlMesh>(m);
        if (g->vao && g->revision == m.revision()) return g;
        if (!g->vao) {
            glGenVertexArrays(1, &g->vao);
            glGenBuffers(1, &g->vbo);
            glGenBuffers(1, &g->ebo);
            gl_objects::made(3);
        }
        const auto& pos = m.vertices();
        const auto& nrm = m.normals();
        const auto& uv = m.uvs();
        std::vector<Vertex> verts(pos.size());
        for (size_t i = 0; i < pos.size(); ++i) {
            Vertex& v = verts[i];
            v.pos[0] = pos[i].x, v.pos[1] = pos[i].y, v.pos[2] = pos[i].z;
            Vector3 n = i < nrm.size() ? nrm[i] : Vector3{0, 1, 0};
            v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
            Vector2 t = i < uv.size() ? uv[i] : Vector2{};
            v.uv[0] = t.x, v.uv[1] = t.y;
        }
        glBindVertexArray(g->vao);
        glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
        glBufferData(GL_ARRAY_BUFFER, verts.size() * sizeof(Vertex), verts.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, m.indices().size() * sizeof(uint32_t), m.indices().data(),
                     GL_STATIC_DRAW);
        floatAttribute(0, 3, sizeof(Vertex), offsetof(Vertex, pos));
        floatAttribute(1, 3, sizeof(Vertex), offsetof(Vertex, normal));
        floatAttribute(2, 2, sizeof(Vertex), offsetof(Vertex, uv));
        for (GLuint a = 3; a <= 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindVertexArray(0);
        g->count = static_cast<GLsizei>(m.indices().size());
        g->revision = m.revision();
        return g;
    }

    // Every instance of the pass in one buffer, batch after batch, in draw order.
    void uploadInstances(const CameraPass& pass) {
        instances_.clear();
        auto add = [&](const DrawBatch& b) {
            if (!b.mesh || !b.material || mergedOnCpu(b)) return;
            for (const InstanceData& d : b.instances) {
                GpuInstance g;
                std::memcpy(g.model, d.model.data(), sizeof g.model);
                g.tint[0] = d.tint.r, g.tint[1] = d.tint.g, g.tint[2] = d.tint.b, g.tint[3] = d.tint.a;
                instances_.push_back(g);
            }
        };
        for (const DrawBatch& b : pass.opaque) add(b);
        for (const DrawBatch& b : pass.transparent) add(b);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, instances_.size() * sizeof(GpuInstance), instances_.data(),
                     GL_STREAM_DRAW);
    }

    // Switches to a scene program, giving it the pass's camera and lights the first time in this pass.
    void use(SceneProgram& p) {
        if (current_ == &p) return;
        current_ = &p;
        glUseProgram(p.program);
        if (p.passSerial == passSerial_) return;
        p.passSerial = passSerial_;
        const CameraPass& pass = *pass_;
        Matrix4 vp = pass.projection * pass.view;
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, vp.data());
        glUniform1i(p.tex, 0);
        glUniform3f(p.ambient, pass.ambient.r, pass.ambient.g, pass.ambient.b);
        glUniform3f(p.sheen, pass.sheen.r, pass.sheen.g, pass.sheen.b);
        float dirs[12] = {}, colors[12] = {};
        for (int i = 0; i < pass.lightCount; ++i) {
            const auto& l = pass.lights[i];
            dirs[i * 3] = l.direction.x;
            dirs[i * 3 + 1] = l.direction.y;
            dirs[i * 3 + 2] = l.direction.z;
            colors[i * 3] = l.color.r;
            colors[i * 3 + 1] = l.color.g;
            colors[i * 3 + 2] = l.color.b;
        }
        glUniform1i(p.lightCount, pass.lightCount);
        glUniform3fv(p.lightDir, 4, dirs);
        glUniform3fv(p.lightColor, 4, colors);
    }

    void setMaterial(const Material& m) {
        Color c = m.color();
        glUniform4f(current_->color, c.r, c.g, c.b, c.a);
        glUniform1i(current_->lit, m.shader()->kind() == Shader::Kind::Lit ? 1 : 0);
        const Texture* tex = m.mainTexture();
        glUniform1i(current_->textured, liveTexture(tex) ? 1 : 0);
        bindTexture(tex);
    }

    static MergedVertex mergedVertex(Vector3 p, Vector3 n, Vector2 uv, Color tint) {
        return {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.x, uv.y}, {tint.r, tint.g, tint.b, tint.a}};
    }

    void drawMerged(const DrawBatch& b) {
        const Mesh& m = *b.mesh;
        const bool hideShared = m.isSolidBox() && !b.material->shader()->isTransparent();
        // Untextured boxes: the quads they show are joined where they lie side by side in one plane (the
        // tops of boxes laid side by side, the straight runs of their sides), which looks the same with far
        // fewer triangles.
        const bool joinFaces = hideShared && !liveTexture(b.material->mainTexture());
        MergedGeometry& geometry = mergedSlot();
        // Seen from where it was last time, nothing has turned to or from the camera.
        const bool sameView = geometry.built && geometry.eye == eye_ && geometry.viewBack == viewBack_ &&
                              geometry.orthographic == orthographic_;
        if (m.isSolidBox() && !sameView) facingQuads(b);
        if (!sameAsLastTime(geometry, b, hideShared, joinFaces, sameView)) {
            if (m.isSolidBox() && sameView) facingQuads(b);  // not asked above, and the new build needs it
            buildMerged(b, hideShared, joinFaces);
            uploadMerged(geometry);
        }
        // The box's faces are flat, each lit evenly: without a texture, the flat program draws them alike.
        use(joinFaces ? flat_ : world_);
        setMaterial(*b.material);
        glBindVertexArray(geometry.vao);
        if (geometry.count > 0) glDrawElements(GL_TRIANGLES, geometry.count, GL_UNSIGNED_INT, nullptr);
    }

    // Per instance of a batch of boxes, a bit for each of the box's six quads that faces the camera.
    void facingQuads(const DrawBatch& b) {
        const Mesh& m = *b.mesh;
        const auto& pos = m.vertices();
        const auto& idx = m.indices();
        Vector3 localFace[6];
        for (int q = 0; q < 6; ++q) {
            const Vector3 a = pos[idx[6 * q]];
            localFace[q] = cross(pos[idx[6 * q + 1]] - a, pos[idx[6 * q + 2]] - a);
        }
        facing_.resize(b.instances.size());
        for (size_t i = 0; i < b.instances.size(); ++i) {
            const Matrix4& w = b.instances[i].model;
            const Cofactors cof(w);
            uint8_t bits = 0;
            for (int q = 0; q < 6; ++q) {
                const Vector3 face = cof.apply(localFace[q]);
                const Vector3 at = w.transformPoint(pos[idx[6 * q]]);
                if (dot(face, orthographic_ ? viewBack_ : eye_ - at) > 0) bits |= uint8_t(1u << q);
            }
            facing_[i] = bits;
        }
    }

    // The cache entry of the batch being drawn: by its place in the frame (which pass, which batch).
    MergedGeometry& mergedSlot() {
        const int batch = batchInPass_++;
        for (MergedGeometry& g : merged_)
            if (g.pass == passInFrame_ && g.batch == batch) {
                g.usedFrame = frame_;
                return g;
            }
        MergedGeometry& g = merged_.emplace_back();
        g.pass = passInFrame_;
        g.batch = batch;
        g.usedFrame = frame_;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        gl_objects::made(3);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        floatAttribute(0, 3, sizeof(MergedVertex), offsetof(MergedVertex, pos));
        floatAttribute(1, 3, sizeof(MergedVertex), offsetof(MergedVertex, normal));
        floatAttribute(2, 2, sizeof(MergedVertex), offsetof(MergedVertex, uv));
        floatAttribute(7, 4, sizeof(MergedVertex), offsetof(MergedVertex, tint));
        glBindVertexArray(0);
        return g;
    }

    static void releaseMerged(MergedGeometry& g) {
        if (g.vao) gl_objects::freed(3);
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
        g.vao = g.vbo = g.ebo = 0;
    }

    // Whether the entry holds what this batch would merge into now; if not, it is told what it will hold.
    bool sameAsLastTime(MergedGeometry& g, const DrawBatch& b, bool hideShared, bool joinFaces,
                        bool sameView) {
        const Mesh& m = *b.mesh;
        const bool boxes = m.isSolidBox();
        const size_t bytes = b.instances.size() * sizeof(InstanceData);
        bool same = g.built && g.mesh == m.instanceId() && g.meshRevision == m.revision() &&
                    g.material == b.material->instanceId() && g.hideShared == hideShared &&
                    g.joined == joinFaces && g.instances.size() == b.instances.size() &&
                    std::memcmp(g.instances.data(), b.instances.data(), bytes) == 0;
        // Boxes show the same quads while each faces the camera as before (facingQuads() has been asked
        // then); anything else is merged again once the camera moves.
        if (same && !sameView) same = boxes && g.facing == facing_;
        if (same) return true;
        g.built = true;
        g.mesh = m.instanceId();
        g.meshRevision = m.revision();
        g.material = b.material->instanceId();
        g.hideShared = hideShared;
        g.joined = joinFaces;
        g.instances.assign(b.instances.begin(), b.instances.end());
        if (boxes) g.facing = facing_;
        g.eye = eye_;
        g.viewBack = viewBack_;
        g.orthographic = orthographic_;
        return false;
    }

    void uploadMerged(MergedGeometry& g) {
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, mergedVertices_.size() * sizeof(MergedVertex), mergedVertices_.data(),
                     GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, mergedIndices_.size() * sizeof(uint32_t), mergedIndices_.data(),
                     GL_STATIC_DRAW);
        g.count = static_cast<GLsizei>(mergedIndices_.size());
    }

    // The batch's instances as world-space vertices in mergedVertices_ and mergedIndices_.
    void buildMerged(const DrawBatch& b, bool hideShared, bool joinFaces) {
        const Mesh& m = *b.mesh;
        const auto& pos = m.vertices();
        const auto& nrm = m.normals();
        const auto& uv = m.uvs();
        const auto& idx = m.indices();
        mergedVertices_.clear();
        mergedIndices_.clear();
        mergedVertices_.reserve(pos.size() * b.instances.size());
        mergedIndices_.reserve(idx.size() * b.instances.size());
        corners_.resize(pos.size());
        remap_.resize(pos.size());
        // Boxes that touch (a floor laid from blocks) hide the faces they share: a front face whose far side
        // lies inside another box of the batch is left out. The candidate is the box of the same size beyond
        // the face, found by its position; the test itself is exact, for boxes of any size and turn.
        const Vector3 half = m.bounds().extents;
        if (hideShared) {
            // An open-addressed table of the instances by position, at most half full.
            size_t slots = 16;
            while (slots < 2 * b.instances.size()) slots *= 2;
            boxAt_.assign(slots, {kNoKey, 0});
            for (size_t i = 0; i < b.instances.size(); ++i) {
                const uint64_t key = positionKey(b.instances[i].model.translation());
                size_t s = key & (slots - 1);
                while (boxAt_[s].first != kNoKey && boxAt_[s].first != key) s = (s + 1) & (slots - 1);
                if (boxAt_[s].first == kNoKey) boxAt_[s] = {key, static_cast<uint32_t>(i)};
            }
            toLocal_.resize(b.instances.size());
            toLocalKnown_.assign(b.instances.size(), 0);
        }
        auto boxAt = [&](uint64_t key) -> int64_t {
            for (size_t s = key & (boxAt_.size() - 1);; s = (s + 1) & (boxAt_.size() - 1)) {
                if (boxAt_[s].first == key) return boxAt_[s].second;
                if (boxAt_[s].first == kNoKey) return -1;
            }
        };
        auto hiddenByNeighbour = [&](size_t self, const Vector3* tri, Vector3 outward) {
            const Vector3 own = b.instances[self].model.translation();
            const Vector3 centroid = (tri[0] + tri[1] + tri[2]) * (1.0f / 3);
            const Vector3 beyond = own + outward * (2 * dot(centroid - own, outward));
            const int64_t found = boxAt(positionKey(beyond));
            if (found < 0 || static_cast<size_t>(found) == self) return false;
            const uint32_t other = static_cast<uint32_t>(found);
            if (!toLocalKnown_[other]) {
                toLocal_[other] = b.instances[other].model.inverse();
                toLocalKnown_[other] = 1;
            }
            const Matrix4& toLocal = toLocal_[other];
            for (int k = 0; k < 3; ++k) {
                // Each corner pulled a little towards the middle and pushed a little through the face.
                const Vector3 p =
                    toLocal.transformPoint(tri[k] + (centroid - tri[k]) * 0.01f + outward * 1e-3f);
                if (!(std::fabs(p.x) < half.x && std::fabs(p.y) < half.y && std::fabs(p.z) < half.z))
                    return false;
            }
            return true;
        };
        quadFaces_.clear();
        quadTints_.clear();
        pinnedCorners_.clear();
        // Nearest first: what lies behind fails the depth test before it is shaded.
        order_.resize(b.instances.size());
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i] = {distance(eye_, b.instances[i].model.translation()), static_cast<uint32_t>(i)};
        std::sort(order_.begin(), order_.end());
        keep_.resize(idx.size() / 3);
        for (const auto& [near, index] : order_) {
            const InstanceData& inst = b.instances[index];
            const Matrix4& w = inst.model;
            for (size_t i = 0; i < pos.size(); ++i) corners_[i] = w.transformPoint(pos[i]);
            const Cofactors cof(w);
            auto worldNormal = [&](uint32_t i) {
                return cof.apply(i < nrm.size() ? nrm[i] : Vector3{0, 1, 0});
            };
            // Back faces would be culled after vertex processing; dropping them here, with the vertices only
            // they use, spares the rasteriser that work.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                const Vector3 va = corners_[idx[t]];
                const Vector3 face = cross(corners_[idx[t + 1]] - va, corners_[idx[t + 2]] - va);
                // (Boxes: each quad as facingQuads() found it, so that a kept batch and a new one agree.)
                bool shown = m.isSolidBox() ? (facing_[index] >> (t / 6) & 1) != 0
                                            : dot(face, orthographic_ ? viewBack_ : eye_ - va) > 0;
                if (shown && hideShared) {
                    const Vector3 tri[3] = {va, corners_[idx[t + 1]], corners_[idx[t + 2]]};
                    shown = !hiddenByNeighbour(index, tri, face.normalized());
                }
                keep_[t / 3] = shown;
            }
            if (joinFaces) {
                // The built-in box: quad q is triangles 2q and 2q + 1 over vertices 4q to 4q + 3.
                uint32_t group = 0;
                while (group < quadTints_.size() && !(quadTints_[group] == inst.tint)) ++group;
                if (group == quadTints_.size()) quadTints_.push_back(inst.tint);
                for (uint32_t q = 0; 2 * q + 1 < keep_.size(); ++q) {
                    if (keep_[2 * q] && keep_[2 * q + 1]) {
                        quadFaces_.push_back(
                            {{corners_[4 * q], corners_[4 * q + 1], corners_[4 * q + 2], corners_[4 * q + 3]},
                             worldNormal(4 * q),
                             group});
                        keep_[2 * q] = keep_[2 * q + 1] = 0;
                    } else if (keep_[2 * q] || keep_[2 * q + 1]) {
                        for (uint32_t v = 4 * q; v < 4 * q + 4; ++v) pinnedCorners_.push_back(corners_[v]);
                    }
                }
            }
            std::fill(remap_.begin(), remap_.end(), UINT32_MAX);
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                if (!keep_[t / 3]) continue;
                for (int corner = 0; corner < 3; ++corner) {
                    const uint32_t i = idx[t + corner];
                    if (remap_[i] == UINT32_MAX) {
                        remap_[i] = static_cast<uint32_t>(mergedVertices_.size());
                        const Vector2 uvi = i < uv.size() ? uv[i] : Vector2{};
                        mergedVertices_.push_back(mergedVertex(corners_[i], worldNormal(i), uvi, inst.tint));
                    }
                    mergedIndices_.push_back(remap_[i]);
                }
            }
        }
        if (!quadFaces_.empty()) {
            faceMerger_.merge(quadFaces_, pinnedCorners_);
            const uint32_t base = static_cast<uint32_t>(mergedVertices_.size());
            for (const FaceMerger::Vertex& v : faceMerger_.vertices()) {
                const QuadFace& q = quadFaces_[v.face];
                mergedVertices_.push_back(mergedVertex(v.position, q.normal, {}, quadTints_[q.group]));
            }
            for (uint32_t i : faceMerger_.indices()) mergedIndices_.push_back(base + i);
        }
    }

    void drawSkinned(const SkinnedDraw& d) {
        if (!d.renderer || !d.material || d.bones.empty()) return;
        const gl_skinning::Geometry* g = gl_skinning::geometry(*d.renderer, alive_);
        if (!g || g->count == 0) return;
        use(skin_);
        const size_t n = std::min(d.bones.size(), static_cast<size_t>(SkinnedMeshRenderer::kMaxBones));
        glUniformMatrix4fv(skinBones_, static_cast<GLsizei>(n), GL_FALSE, d.bones[0].data());
        setMaterial(*d.material);
        const bool blend = d.material->shader()->isTransparent();
        if (blend) glEnable(GL_BLEND);
        glBindVertexArray(g->vao);
        glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
        if (blend) glDisable(GL_BLEND);
    }

    size_t drawBatch(const DrawBatch& b, size_t first) {
        const size_t n = b.instances.size();
        if (n == 0 || !b.mesh || !b.material) return first;
        if (mergedOnCpu(b)) {
            drawMerged(b);
            return first;
        }
        GlMesh* g = mesh(*b.mesh);
        use(scene_);
        glBindVertexArray(g->vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        const size_t base = first * sizeof(GpuInstance);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                                  (void*)(base + offsetof(GpuInstance, model) + c * 4 * sizeof(float)));
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                              (void*)(base + offsetof(GpuInstance, tint)));
        setMaterial(*b.material);
        glDrawElementsInstanced(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(n));
        return first + n;
    }

    std::unique_ptr<EglContext> egl_;
    bool offscreen_;
    int width_, height_;
    std::string description_;
    AliveFlag alive_ = std::make_shared<bool>(true);
    SceneProgram scene_;  // instanced: model matrices per instance
    SceneProgram world_;  // merged batches: vertices in world space
    SceneProgram flat_;   // merged batches of untextured boxes
    SceneProgram skin_;   // skinned meshes: bones in uBones
    GLint skinBones_ = -1;
    const CameraPass* pass_ = nullptr;
    SceneProgram* current_ = nullptr;
    uint64_t passSerial_ = 0;
    OverlayProgram overlay_, overlayPlain_;
    GLuint instanceVbo_ = 0, overlayVbo_ = 0, overlayVao_ = 0, white_ = 0;
    GLuint screenFbo_ = 0, screenColor_ = 0, screenDepth_ = 0;
    // Samples per pixel of the offscreen frame (0: plain), and the plain framebuffer it is resolved into.
    int samples_ = 0;
    GLuint resolveFbo_ = 0, resolveColor_ = 0;
    GLint windowSamples_ = 0;  // of the window's own framebuffer
    int maxSamples_ = -1;      // asked once
    GlTexture* resolveAfterPass_ = nullptr;
    struct ScreenClear {
        bool color = false, depth = false;
        Color background;
    } screenClear_;  // not made yet
    Vector3 eye_, viewBack_;
    bool orthographic_ = false;
    uint64_t frame_ = 0;
    int passInFrame_ = -1, batchInPass_ = 0;
    bool betweenFrames_ = false;  // after endFrame, until the next beginFrame
    std::vector<MergedGeometry> merged_;
    std::vector<uint8_t> facing_;  // facingQuads() of the batch being drawn
    std::vector<GpuInstance> instances_;
    std::vector<MergedVertex> mergedVertices_;
    std::vector<Vector3> corners_;
    std::vector<uint32_t> remap_;
    std::vector<std::pair<float, uint32_t>> order_;  // a merged batch's instances, nearest first
    std::vector<uint8_t> keep_;                      // per triangle of the mesh: drawn for this instance
    // Quads of untextured boxes to be joined, the tints they come in, and corners that must stay.
    std::vector<QuadFace> quadFaces_;
    std::vector<Color> quadTints_;
    std::vector<Vector3> pinnedCorners_;
    FaceMerger faceMerger_;
    // A merged batch of boxes: its instances by their positions (positionKey), open-addressed.
    static constexpr uint64_t kNoKey = ~0ull;
    std::vector<std::pair<uint64_t, uint32_t>> boxAt_;
    std::vector<Matrix4> toLocal_;  // their inverse matrices, worked out when first needed
    std::vector<uint8_t> toLocalKnown_;
    // (Two positions may share a key; the exact test behind the lookup keeps that harmless.)
    static uint64_t positionKey(Vector3 p) {
        auto q = [](float v) {
            const double x = static_cast<double>(v) * 1024.0;
            return static_cast<uint64_t>(static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5));
        };
        uint64_t k =
            q(p.x) * 0x9E3779B97F4A7C15ull ^ q(p.y) * 0xC2B2AE3D27D4EB4Full ^ q(p.z) * 0x165667B19E3779F9ull;
        k ^= k >> 29;
        return k == kNoKey ? 0 : k;
    }
    std::vector<uint32_t> mergedIndices_;
    std::vector<OverlayVertex> overlayVertices_;
    OverlayPlan overlayPlan_;
};

}  // namespace

std::unique_ptr<RenderDevice> createWindowedGlDevice(std::string& why) {
    auto d = std::make_unique<GlDevice>(nullptr, 0, 0);
    if (!d->init(why)) return nullptr;
    return d;
}

std::unique_ptr<RenderDevice> createHeadlessGlDevice(int width, int height, std::string& why) {
    if (width <= 0 || height <= 0) {
        why = "the frame size " + std::to_string(width) + " x " + std::to_string(height) + " is empty";
        return nullptr;
    }
    auto egl = EglContext::create(why);
    if (!egl) return nullptr;
    auto d = std::make_unique<GlDevice>(std::move(egl), width, height);
    if (!d->init(why)) return nullptr;
    return d;
}

}  // namespace engine
