// Cameras on the null device: conversions between screen and world, the main camera, the order of drawing,
// culling by mask and by view, batching, and what reading back gives without a GPU.
#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.h"

using namespace engine;

namespace {

using render_testing::expectVec;

class CameraTest : public render_testing::RenderTest {};

struct CameraCase {
    const char* name;
    bool ortho;
    float fovOrSize;
    Vector3 position, euler;
    int targetW, targetH;  // 0: the screen (640 x 480)
};

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip) {
    installNull(640, 480);
    const CameraCase cases[] = {
        {"perspective", false, 60, {0, 0, 0}, {0, 0, 0}, 0, 0},
        {"isometric perspective", false, 40, {5, 5, -5}, {35, -45, 0}, 0, 0},
        {"orthographic", true, 5, {1, 2, 3}, {0, 90, 0}, 0, 0},
        {"rolled orthographic into a target", true, 2.5f, {0, 10, 0}, {90, 0, 30}, 200, 100},
    };
    for (const auto& c : cases) {
        Camera* cam = makeCamera(c.position, c.euler);
        cam->setOrthographic(c.ortho);
        if (c.ortho)
            cam->setOrthographicSize(c.fovOrSize);
        else
            cam->setFieldOfView(c.fovOrSize);
        std::shared_ptr<RenderTexture> target;
        if (c.targetW) {
            target = RenderTexture::create(c.targetW, c.targetH);
            cam->setTargetTexture(target.get());
        }
        const float w = static_cast<float>(cam->pixelWidth()), h = static_cast<float>(cam->pixelHeight());
        for (Vector3 s : {Vector3{0, 0, 1}, Vector3{w, h, 7.5f}, Vector3{w * 0.25f, h * 0.8f, 30}}) {
            Vector3 world = cam->screenToWorldPoint(s);
            expectVec(cam->worldToScreenPoint(world), s, 2e-3f * std::max(w, s.z), c.name);
            // The ray through the point passes through the world point at that distance.
            Ray ray = cam->screenPointToRay(s);
            Vector3 toPoint = world - ray.origin;
            expectVec(cross(toPoint, ray.direction), {}, 1e-3f * toPoint.length(), c.name);
            EXPECT_GT(dot(toPoint, ray.direction), 0) << c.name;
        }
        // The middle of the view at distance d lies straight ahead.
        expectVec(cam->screenToWorldPoint({w / 2, h / 2, 4}), c.position + cam->transform().forward() * 4,
                  1e-3f, c.name);
        cam->sceneObject().destroy();
        frames(1);
    }
}

TEST_F(CameraTest, ProjectionGivesKnownPlacesOnScreen) {
    installNull(400, 200);
    Camera* cam = makeCamera({0, 0, 0});
    cam->setFieldOfView(90);  // at distance d the view is 2d high
    expectVec(cam->worldToScreenPoint({0, 3, 3}), {200, 200, 3}, 1e-2f, "top edge");
    expectVec(cam->worldToScreenPoint({-6, -3, 3}), {0, 0, 3}, 1e-2f, "bottom-left corner (aspect 2)");
    EXPECT_LT(cam->worldToScreenPoint({0, 0, -3}).z, 0) << "behind the camera";
    cam->setOrthographic(true);
    cam->setOrthographicSize(2);
    expectVec(cam->worldToScreenPoint({4, 2, 9}), {400, 200, 9}, 1e-2f, "orthographic corner");
    Ray r = cam->screenPointToRay({0, 0, 0});
    expectVec(r.direction, {0, 0, 1}, 1e-5f, "orthographic rays are parallel");
    expectVec(r.origin, {-4, -2, cam->nearClipPlane()}, 1e-4f, "from the near plane");
}

TEST_F(CameraTest, MainCameraIsTheEnabledCameraOnAnActiveObjectTaggedMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* other = makeCamera({}, {}, "Untagged");
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* first = makeCamera({});
    Camera* second = makeCamera({});
    EXPECT_EQ(Camera::main(), first);
    first->setEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    second->sceneObject().setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    first->setEnabled(true);
    EXPECT_EQ(Camera::main(), first);
    first->sceneObject().destroy();
    EXPECT_EQ(Camera::main(), nullptr) << "a destroyed camera counts as absent at once";
    other->sceneObject().setTag(kMainCameraTag);
    EXPECT_EQ(Camera::main(), other);
    // Templates never count.
    auto tmpl = SceneObject::createTemplate("CameraTemplate");
    tmpl->setTag(kMainCameraTag);
    tmpl->addComponent<Camera>();
    other->setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    // Its copy does.
    auto copy = instantiate(*tmpl);
    EXPECT_EQ(Camera::main(), copy->getComponent<Camera>());
}

TEST_F(CameraTest, CamerasDrawInDepthOrderThenEnableOrder) {
    installNull();
    Camera* a = makeCamera({});
    Camera* b = makeCamera({});
    Camera* c = makeCamera({});
    Camera* d = makeCamera({});
    a->setDepth(5);
    b->setDepth(-1);
    c->setDepth(5);
    d->setDepth(100);
    d->setEnabled(false);
    frames(1);
    EXPECT_EQ(render->stats().cameraOrder, (std::vector<const Camera*>{b, a, c}));
    d->setEnabled(true);
    a->setEnabled(false);
    a->setEnabled(true);  // re-enabled: now after c among equal depths
    frames(1);
    EXPECT_EQ(render->stats().cameraOrder, (std::vector<const Camera*>{b, c, a, d}));
}

TEST_F(CameraTest, RenderersAreCulledByLayerMaskAndByView) {
    installNull(100, 100);
    Camera* cam = makeCamera({0, 0, -10});
    auto mesh = Mesh::cube();
    auto mat = Material::create("lit");
    MeshRenderer* inView = makeObject("InView", mesh, mat, {0, 0, 0});
    MeshRenderer* behind = makeObject("Behind", mesh, mat, {0, 0, -20});
    MeshRenderer* aside = makeObject("Aside", mesh, mat, {50, 0, 0});
    MeshRenderer* tooFar = makeObject("TooFar", mesh, mat, {0, 0, 2000});
    MeshRenderer* edge = makeObject("Edge", mesh, mat, {6.2f, 0, 0});  // centre outside, corner inside
    MeshRenderer* layered = makeObject("Layered", mesh, mat, {1, 0, 0});
    layered->sceneObject().setLayer(5);
    makeObject("NoMaterial", mesh, nullptr, {0, 1, 0});
    makeObject("Hidden", mesh, mat, {0, 2, 0})->sceneObject().setActive(false);

    cam->setCullingMask(~(1 << 5));
    frames(1);
    const RenderStats& s = render->stats();
    EXPECT_EQ(s.renderersConsidered, 7);
    EXPECT_EQ(s.renderersMasked, 1);
    EXPECT_EQ(s.renderersCulled, 3);
    EXPECT_EQ(s.renderersWithoutMaterial, 1);
    EXPECT_EQ(s.renderersDrawn, 2);
    EXPECT_TRUE(inView->isVisible());
    EXPECT_TRUE(edge->isVisible());
    EXPECT_FALSE(behind->isVisible());
    EXPECT_FALSE(aside->isVisible());
    EXPECT_FALSE(tooFar->isVisible());
    EXPECT_FALSE(layered->isVisible());

    // Moving an object into view brings it back; the mask -1 sees every layer.
    aside->transform().setPosition({0, 0, 5});
    cam->setCullingMask(-1);
    frames(1);
    EXPECT_TRUE(aside->isVisible());
    EXPECT_TRUE(layered->isVisible());
    EXPECT_EQ(render->stats().renderersDrawn, 4);
}

TEST_F(CameraTest, RenderersSharingMeshAndMaterialFormOneBatch) {
    installNull();
    makeCamera({0, 10, -10}, {45, 0, 0});
    auto cube = Mesh::cube();
    auto tileMat = Material::create("lit", {0, 0, 1, 1});
    std::vector<MeshRenderer*> tiles;
    for (int i = 0; i < 100; ++i)
        tiles.push_back(makeObject("Tile", cube, tileMat, {float(i % 10) - 5, 0, float(i / 10)}));
    frames(1);
    EXPECT_EQ(render->stats().renderersDrawn, 100);
    EXPECT_EQ(render->stats().batches, 1);
    // A renderer with its own material, and another mesh, each need a batch of their own.
    tiles[3]->material()->setColor({1, 0, 0, 1});
    makeObject("Ball", Mesh::sphere(), tileMat, {0, 1, 0});
    frames(1);
    EXPECT_EQ(render->stats().batches, 3);
    // Transparent renderers are drawn one by one, back to front.
    makeObject("Glass", cube, Material::create("transparent"), {0, 1, 1});
    makeObject("Glass", cube, Material::create("transparent"), {0, 1, 2});
    frames(1);
    EXPECT_EQ(render->stats().batches, 5);
}

TEST_F(CameraTest, NullDeviceReadsBackTheBackgroundColour) {
    installNull(16, 8);
    EXPECT_FALSE(render->drawsPixels());
    Camera* cam = makeCamera({});
    cam->setBackgroundColor({1, 0.5f, 0, 1});
    auto target = RenderTexture::create(4, 4);
    Camera* capture = makeCamera({}, {}, "Untagged");
    capture->setEnabled(false);
    capture->setBackgroundColor({0, 0, 1, 1});
    capture->setTargetTexture(target.get());
    capture->render();
    frames(1);

    auto screen = Texture2D::create(16, 8);
    ASSERT_TRUE(screen->readPixels(0, 0, 16, 8));
    EXPECT_EQ(screen->getPixel32(15, 7), (Color32{255, 128, 0, 255}));
    auto small = Texture2D::create(4, 4);
    ASSERT_TRUE(target->readPixels(*small));
    EXPECT_EQ(small->getPixel32(0, 0), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(target->renderCount(), 1);
    // A camera that only clears depth leaves what was there.
    cam->setClearFlags(ClearFlags::DepthOnly);
    frames(1);
    ASSERT_TRUE(screen->readPixels(0, 0, 16, 8));
    EXPECT_EQ(screen->getPixel32(0, 0), (Color32{0, 0, 0, 255}));
}

TEST_F(CameraTest, RenderWithoutARenderSystemIsLoggedAndHarmless) {
    Camera* cam = makeCamera({});
    cam->render();
    EXPECT_EQ(logSink->count(LogLevel::Error, "Camera.render: no render system is installed"), 1);
}

TEST_F(CameraTest, SecondInstallIsRefused) {
    installNull();
    EXPECT_THROW(RenderSystem::install(*engine_, RenderConfig::null(8, 8)), std::logic_error);
}

TEST_F(CameraTest, CullingFollowsMovesOfParentsMeshesAndFilters) {
    installNull(100, 100);
    makeCamera({0, 0, -10});
    auto mesh = Mesh::cube();
    auto mat = Material::create("lit");
    auto parent = SceneObject::create("Parent");
    MeshRenderer* child = makeObject("Child", mesh, mat, {0, 0, 0});
    child->sceneObject().setParent(parent.get());
    frames(1);
    ASSERT_TRUE(child->isVisible());

    parent->transform().setPosition({100, 0, 0});  // the child moves with it
    frames(1);
    EXPECT_FALSE(child->isVisible());

    // Vertices moved back into view: seen only once the shared mesh's bounds are recomputed.
    std::vector<Vector3> back = mesh->vertices();
    for (auto& p : back) p -= Vector3{100, 0, 0};
    mesh->setVertices(back);
    frames(1);
    EXPECT_FALSE(child->isVisible());
    mesh->recalculateBounds();
    frames(1);
    EXPECT_TRUE(child->isVisible());

    // Another mesh on the filter counts at once.
    child->sceneObject().getComponent<MeshFilter>()->setSharedMesh(Mesh::cube());
    frames(1);
    EXPECT_FALSE(child->isVisible());
    parent->transform().setPosition({});
    frames(1);
    EXPECT_TRUE(child->isVisible());

    // Disabled, inactive or destroyed renderers are not drawn, and no longer count.
    child->setEnabled(false);
    frames(1);
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(render->stats().renderersConsidered, 0);
    child->setEnabled(true);
    parent->setActive(false);
    frames(1);
    EXPECT_EQ(render->stats().renderersConsidered, 0);
    parent->setActive(true);
    frames(1);
    EXPECT_EQ(render->stats().renderersDrawn, 1);
    parent->destroy();
    frames(1);
    EXPECT_EQ(render->stats().renderersDrawn, 0) << "absent at once";
    frames(1);
    EXPECT_EQ(render->stats().renderersConsidered, 0) << "and gone once freed";
}

TEST_F(CameraTest, ManyRenderersComeAndGoWithoutLosingTrack) {
    installNull(100, 100);
    makeCamera({0, 30, -30}, {45, 0, 0});
    auto mesh = Mesh::cube();
    auto mat = Material::create("lit");
    std::vector<Ref<SceneObject>> objects;
    for (int i = 0; i < 300; ++i)
        objects.push_back(Ref<SceneObject>(
            &makeObject("T", mesh, mat, {float(i % 20) - 10, 0, float(i / 20)})->sceneObject()));
    frames(1);
    const int all = render->stats().renderersDrawn;
    EXPECT_EQ(render->stats().renderersConsidered, 300);
    // Destroy every third one and disable every fifth of the rest: the swapped records stay right.
    int destroyed = 0, disabled = 0;
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0) {
            objects[i]->destroy();
            ++destroyed;
        } else if (i % 5 == 0) {
            objects[i]->getComponent<MeshRenderer>()->setEnabled(false);
            ++disabled;
        }
    }
    frames(2);  // the destroyed ones are freed at the end of the first
    EXPECT_EQ(render->stats().renderersConsidered, 300 - destroyed - disabled);
    EXPECT_LT(render->stats().renderersDrawn, all);
    for (int i = 0; i < 300; ++i) {
        if (i % 3 == 0) continue;
        auto* r = objects[i]->getComponent<MeshRenderer>();
        r->setEnabled(true);
        r->transform().setPosition({1000, 0, 0});
    }
    frames(1);
    EXPECT_EQ(render->stats().renderersConsidered, 300 - destroyed);
    EXPECT_EQ(render->stats().renderersDrawn, 0);

    // Culled block by block, each renderer still counts for itself: bring some back into view (among
    // records that moved when the gaps closed), add new ones, and see exactly those drawn.
    std::vector<MeshRenderer*> back;
    for (int i = 0; i < 300; ++i)
        if (i % 3 != 0 && i % 7 == 0) {
            auto* r = objects[i]->getComponent<MeshRenderer>();
            r->transform().setPosition({float(i % 20) - 10, 0, float(i / 20)});
            back.push_back(r);
        }
    for (int i = 0; i < 70; ++i) back.push_back(makeObject("New", mesh, mat, {float(i % 10) - 5, 0, 3}));
    frames(1);
    EXPECT_EQ(render->stats().renderersConsidered, 300 - destroyed + 70);
    EXPECT_EQ(render->stats().renderersDrawn, static_cast<int>(back.size()));
    for (MeshRenderer* r : back) EXPECT_TRUE(r->isVisible());
}

// A long row behind the view: culling passes over it a group of blocks at a time, however it moves; what
// comes into view from it is drawn, what leaves is not, and the boxes shrink back once things settle.
TEST_F(CameraTest, ALongRowOutOfViewCostsATestPerGroup) {
    installNull(100, 100);
    makeCamera({0, 0, -10});
    auto mesh = Mesh::cube();
    auto mat = Material::create("lit");
    std::vector<MeshRenderer*> row;
    for (int i = 0; i < 20000; ++i) row.push_back(makeObject("Far", mesh, mat, {0, 0, -20.0f - i}));
    for (int i = 0; i < 10; ++i) makeObject("Near", mesh, mat, {float(i) - 5, 0, 5});
    frames(1);
    EXPECT_EQ(render->stats().renderersConsidered, 20010);
    EXPECT_EQ(render->stats().renderersDrawn, 10);
    const int quiet = render->stats().boxesTested;
    EXPECT_LT(quiet, 120) << "a few groups, the blocks of the one in view and the renderers of its blocks";

    // Every far one bobs a little: still nothing of the row is drawn, and the boxes stay about as tight.
    for (int f = 0; f < 3; ++f) {
        for (MeshRenderer* r : row)
            r->transform().setPosition(r->transform().position() + Vector3{0, 0.1f, 0});
        frames(1);
        EXPECT_EQ(render->stats().renderersDrawn, 10);
        EXPECT_EQ(render->stats().boxesTested, quiet);
    }
    // One of the row comes into view and goes back: drawn, then not; its block's box grew on the way and is
    // measured again once it has grown often enough.
    MeshRenderer* visitor = row[12345];
    const Vector3 home = visitor->transform().position();
    visitor->transform().setPosition({0, 0, 0});
    frames(1);
    EXPECT_TRUE(visitor->isVisible());
    EXPECT_EQ(render->stats().renderersDrawn, 11);
    visitor->transform().setPosition(home);
    frames(1);
    EXPECT_FALSE(visitor->isVisible());
    EXPECT_EQ(render->stats().renderersDrawn, 10);
    EXPECT_GT(render->stats().boxesTested, quiet) << "the grown boxes reach into the view";
    for (int f = 0; f < 70; ++f) {
        visitor->transform().setPosition(home + Vector3{0, 0.01f * (f % 2), 0});
        frames(1);
    }
    EXPECT_EQ(render->stats().boxesTested, quiet);
    EXPECT_EQ(render->stats().renderersDrawn, 10);
}

}  // namespace

namespace {
// Records the visibility hooks of its object.
class VisibilityLog : public Behaviour {
    ENGINE_COMPONENT(VisibilityLog)
  public:
    std::vector<std::string>* lines = nullptr;
    void onBecameVisible() override { lines->push_back(sceneObject().name() + " visible"); }
    void onBecameInvisible() override { lines->push_back(sceneObject().name() + " invisible"); }
};
}  // namespace

TEST_F(CameraTest, ObjectsAreToldOnceWhenTheirRenderersComeIntoViewOrLeaveIt) {
    installNull(100, 100);
    Camera* cam = makeCamera({0, 0, -10});
    Camera* second = makeCamera({0, 0, -10});  // two cameras seeing the same: still one call
    auto mesh = Mesh::cube();
    auto mat = Material::create("lit");
    std::vector<std::string> lines;
    auto logged = [&](MeshRenderer* r) {
        r->sceneObject().addComponent<VisibilityLog>()->lines = &lines;
        return r;
    };
    MeshRenderer* a = logged(makeObject("A", mesh, mat, {0, 0, 0}));
    MeshRenderer* b = logged(makeObject("B", mesh, mat, {50, 0, 0}));
    frames(2);  // either way once, after the first frame
    EXPECT_EQ(lines, (std::vector<std::string>{"A visible", "B invisible"}));

    lines.clear();
    a->transform().setPosition({-50, 0, 0});
    b->transform().setPosition({0, 0, 0});
    frames(2);
    EXPECT_EQ(lines, (std::vector<std::string>{"A invisible", "B visible"}));

    // Masked out counts as not drawn; a renderer that goes away takes its state along, and is told again
    // when it comes back.
    lines.clear();
    b->sceneObject().setLayer(3);
    cam->setCullingMask(~(1 << 3));
    second->setCullingMask(~(1 << 3));
    frames(1);
    b->sceneObject().setLayer(0);
    frames(1);
    b->setEnabled(false);
    frames(1);
    b->setEnabled(true);
    frames(1);
    b->setEnabled(false);
    b->transform().setPosition({50, 0, 0});
    frames(1);
    b->setEnabled(true);
    frames(1);
    EXPECT_EQ(lines, (std::vector<std::string>{"B invisible", "B visible", "B visible", "B invisible"}));

    // Destroyed while shown: nothing is told, nothing dangles.
    lines.clear();
    b->sceneObject().destroy();
    frames(2);
    EXPECT_TRUE(lines.empty());
}

TEST_F(CameraTest, RenderersMadeBeforeTheRenderSystemAreToldAfterItsFirstFrame) {
    auto mesh = Mesh::cube();
    auto mat = Material::create("lit");
    std::vector<std::string> lines;
    makeObject("Near", mesh, mat, {0, 0, 0})->sceneObject().addComponent<VisibilityLog>()->lines = &lines;
    makeObject("Far", mesh, mat, {90, 0, 0})->sceneObject().addComponent<VisibilityLog>()->lines = &lines;
    frames(2);  // no render system: nobody can say what is in view
    EXPECT_TRUE(lines.empty());
    installNull(100, 100);
    makeCamera({0, 0, -10});
    frames(1);
    EXPECT_EQ(lines, (std::vector<std::string>{"Near visible", "Far invisible"}));
}
