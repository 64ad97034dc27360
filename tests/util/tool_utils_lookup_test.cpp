// Hit tests through the physics ray casts, lookup by name, templates of the resources, shaders and world
// bounds, in a running engine.
#include <gtest/gtest.h>

#include "engine/core/resources.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/render/debug_lines.h"
#include "engine/render/skinned_mesh_renderer.h"
#include "tests/engine/render/render_fixture.h"
#include "util/ToolUtils.h"

using namespace engine;
using render_testing::expectVec;

namespace {

// Fixture for the lookup cases, with physics installed and no real drawing. The helpers under test
// only need the scene, the colliders and the camera's arithmetic.
class LookupTest : public render_testing::RenderTest {
  protected:
    LookupTest() { PhysicsWorld::install(*engine_); }
    // The screen is 64 by 48, so the point (32, 24) used below is its centre and looks straight
    // along the camera's axis.
    void SetUp() override { installNull(64, 48); }
    // Makes an object with a unit box collider. The reference stays valid after the local Ref is
    // gone because the scene keeps the object.
    static SceneObject& box(const std::string& name, Vector3 position, SceneObject* parent = nullptr) {
        Ref<SceneObject> o = SceneObject::create(name);
        if (parent) o->setParent(parent, false);
        // Set after the parent, so the position is a world position whether or not there is one.
        o->transform().setPosition(position);
        o->addComponent<BoxCollider>();
        return *o;
    }
};

// Casts one ray for each case and checks the answer together with the hit record. Asked for the
// nearest, the record names whatever was struck first, even if that is not the object in question.
// Asked for all, it names the object or stays empty.
TEST_F(LookupTest, ScreenAndWorldPointsHitTheNearestOrAnyVolume) {
    Camera* cam = makeCamera({0, 0, -10});
    SceneObject& front = box("Front", {0, 0, 0});
    SceneObject& target = box("Target", {0, 0, 3});
    SceneObject& aside = box("Aside", {4, 0, 3});
    const Vector3 centre{32, 24, 0};
    // Aside stands four units to the right, so this ray passes through neither Front nor Target.
    const Vector3 overAside = cam->worldToScreenPoint({4, 0, 3});

    struct Case {
        const char* what;
        bool world;
        Vector3 point;
        SceneObject* go;
        // False compares only the first thing the ray meets; true accepts the object anywhere
        // along the ray, even behind others.
        bool all;
        bool result;
        SceneObject* hit;  // the object of hitInfo (nullptr: empty)
    };
    const Case cases[] = {
        {"nearest is in front", false, centre, &target, false, false, &front},
        {"all: the hit on the target", false, centre, &target, true, true, &target},
        {"nearest is the object", false, centre, &front, false, true, &front},
        {"beside everything", false, {2, 2, 0}, &target, false, false, nullptr},
        {"all: no hit on it", false, overAside, &target, true, false, nullptr},
        {"world point in front of it", true, {2, 0, -3.5f}, &aside, false, true, &aside},
        {"world point behind another", true, {0, 0, 3}, &target, false, false, &front},
    };
    // The world point (2, 0, -3.5) lies 6.5 units ahead of the camera and 2 to the side. Continued
    // to a depth of 13, where Aside stands, the ray is 4 to the side and meets it.
    for (const Case& c : cases) {
        RaycastHit hit;
        // A value no call would produce here, so a record left untouched after a miss would show.
        hit.distance = 99;  // reset by every call
        const bool r = c.world ? ToolUtils::IsWorldPointHitSceneObject(c.point, c.go, cam, hit, c.all)
                               : ToolUtils::IsScreenPointHitSceneObject(c.point, c.go, cam, hit, c.all);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(hit.sceneObject(), c.hit) << c.what;
        if (!c.hit) {
            EXPECT_EQ(hit.distance, 0) << c.what;
        }
        // The forms without a hit record and with the main camera answer the same.
        EXPECT_EQ(c.world ? ToolUtils::IsWorldPointHitSceneObject(c.point, c.go, c.all)
                          : ToolUtils::IsScreenPointHitSceneObject(c.point, c.go, c.all),
                  c.result)
            << c.what;
    }
    // No camera, or a scene without a main one: false, and the record is empty.
    RaycastHit hit;
    hit.distance = 5;
    EXPECT_FALSE(ToolUtils::IsScreenPointHitSceneObject(centre, &front, nullptr, hit));
    EXPECT_EQ(hit.distance, 0);
    // The main camera is found by its tag. Taking the tag away leaves the forms without a camera
    // argument with nothing to look through, and they answer false.
    cam->sceneObject().setTag("Untagged");
    EXPECT_FALSE(ToolUtils::IsScreenPointHitSceneObject(centre, &front));
    EXPECT_FALSE(ToolUtils::IsWorldPointHitSceneObject({0, 0, 0}, &front, hit));
}

// The object that owns the collider is compared, not its ancestors. The parent has no collider of
// its own, and even the form that accepts any hit on the ray does not credit it with the child's.
TEST_F(LookupTest, AChildsVolumeDoesNotCountForItsParent) {
    Camera* cam = makeCamera({0, 0, -10});
    Ref<SceneObject> parent = SceneObject::create("Parent");
    SceneObject& child = box("Child", {0, 0, 0}, parent.get());
    EXPECT_FALSE(ToolUtils::IsScreenPointHitSceneObject({32, 24, 0}, parent.get(), cam));
    EXPECT_FALSE(ToolUtils::IsScreenPointHitSceneObject({32, 24, 0}, parent.get(), cam, true));
    EXPECT_TRUE(ToolUtils::IsScreenPointHitSceneObject({32, 24, 0}, &child, cam));
}

// The drawing is a side effect of the hit test. With the switch off, neither a line nor the object
// that carries it may appear.
TEST_F(LookupTest, HitsDrawARedDebugLineOnlyWhenSwitchedOn) {
    Camera* cam = makeCamera({0, 0, -10});
    SceneObject& front = box("Front", {0, 0, 0});
    ToolUtils::IsScreenPointHitSceneObject({32, 24, 0}, &front, cam);
    EXPECT_EQ(DebugLines::count(), 0);
    EXPECT_EQ(SceneObject::find(DebugLines::kObjectName), nullptr);

    DebugLines::setEnabled(true);
    ToolUtils::IsScreenPointHitSceneObject({32, 24, 0}, &front, cam);
    ASSERT_EQ(DebugLines::count(), 1);
    SceneObject* line = SceneObject::find(DebugLines::kObjectName);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getComponent<MeshRenderer>()->sharedMaterial()->color(), (Color{1, 0, 0, 1}));
    // From the ray's origin on the near plane to the hit on the front face at z = -0.5.
    expectVec(line->transform().position(), {0, 0, (-9.7f - 0.5f) / 2}, 1e-3f);
    // The near plane lies 0.3 ahead of the camera, at z = -9.7. From there to -0.5 the line is 9.2
    // long and its middle is at -5.1, so the z scale holds the length.
    expectVec(line->transform().localScale(), {DebugLines::kWidth, DebugLines::kWidth, 9.2f}, 1e-3f);
    // A line lasts about one second: it is there after 0.9 and gone after 1.1.
    runFor(0.9);
    EXPECT_EQ(DebugLines::count(), 1);
    runFor(0.2);
    EXPECT_EQ(DebugLines::count(), 0);
    // A miss draws nothing.
    ToolUtils::IsScreenPointHitSceneObject({1, 1, 0}, &front, cam);
    EXPECT_EQ(DebugLines::count(), 0);
    // The switch is shared by all tests, so it is put back for those that follow.
    DebugLines::setEnabled(false);
}

// The search over all levels looks at the direct children first and then goes through the subtree
// of each in turn. The deep X under A is therefore found before the shallower one under B, since A
// comes first.
TEST_F(LookupTest, NamesAreSearchedChildrenFirstThenSubtreeBySubtree) {
    // P: A (A1 (X "deep")), B (X "shallow").
    Ref<SceneObject> p = SceneObject::create("P");
    SceneObject* a = p->addChild("A");
    SceneObject* a1 = a->addChild("A1");
    SceneObject* deep = a1->addChild("X");
    SceneObject* b = p->addChild("B");
    b->addChild("X");
    struct Case {
        const char* name;
        SceneObject* direct;
        SceneObject* any;
    };
    // The start object itself is not searched, so "P" is not found. Upper and lower case count,
    // and an empty name matches nothing.
    for (Case c : {Case{"X", nullptr, deep}, Case{"A1", nullptr, a1}, Case{"A", a, a},
                   Case{"P", nullptr, nullptr}, Case{"x", nullptr, nullptr}, Case{"", nullptr, nullptr}}) {
        EXPECT_EQ(ToolUtils::FindSceneObjectByName(p.get(), c.name), c.direct) << c.name;
        EXPECT_EQ(ToolUtils::FindSceneObjectByNameInAllChildren(p.get(), c.name), c.any) << c.name;
    }
    b->setName("X");  // a direct child always wins
    EXPECT_EQ(ToolUtils::FindSceneObjectByNameInAllChildren(p.get(), "X"), b);
    EXPECT_EQ(ToolUtils::FindSceneObjectByName(nullptr, "X"), nullptr);
    EXPECT_EQ(ToolUtils::FindSceneObjectByNameInAllChildren(nullptr, "X"), nullptr);

    auto* collider = deep->addComponent<SphereCollider>();
    EXPECT_EQ(ToolUtils::FindComponent<SphereCollider>(a1, "X"), collider);
    // The search stops at the first object with the name; it does not go on to the deeper X that
    // has the collider.
    EXPECT_EQ(ToolUtils::FindComponent<SphereCollider>(p.get(), "X"), nullptr);  // B: found, without one
    // An unknown name throws, whereas an object found without the component gives null.
    EXPECT_THROW(ToolUtils::FindComponent<BoxCollider>(p.get(), "Nobody"), std::invalid_argument);
}

// A copy made without a parent keeps the template's placement. Under a parent its local placement
// is reset, and its layer is taken from the parent only when asked for.
TEST_F(LookupTest, TemplatesOfTheResourcesGoUnderAParent) {
    Ref<SceneObject> tmpl = SceneObject::createTemplate("Marker");
    // Layers 4, 6 and 9 all differ, so the layer of a copy tells whether it came from the
    // template, its child or the parent.
    tmpl->setLayer(4);
    tmpl->transform().setPosition({1, 2, 3});
    tmpl->addChild("Inner")->setLayer(6);
    Resources::add("Props/Marker", *tmpl);
    Ref<SceneObject> parent = SceneObject::create("Parent");
    parent->setLayer(9);
    parent->transform().setPosition({10, 0, 0});
    parent->transform().setLocalScale({2, 2, 2});

    SceneObject* loose = ToolUtils::InstantiateTemplate("Props/Marker");
    expectVec(loose->transform().position(), {1, 2, 3}, 1e-6f);
    EXPECT_EQ(loose->parent(), nullptr);

    struct Case {
        bool follow;
        int layer;
    };
    for (Case c : {Case{true, 9}, Case{false, 4}}) {
        SceneObject* made = ToolUtils::InstantiateTemplate("Props/Marker", parent.get(), c.follow);
        EXPECT_EQ(made->parent(), parent.get());
        EXPECT_EQ(made->layer(), c.layer);
        EXPECT_EQ(made->child(0)->layer(), 6) << "only the child itself follows";
        // The template's own position (1, 2, 3) is dropped, so the copy sits at the parent's
        // origin, (10, 0, 0) in the world. Its local scale is 1, and the parent's scale of 2
        // applies on top.
        expectVec(made->transform().localPosition(), {0, 0, 0}, 1e-6f);
        expectVec(made->transform().localScale(), {1, 1, 1}, 1e-6f);
        expectVec(made->transform().position(), {10, 0, 0}, 1e-5f);
    }
    EXPECT_THROW(ToolUtils::InstantiateTemplate("Props/Missing"), std::invalid_argument);
    // A path that climbs out of the resources is refused even though its last part names a
    // template that exists.
    EXPECT_THROW(ToolUtils::InstantiateTemplate("../Props/Marker"), std::invalid_argument);
    EXPECT_THROW(ToolUtils::AddChild(nullptr, loose), std::invalid_argument);
    EXPECT_THROW(ToolUtils::AddChild(parent.get(), nullptr), std::invalid_argument);
}

// Three renderers start with the same material. SetShader must give those in the tree a material
// of their own before changing it, or Other, which stands outside the tree, would change as well.
TEST_F(LookupTest, SetShaderChangesEachRenderersOwnMaterialOnly) {
    auto shared = Material::create("lit");
    MeshRenderer* root = makeObject("Root", Mesh::cube(), shared, {});
    MeshRenderer* child = makeObject("Child", Mesh::cube(), shared, {});
    // Parented so that the change has to reach below the object passed in.
    child->sceneObject().setParent(&root->sceneObject());
    MeshRenderer* other = makeObject("Other", Mesh::cube(), shared, {});
    ToolUtils::SetShader(&root->sceneObject(), Shader::unlit());
    EXPECT_EQ(root->sharedMaterial()->shader(), Shader::unlit());
    EXPECT_EQ(child->sharedMaterial()->shader(), Shader::unlit());
    EXPECT_EQ(shared->shader(), Shader::lit());
    EXPECT_EQ(other->sharedMaterial()->shader(), Shader::lit());
    EXPECT_THROW(ToolUtils::SetShader(nullptr, Shader::unlit()), std::invalid_argument);
}

TEST_F(LookupTest, WorldBoundsOfTrees) {
    auto boundsOf = [](SceneObject& o) { return ToolUtils::CalcGamaObjectBoundsInWorld(&o); };
    // A unit cube at (5, 0, 0) turned 45 degrees about the vertical axis.
    MeshRenderer* cube = makeObject("Cube", Mesh::cube(), Material::create(), {5, 0, 0});
    cube->transform().setEulerAngles({0, 45, 0});
    Bounds b = boundsOf(cube->sceneObject());
    expectVec(b.center, {5, 0, 0}, 1e-5f);
    // Turned by 45 degrees, a half side of 0.5 reaches 0.5 * (cos 45 + sin 45) = 0.70711 along x
    // and z. The height is not affected.
    expectVec(b.extents, {0.70711f, 0.5f, 0.70711f}, 1e-4f);

    // Without a mesh or children: a box of size zero at the object's position.
    Ref<SceneObject> empty = SceneObject::create("Empty");
    empty->transform().setPosition({-2, 3, 4});
    b = boundsOf(*empty);
    expectVec(b.center, {-2, 3, 4}, 1e-6f);
    expectVec(b.extents, {0, 0, 0}, 1e-6f);

    // Children widen the box; an inactive child adds nothing (it does not drag the box to the origin).
    MeshRenderer* far = makeObject("Far", Mesh::cube(), Material::create(), {9, 3, 4});
    // The parent stands at (-2, 3, 4) and the cube keeps its world place at (9, 3, 4). The box
    // therefore runs from the parent's point to the far side of the cube at x = 9.5.
    far->sceneObject().setParent(empty.get());
    // Placed at z = 1 so that it would pull the lower z bound from 3.5 down to 0.5 if it were
    // counted.
    MeshRenderer* hidden = makeObject("Hidden", Mesh::cube(), Material::create(), {-2, 3, 1});
    hidden->sceneObject().setParent(empty.get());
    hidden->sceneObject().setActive(false);
    b = boundsOf(*empty);
    expectVec(b.min(), {-2, 2.5f, 3.5f}, 1e-5f);
    expectVec(b.max(), {9.5f, 3.5f, 4.5f}, 1e-5f);
    // An inactive root gives a zero box at the origin and not at its own position, unlike the
    // active empty object above.
    empty->setActive(false);
    b = boundsOf(*empty);
    expectVec(b.center, {0, 0, 0}, 0);
    expectVec(b.extents, {0, 0, 0}, 0);
    EXPECT_THROW(ToolUtils::CalcGamaObjectBoundsInWorld(nullptr), std::invalid_argument);
}

// A skinned mesh takes its bounds from the values set on the renderer, placed by the bone and not
// by the object that carries the renderer. Body stays at the origin here, so only the hip can move
// the result.
TEST_F(LookupTest, SkinnedMeshesCountWithTheirLocalBoundsUnderTheRootBone) {
    Ref<SceneObject> body = SceneObject::create("Body");
    Ref<SceneObject> hip = SceneObject::create("Hip");
    hip->transform().setPosition({0, 4, 0});
    auto* skin = body->addComponent<SkinnedMeshRenderer>(Mesh::cube(), Material::create());
    skin->bind({hip.get()});
    skin->setLocalBounds({{0, 1, 0}, {1, 2, 1}});
    // A quarter turn about z takes the centre (0, 1, 0) to (-1, 0, 0), and the hip's height of 4
    // is added. The extents (1, 2, 1) swap to (2, 1, 1). Turning after the bind shows that the
    // current pose is used.
    hip->transform().setEulerAngles({0, 0, 90});
    Bounds b = ToolUtils::CalcGamaObjectBoundsInWorld(body.get());
    // The bounds turn with the hip: the local y (centre 1, extent 2) lies along world -x.
    expectVec(b.center, {-1, 4, 0}, 1e-5f);
    expectVec(b.extents, {2, 1, 1}, 1e-5f);
}

}  // namespace

namespace {

// A fixture of its own, because LookupTest installs the device that draws nothing in its SetUp,
// while this case needs real pixels.
class DebugLinePictureTest : public render_testing::RenderTest {
  protected:
    DebugLinePictureTest() { PhysicsWorld::install(*engine_); }
};

TEST_F(DebugLinePictureTest, TheHitTestsRayIsDrawnRedFromItsOriginToTheHit) {
    if (!installGl(256, 256))
        GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)";
    Camera* cam = makeCamera({0, 0, -10});
    Ref<SceneObject> target = SceneObject::create("Target");
    target->addComponent<BoxCollider>();
    // A second camera looks at the ray from the side, drawing over the first.
    Camera* side = makeCamera({4, 0, -5}, {0, -90, 0}, "Untagged");
    // The greater depth makes it draw after the first camera, and its black background covers that
    // picture.
    side->setDepth(1);
    side->setBackgroundColor(Color::black());
    DebugLines::setEnabled(true);
    ASSERT_TRUE(ToolUtils::IsScreenPointHitSceneObject({128, 128, 0}, target.get(), cam));
    // The hit test only adds the line to the scene; it takes a frame to draw it.
    frames(1);
    auto shot = render_testing::grabScreen();
    auto at = [&](Vector3 world) {
        Vector3 p = side->worldToScreenPoint(world);
        return shot->getPixel32(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    // The ray runs along the z axis from about -9.7 to -0.5, so the samples at -7, -5 and -3 all
    // lie on it. The point 0.4 above it must be black, which shows that the line is thin and not a
    // filled area.
    render_testing::expectNear(at({0, 0, -5}), {255, 0, 0, 255}, 1, "on the ray");
    render_testing::expectNear(at({0, 0, -7}), {255, 0, 0, 255}, 1, "towards its origin");
    render_testing::expectNear(at({0, 0, -3}), {255, 0, 0, 255}, 1, "towards the hit");
    render_testing::expectNear(at({0, 0.4f, -5}), {0, 0, 0, 255}, 1, "beside it");
    DebugLines::setEnabled(false);
}

}  // namespace
