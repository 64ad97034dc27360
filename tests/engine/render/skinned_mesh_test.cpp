// The skinned mesh renderer: bones as transforms, per-vertex weights, skinning in the vertex shader (checked
// on what OpenGL draws through EGL), bounds under the root bone, and copies that keep their own bones.
#include <gtest/gtest.h>

#include "engine/render/skinned_mesh_renderer.h"
#include "render_fixture.h"

using namespace engine;
using render_testing::expectVec;

namespace {

// Bends a small strip of six vertices with two bones and checks the result in drawn pixels, in the
// CPU's skinnedVertices and in the bounds used for culling. The helpers strip, weights and rig
// build the same character for each test: a hip, a knee above it, and a body that carries the
// renderer. Tests then turn or move the bones and compare. The pixel test needs OpenGL and is
// skipped without it, while the others run on the null device.
#define REQUIRE_GL(...)          \
    if (!installGl(__VA_ARGS__)) \
    GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)"

// A strip 0.5 wide from y = 0 to y = 2 facing -z, in two segments: rows at y = 0, 1, 2.
std::shared_ptr<Mesh> strip() {
    auto m = std::make_shared<Mesh>("Strip");
    std::vector<Vector3> v;
    for (int r = 0; r < 3; ++r) {
        // Left before right in each row, so row r holds vertices 2r and 2r + 1; weights() and the
        // index arithmetic below depend on this order.
        v.push_back({-0.25f, static_cast<float>(r), 0});
        v.push_back({0.25f, static_cast<float>(r), 0});
    }
    m->setVertices(v);
    m->setNormals(std::vector<Vector3>(v.size(), {0, 0, -1}));
    std::vector<uint32_t> idx;
    for (uint32_t r = 0; r < 2; ++r) {
        const uint32_t l0 = 2 * r, r0 = 2 * r + 1, l1 = 2 * r + 2, r1 = 2 * r + 3;
        // For r = 0 this gives the triangles 0, 2, 3 and 0, 3, 1, both clockwise seen from -z, in
        // agreement with the normals.
        idx.insert(idx.end(), {l0, l1, r1, l0, r1, r0});
    }
    m->setTriangles(idx);
    // setVertices leaves the box alone, so it has to be brought up to date here.
    m->recalculateBounds();
    return m;
}

// The lower rows follow the first bone, the top row the second.
std::vector<BoneWeight> weights() {
    // One entry for each vertex of strip(), in the same order: entries 4 and 5 are the row at y =
    // 2.
    std::vector<BoneWeight> w(6);
    w[4].index = {1, 0, 0, 0};
    w[5].index = {1, 0, 0, 0};
    return w;
}

class SkinnedMeshTest : public render_testing::RenderTest {
  protected:
    // The Refs hold the objects, while skin is a plain pointer to a component of body and must not
    // be used after body is gone.
    struct Rig {
        Ref<SceneObject> root, hip, knee, body;
        SkinnedMeshRenderer* skin = nullptr;
    };
    Rig rig() {
        Rig r;
        r.root = SceneObject::create("Rig");
        r.hip = Ref<SceneObject>(r.root->addChild("Hip"));
        r.knee = Ref<SceneObject>(r.hip->addChild("Knee"));
        // The knee sits at the height of the strip's middle row, so a turn swings the top row
        // around that row's centre. It is placed before bind, which is given bones but no matrices
        // and so has to take the rest pose from where they stand.
        r.knee->transform().setLocalPosition({0, 1, 0});
        r.body = Ref<SceneObject>(r.root->addChild("Body"));
        r.skin =
            r.body->addComponent<SkinnedMeshRenderer>(strip(), Material::create("unlit", {1, 0.2f, 0.1f, 1}));
        r.skin->setBoneWeights(weights());
        r.skin->bind({r.hip.get(), r.knee.get()});
        r.skin->fitLocalBounds();
        return r;
    }
};

TEST_F(SkinnedMeshTest, BentBonesBendTheDrawnMeshAsTheSkinningSays) {
    // The macro's skip returns from the function it stands in, so it belongs in the test body
    // itself, ahead of anything that needs the device.
    REQUIRE_GL(120, 120);
    Camera* cam = makeCamera({0, 1, -5});
    cam->setBackgroundColor(Color::black());
    Rig r = rig();
    frames(1);
    auto before = render_testing::grabScreen();
    // Projects a world point through the camera and reads the pixel it falls in, so the checks can
    // be written in world coordinates.
    auto at = [&](const Texture2D& t, Vector3 world) {
        Vector3 p = cam->worldToScreenPoint(world);
        return t.getPixel32(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const Color32 ink = toColor32({1, 0.2f, 0.1f, 1}), black{0, 0, 0, 255};
    render_testing::expectNear(at(*before, {0, 1.7f, 0}), ink, 1, "straight: the upper segment");
    // The quarter turn will lay the upper segment across this spot, so it has to be empty
    // beforehand.
    render_testing::expectNear(at(*before, {0.7f, 1, 0}), black, 1, "straight: nothing beside it");

    // The knee turns a quarter: the upper segment now lies where the CPU's skinning puts it.
    r.knee->transform().setLocalEulerAngles({0, 0, -90});
    frames(1);
    auto after = render_testing::grabScreen();
    const std::vector<Vector3> v = r.skin->skinnedVertices();
    // Midpoints of the middle and top rows: the joint stays at (0, 1) and the tip swings from (0,
    // 2) to (1, 1), still one unit away.
    const Vector3 joint = (v[2] + v[3]) * 0.5f, tip = (v[4] + v[5]) * 0.5f;
    EXPECT_NEAR((tip - joint).length(), 1, 1e-4f);
    EXPECT_NEAR(tip.y, 1, 1e-4f) << "the tip came down to the knee's height";
    render_testing::expectNear(at(*after, (joint + tip) * 0.5f), ink, 1, "bent: the upper segment");
    render_testing::expectNear(at(*after, {0, 1.7f, 0}), black, 1, "bent: where it stood before");
    render_testing::expectNear(at(*after, {0, 0.5f, 0}), ink, 1, "the lower segment stays");
    EXPECT_EQ(render->stats().renderersDrawn, 1);
}

TEST_F(SkinnedMeshTest, BoundsFollowTheRootBoneAndCullTheMeshOutOfView) {
    installNull(64, 64);
    Camera* cam = makeCamera({0, 1, -5});
    Rig r = rig();
    expectVec(r.skin->localBounds().center, {0, 1, 0}, 1e-5f);
    // The rows span y = 0 to 2 and x = -0.25 to 0.25, hence a centre at y = 1 and half sizes of 1
    // and 0.25; a flat strip has no depth.
    expectVec(r.skin->localBounds().extents, {0.25f, 1, 0}, 1e-5f);
    r.hip->transform().setPosition({0, 0, 0});
    // Only the root is moved; the hip follows as its child, and the box follows the hip.
    r.root->transform().setPosition({3, 0, 0});
    expectVec(r.skin->bounds().center, {3, 1, 0}, 1e-5f);
    frames(1);
    EXPECT_EQ(render->stats().renderersDrawn, 1);
    // Fifty units to the side at a depth of five is far outside the view, so the renderer is
    // counted as culled instead of drawn.
    r.root->transform().setPosition({50, 0, 0});
    frames(1);
    EXPECT_EQ(render->stats().renderersDrawn, 0);
    EXPECT_EQ(render->stats().renderersCulled, 1);
    (void)cam;
}

TEST_F(SkinnedMeshTest, CopiesBendWithTheirOwnBonesAndBadSettingsAreRefused) {
    installNull(64, 64);
    Rig r = rig();
    // The whole rig is copied from its root, so the bones are part of the copy and the new
    // renderer can be pointed at them instead of at the original's.
    Ref<SceneObject> copy = instantiate(*r.root);
    auto* skin = copy->getComponentInChildren<SkinnedMeshRenderer>();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->bone(1), copy->findChild("Hip/Knee"));
    EXPECT_EQ(skin->rootBone(), copy->findChild("Hip"));
    copy->findChild("Hip/Knee")->transform().setLocalEulerAngles({0, 0, 90});
    EXPECT_NEAR(skin->skinnedVertices()[4].y, 0.75f, 1e-4f);  // (-0.25, 2) turned about the knee at (0, 1)
    EXPECT_NEAR(r.skin->skinnedVertices()[4].y, 2, 1e-4f) << "the original is untouched";

    BoneWeight bad;
    // These weights add up to 0.7, and there is a single entry for a mesh of six vertices.
    bad.weight = {0.5f, 0.2f, 0, 0};
    EXPECT_THROW(r.skin->setBoneWeights({bad}), std::invalid_argument);
    // One bone without a matrix: the two lists have to match in length. The next line gives
    // matching lists, so there it is the null bone that is refused.
    EXPECT_THROW(r.skin->setBones({r.hip.get()}, {}), std::invalid_argument);
    EXPECT_THROW(r.skin->setBones({nullptr}, {Matrix4::identity()}), std::invalid_argument);
    // One bone more than the limit; repeating the hip is enough, as only the count matters here.
    std::vector<SceneObject*> many(SkinnedMeshRenderer::kMaxBones + 1, r.hip.get());
    EXPECT_THROW(r.skin->bind(many), std::invalid_argument);
    EXPECT_EQ(r.skin->boneCount(), 2u) << "a refused setting changes nothing";
}

}  // namespace
