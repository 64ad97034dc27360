/*
 * Builds the GPU side of skinned meshes: shader source that blends bone matrices per vertex, and
 * vertex and index buffers cached on each renderer. geometry() keeps a GlSkin in the renderer's
 * device data slot and refills its buffers only when the mesh or a revision number changes. The
 * vertex layout is shared by SkinVertex, the attribute() calls and the shader's layout locations,
 * so the three must change together. The GL calls need the owning device's context to be current.
 */
#include "gl_skinning.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstddef>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/skinned_mesh_renderer.h"

#include "gl_objects.h"

namespace engine::gl_skinning {

namespace {

struct SkinVertex {
    float pos[3];
    float normal[3];
    float uv[2];
    float bones[4];
    float weights[4];
};

// The alive flag is shared with the device that made the GL objects. Once it reads false the
// destructor makes no GL calls, so a renderer may outlive its device.
struct GlSkin final : SkinnedMeshRenderer::DeviceData {
    std::shared_ptr<bool> alive;
    Geometry geometry;
    GLuint vbo = 0, ebo = 0;
    uint64_t revision = 0, meshRevision = 0;
    const Mesh* mesh = nullptr;
    ~GlSkin() override {
        if (!alive || !*alive || !geometry.vao) return;
        glDeleteVertexArrays(1, &geometry.vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ebo);
        gl_objects::freed(3);
    }
};

void attribute(GLuint index, GLint size, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, sizeof(SkinVertex),
                          reinterpret_cast<const void*>(offset));
}

}  // namespace

// The common text must declare uViewProj and shade(), which main() uses. Normals go through the
// inverse transpose of the blended matrix, which keeps them perpendicular to the surface under
// non-uniform scale.
std::string vertexShader(const char* common) {
    // The device puts its backend's preamble (the GLSL version) in front.
    return std::string(R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aBones;
layout(location = 4) in vec4 aWeights;
uniform mat4 uBones[32];
out vec4 vColor;
out vec2 vUV;
)") + common +
           R"(
void main() {
    mat4 skin = uBones[int(aBones.x)] * aWeights.x + uBones[int(aBones.y)] * aWeights.y +
                uBones[int(aBones.z)] * aWeights.z + uBones[int(aBones.w)] * aWeights.w;
    gl_Position = uViewProj * (skin * vec4(aPos, 1.0));
    vColor = shade(transpose(inverse(mat3(skin))) * aNormal, vec4(1.0));
    vUV = aUV;
}
)";
}

const Geometry* geometry(const SkinnedMeshRenderer& r, const std::shared_ptr<bool>& deviceAlive) {
    const Mesh* mesh = r.sharedMesh();
    if (!mesh) return nullptr;
    auto& slot = r.deviceData();
    auto* skin = dynamic_cast<GlSkin*>(slot.get());
    // A slot filled by another device holds names that mean nothing here, so it is replaced. Since
    // slot is a reference, the assignment stores the new object in the renderer and destroys the
    // old one.
    if (!skin || skin->alive != deviceAlive) {
        auto fresh = std::make_unique<GlSkin>();
        fresh->alive = deviceAlive;
        skin = fresh.get();
        slot = std::move(fresh);
    }
    // The mesh pointer is compared as well as its revision, because two different meshes can carry
    // the same revision number.
    if (skin->geometry.vao && skin->revision == r.revision() && skin->mesh == mesh &&
        skin->meshRevision == mesh->revision())
        return &skin->geometry;
    if (!skin->geometry.vao) {
        glGenVertexArrays(1, &skin->geometry.vao);
        glGenBuffers(1, &skin->vbo);
        glGenBuffers(1, &skin->ebo);
        gl_objects::made(3);
    }
    const auto& pos = mesh->vertices();
    const auto& nrm = mesh->normals();
    const auto& uv = mesh->uvs();
    const auto& weights = r.boneWeights();
    const int boneCount = static_cast<int>(r.boneCount());
    std::vector<SkinVertex> verts(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        SkinVertex& v = verts[i];
        v.pos[0] = pos[i].x, v.pos[1] = pos[i].y, v.pos[2] = pos[i].z;
        const Vector3 n = i < nrm.size() ? nrm[i] : Vector3{0, 1, 0};
        v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
        const Vector2 t = i < uv.size() ? uv[i] : Vector2{};
        v.uv[0] = t.x, v.uv[1] = t.y;
        const BoneWeight w = i < weights.size() ? weights[i] : BoneWeight{};
        for (int k = 0; k < 4; ++k) {
            // The shader uses this value to index uBones, so an index outside the bone list
            // becomes 0 while its weight is kept. With 3 bones, index 5 turns into 0 and index 2
            // stays.
            const bool inRange = w.index[k] >= 0 && w.index[k] < boneCount;
            v.bones[k] = inRange ? static_cast<float>(w.index[k]) : 0.0f;
            v.weights[k] = w.weight[k];
        }
    }
    glBindVertexArray(skin->geometry.vao);
    glBindBuffer(GL_ARRAY_BUFFER, skin->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(SkinVertex)), verts.data(),
                 GL_STATIC_DRAW);
    // The vertex array records the element buffer binding, so this must come after
    // glBindVertexArray and before it is unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skin->ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices().size() * sizeof(uint32_t)),
                 mesh->indices().data(), GL_STATIC_DRAW);
    attribute(0, 3, offsetof(SkinVertex, pos));
    attribute(1, 3, offsetof(SkinVertex, normal));
    attribute(2, 2, offsetof(SkinVertex, uv));
    attribute(3, 4, offsetof(SkinVertex, bones));
    attribute(4, 4, offsetof(SkinVertex, weights));
    glBindVertexArray(0);
    skin->geometry.count = static_cast<GLsizei>(mesh->indices().size());
    skin->revision = r.revision();
    skin->mesh = mesh;
    skin->meshRevision = mesh->revision();
    return &skin->geometry;
}

}  // namespace engine::gl_skinning
