// Objects, references, scene objects, transforms, templates and destruction.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Records the hooks it gets, in order, into a shared journal.
struct Journal {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
    static void note(const std::string& s);
};
// Not owned: it points at the running fixture's journal. Hooks run deep inside the engine with no
// path back to the test, so they reach the journal through this global.
Journal* g_journal = nullptr;
// The engine outlives the fixture's journal at tear-down; lines written then are dropped.
void Journal::note(const std::string& s) {
    if (g_journal) g_journal->add(s);
}

class Probe : public Behaviour {
    ENGINE_COMPONENT(Probe)
  public:
    std::string tagName = "probe";
    Ref<SceneObject> link;  // a reference into the probe's own tree, remapped on copy
    void awake() override { Journal::note(tagName + ".awake"); }
    void start() override { Journal::note(tagName + ".start"); }
    void update() override { Journal::note(tagName + ".update"); }
    void onDestroy() override { Journal::note(tagName + ".onDestroy"); }
    // Copying a tree copies the link as it stands, still aimed at the source tree. The map from
    // old objects to new ones lets the copy aim at its own child instead.
    void remapReferences(const ObjectMap& map) override { link.remap(map); }
};

class ObjectModelTest : public testing_support::EngineTest {
  protected:
    ObjectModelTest() { g_journal = &journal; }
    // A derived destructor's body runs before its members and its base are destroyed, so the
    // pointer is null before the journal dies and before the base fixture tears down.
    ~ObjectModelTest() override { g_journal = nullptr; }
    Journal journal;
};

}  // namespace

TEST_F(ObjectModelTest, DestroyedObjectCountsAsAbsentWhileReferenceIsHeld) {
    Ref<SceneObject> a = SceneObject::create("A");
    // A second reference to the same object, so the test can show that a destroy made through one
    // is seen by the other.
    Ref<SceneObject> alias = a;
    EXPECT_TRUE(a);
    a->destroy();
    EXPECT_FALSE(a);
    EXPECT_FALSE(alias);
    EXPECT_THROW(alias->name(), DeadReferenceError);
    EXPECT_EQ(alias.get(), nullptr);
    frames(1);  // freed at the end of the frame; the reference still answers
    EXPECT_FALSE(alias);
    EXPECT_EQ(SceneObject::find("A"), nullptr);
}

TEST_F(ObjectModelTest, ChildrenAreOrderedAndDieWithTheirParent) {
    Ref<SceneObject> p = SceneObject::create("P");
    SceneObject* a = p->addChild("a");
    SceneObject* b = p->addChild("b");
    SceneObject* c = b->addChild("c");
    ASSERT_EQ(p->childCount(), 2u);
    EXPECT_EQ(p->child(0), a);
    EXPECT_EQ(p->child(1), b);
    EXPECT_EQ(p->findChild("b/c"), c);
    // Each part of the path is matched against direct children only, so the grandchild is found as
    // "b/c" but not by its bare name.
    EXPECT_EQ(p->findChild("c"), nullptr);
    // Taken while c is still alive: the raw pointer cannot tell whether its object has been
    // destroyed, the reference can.
    Ref<SceneObject> rc(c);
    p->destroy();
    EXPECT_FALSE(rc);
    frames(1);
    EXPECT_EQ(engine_->activeScene().rootCount(), 0u);
}

TEST_F(ObjectModelTest, InactiveParentHidesChildrenFromLookup) {
    Ref<SceneObject> p = SceneObject::create("Panel");
    SceneObject* btn = p->addChild("Button");
    btn->setTag("UiButton");
    EXPECT_EQ(SceneObject::find("Button"), btn);
    p->setActive(false);
    EXPECT_FALSE(btn->activeInHierarchy());
    // The object's own flag is untouched by its parent; only the combined state in the hierarchy
    // goes false. That is why reactivating the parent alone brings the button back.
    EXPECT_TRUE(btn->activeSelf());
    EXPECT_EQ(SceneObject::find("Button"), nullptr);
    EXPECT_EQ(SceneObject::findWithTag("UiButton"), nullptr);
    p->setActive(true);
    EXPECT_EQ(SceneObject::find("Button"), btn);
}

TEST_F(ObjectModelTest, EulerAnglesApplyAboutZThenXThenY) {
    // 90 about z takes x to y; then 90 about x takes y to z; then 90 about y takes z to x.
    Quaternion q = Quaternion::euler(90, 90, 90);
    // The order shows in the result: turning about y, then x, then z would take x to -z, then to
    // y, then to -x, giving -1 here instead of 1.
    Vector3 v = q * Vector3{1, 0, 0};
    EXPECT_NEAR(v.x, 1, 1e-5);
    EXPECT_NEAR(v.y, 0, 1e-5);
    EXPECT_NEAR(v.z, 0, 1e-5);
    struct Case {
        Vector3 euler;
    } cases[] = {{{45, 63, 23}}, {{10, 200, 300}}, {{-15, 60, 0}}, {{0, 0, 0}}, {{80, 10, 5}}};
    for (auto& c : cases) {
        Quaternion a = Quaternion::euler(c.euler);
        // Rotations are compared, not angles, since different angle triples can describe the same
        // rotation.
        Quaternion back = Quaternion::euler(a.eulerAngles());
        EXPECT_LT(angleBetween(a, back), 0.01f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    }
    // Angles are read back in the range from 0 up to 360, so -15 returns as 360 - 15 = 345.
    Vector3 e = Quaternion::euler(-15, 60, 0).eulerAngles();
    EXPECT_NEAR(e.x, 345, 1e-3);
    EXPECT_NEAR(e.y, 60, 1e-3);
}

TEST_F(ObjectModelTest, ReparentingKeepsTheWorldPoseOrNot) {
    Ref<SceneObject> parent = SceneObject::create("parent");
    parent->transform().setPosition({10, 0, 0});
    parent->transform().setRotation(Quaternion::euler(0, 90, 0));
    parent->transform().setLocalScale({2, 2, 2});
    Ref<SceneObject> child = SceneObject::create("child");
    child->transform().setPosition({1, 2, 3});

    child->setParent(parent.get(), true);
    Vector3 p = child->transform().position();
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    EXPECT_NEAR(p.z, 3, 1e-4);
    // The parent's scale is 2, so keeping a world scale of 1 means the child's local scale has
    // become 0.5.
    EXPECT_NEAR(child->transform().lossyScale().x, 1, 1e-4);

    Ref<SceneObject> other = SceneObject::create("other");
    other->transform().setLocalPosition({1, 0, 0});
    other->setParent(parent.get(), false);  // local pose kept: one unit along the parent's x, scaled by 2
    Vector3 q = other->transform().position();
    // Local (1, 0, 0) scaled by 2 is (2, 0, 0); 90 about y takes x to -z, giving (0, 0, -2);
    // adding the parent's (10, 0, 0) gives (10, 0, -2).
    EXPECT_NEAR(q.x, 10, 1e-4);
    EXPECT_NEAR(q.z, -2, 1e-4);

    // Moving the parent moves the child with it.
    parent->transform().translate({0, 5, 0});
    EXPECT_NEAR(child->transform().position().y, 7, 1e-4);
    // The child already hangs under the parent, so this would close a loop in the tree.
    EXPECT_THROW(parent->setParent(child.get()), std::invalid_argument);
}

TEST_F(ObjectModelTest, InstantiateCopiesTheTreeAndRunsAwakeThenStart) {
    Ref<SceneObject> tmpl = SceneObject::createTemplate("Tile");
    tmpl->setTag("Tile");
    SceneObject* gemSlot = tmpl->addChild("Slot");
    Probe* probe = tmpl->addComponent<Probe>();
    probe->tagName = "tile";
    probe->link = gemSlot;
    frames(1);
    EXPECT_TRUE(journal.lines.empty()) << "a template takes no part in the frame";

    // Awake runs inside the call, before it returns; start and update wait for the next frame.
    Ref<SceneObject> copy = instantiate(*tmpl, {1, 2, 3}, Quaternion::identity());
    EXPECT_EQ(journal.lines, std::vector<std::string>{"tile.awake"});
    EXPECT_EQ(copy->tag(), "Tile");
    EXPECT_EQ(copy->transform().position(), (Vector3{1, 2, 3}));
    Probe* copied = copy->getComponent<Probe>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, probe);
    EXPECT_EQ(copied->link.get(), copy->findChild("Slot"))
        << "references inside the tree point into the copy";
    frames(1);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"tile.awake", "tile.start", "tile.update"}));
    // The template carries the same tag, so a count of 1 shows that lookup by tag passes over it.
    EXPECT_EQ(SceneObject::findAllWithTag("Tile").size(), 1u);
}

TEST_F(ObjectModelTest, DestroyRunsOnDestroyAtTheEndOfTheFrameAndAfterADelay) {
    Ref<SceneObject> a = SceneObject::create("a");
    a->addComponent<Probe>()->tagName = "a";
    Ref<SceneObject> b = SceneObject::create("b");
    b->addComponent<Probe>()->tagName = "b";
    frames(1);
    // Drops the lines of the first frame, so that the emptiness check after the destroy sees only
    // what the destroy itself causes.
    journal.lines.clear();
    a->destroy();
    EXPECT_TRUE(journal.lines.empty()) << "onDestroy waits for the end of the frame";
    destroy(b.get(), 1.0f);
    frames(1);
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "a.onDestroy"), 1);
    EXPECT_TRUE(b);
    // One frame plus 0.9 seconds stays short of the 1 second delay; the further 0.2 seconds passes
    // it.
    runFor(0.9);
    EXPECT_TRUE(b);
    runFor(0.2);
    EXPECT_FALSE(b);
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "b.onDestroy"), 1);
}

TEST_F(ObjectModelTest, ManyObjectsDestroyedInOneFrameAreAllFreed) {
    Ref<SceneObject> tmpl = SceneObject::createTemplate("T");
    tmpl->addChild("gem");
    std::vector<Ref<SceneObject>> made;
    for (int i = 0; i < 500; ++i) made.push_back(instantiate(*tmpl, {float(i), 0, 0}, {}));
    // Destroy a child and its parent in the same frame, and every other root.
    made[0]->child(0)->destroy();
    // Even indices 0 to 498 go, which is 250 of the 500. Index 0 is included, so its child,
    // already marked above, is also reached through its parent and must not be freed twice.
    for (size_t i = 0; i < made.size(); i += 2) made[i]->destroy();
    frames(1);
    // Just the 250 surviving copies: the template is not counted among the scene's roots.
    EXPECT_EQ(engine_->activeScene().rootCount(), 250u);
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(static_cast<bool>(made[i]), i % 2 == 1);
}

TEST_F(ObjectModelTest, ComponentOnInactiveObjectWakesWhenActivated) {
    Ref<SceneObject> o = SceneObject::create("sleeper");
    // Must come before the component is added, so that the probe joins an object that is already
    // inactive and its awake is held back.
    o->setActive(false);
    o->addComponent<Probe>()->tagName = "s";
    frames(2);
    EXPECT_TRUE(journal.lines.empty());
    // Awake runs within this call, while start and update follow in the next frame, the same order
    // as for a fresh copy.
    o->setActive(true);
    EXPECT_EQ(journal.lines, std::vector<std::string>{"s.awake"});
    frames(1);
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"s.awake", "s.start", "s.update"}));
}

TEST_F(ObjectModelTest, ScenesReplaceOrAddAndSurvivorsLiveOn) {
    engine_->registerScene(
        "one", [](Scene&) { SceneObject::create("in-one")->addComponent<Probe>()->tagName = "one"; });
    engine_->registerScene("two", [](Scene&) { SceneObject::create("in-two"); });
    engine_->registerScene("extra", [](Scene&) { SceneObject::create("in-extra"); });
    // Takes effect at once, with no frame needed, unlike the loads below.
    engine_->loadSceneNow("one");
    Ref<SceneObject> keeper = SceneObject::create("keeper");
    dontDestroyOnLoad(*keeper);
    EXPECT_NE(SceneObject::find("in-one"), nullptr);

    engine_->loadScene("two");
    EXPECT_NE(SceneObject::find("in-one"), nullptr) << "a load takes effect at the end of the frame";
    frames(1);
    EXPECT_EQ(SceneObject::find("in-one"), nullptr);
    EXPECT_NE(SceneObject::find("in-two"), nullptr);
    EXPECT_TRUE(keeper);
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "one.onDestroy"), 1);

    // Additive keeps the objects of "two" and leaves it as the active scene.
    engine_->loadScene("extra", LoadSceneMode::Additive);
    frames(1);
    EXPECT_NE(SceneObject::find("in-two"), nullptr);
    EXPECT_NE(SceneObject::find("in-extra"), nullptr);
    EXPECT_EQ(engine_->activeScene().name(), "two");

    // An unknown name logs one error and leaves the loaded scene as it was.
    engine_->loadScene("missing");
    frames(1);
    EXPECT_EQ(logSink->count(LogLevel::Error, "not been registered", false), 1);
    EXPECT_NE(SceneObject::find("in-two"), nullptr);
}

TEST_F(ObjectModelTest, FindObjectOfTypeSkipsInactiveAndDisabled) {
    Ref<SceneObject> a = SceneObject::create("a");
    Probe* pa = a->addComponent<Probe>();
    Ref<SceneObject> b = SceneObject::create("b");
    Probe* pb = b->addComponent<Probe>();
    EXPECT_EQ(findObjectOfType<Probe>(), pa);
    a->setActive(false);
    EXPECT_EQ(findObjectOfType<Probe>(), pb);
    // Here the object stays active and only the component is switched off, which is enough to hide
    // it from the search.
    pb->setEnabled(false);
    EXPECT_EQ(findObjectOfType<Probe>(), nullptr);
}
