// End of life: whatever the order of destroy calls in a frame, each component gets onDestroy and onDisable
// exactly once, and each object is freed once, at the end of the frame.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Destroys parts of a small object tree in many orders and counts how each component ends. build()
// makes a parent, its child and a bystander, each holding a Mortal that adds to g_counts under its
// label in onDestroy, onDisable and its destructor. The first test runs a table of orders through
// one check; counting, rather than noting that something happened, is what shows a second ending
// as 2. The other tests call the flush by hand, and check that siblings close ranks when some of
// them are freed.
struct Counts {
    int onDestroy = 0, onDisable = 0, freed = 0;
};
// Kept outside the components because it is read after they are freed.
std::map<std::string, Counts> g_counts;

class Mortal : public Behaviour {
    ENGINE_COMPONENT(Mortal)
  public:
    explicit Mortal(std::string label = {}) : label_(std::move(label)) {}
    Mortal(const Mortal&) = default;
    ~Mortal() override { ++g_counts[label_].freed; }
    // Runs inside onDestroy, after the count, so a destroy call made from here that came round to
    // onDestroy again would be counted a second time.
    std::function<void()> whenDestroyed;
    void onDestroy() override {
        ++g_counts[label_].onDestroy;
        if (whenDestroyed) whenDestroyed();
    }
    void onDisable() override { ++g_counts[label_].onDisable; }

  private:
    std::string label_;
};

// A parent "P" with a child "C", each with a Mortal of the same name, and a bystander "B" at the root.
struct Tree {
    // These tell whether an object still lives; the plain pointers below do not, and dangle once
    // their component is freed.
    Ref<SceneObject> parent, child, bystander;
    Mortal *p = nullptr, *c = nullptr, *b = nullptr;
};

class LifetimeTest : public testing_support::EngineTest {
  protected:
    LifetimeTest() { g_counts.clear(); }
    Tree build() {
        Tree t;
        t.parent = SceneObject::create("P");
        t.child = Ref<SceneObject>(t.parent->addChild("C"));
        t.bystander = SceneObject::create("B");
        t.p = t.parent->addComponent<Mortal>("P");
        t.c = t.child->addComponent<Mortal>("C");
        t.b = t.bystander->addComponent<Mortal>("B");
        frames(1);
        return t;
    }
};

struct Order {
    const char* name;
    std::function<void(Tree&)> destroyCalls;
    bool parentEnds, childEnds, bystanderEnds;
};

}  // namespace

TEST_F(LifetimeTest, EveryOrderOfDestroyCallsEndsEachComponentOnce) {
    // Raw pointers, as code that held on to an object from earlier in the frame would call it.
    const std::vector<Order> orders = {
        {"component then its object",
         [](Tree& t) {
             t.c->destroy();
             t.child.raw()->destroy();
         },
         false, true, false},
        {"object then its component",
         [](Tree& t) {
             t.child.raw()->destroy();
             // The component's pointer is still good here: freeing waits for the end of the frame.
             t.c->destroy();
         },
         false, true, false},
        {"parent then child",
         [](Tree& t) {
             t.parent.raw()->destroy();
             t.child.raw()->destroy();
         },
         true, true, false},
        {"child then parent",
         [](Tree& t) {
             t.child.raw()->destroy();
             t.parent.raw()->destroy();
         },
         true, true, false},
        {"child's component then parent",
         [](Tree& t) {
             t.c->destroy();
             t.parent.raw()->destroy();
         },
         true, true, false},
        {"the same object twice",
         [](Tree& t) {
             t.parent.raw()->destroy();
             t.parent.raw()->destroy();
         },
         true, true, false},
        {"onDestroy destroys its own object",
         [](Tree& t) {
             // The callback keeps a reference to t, so t has to live until the component has
             // ended.
             t.c->whenDestroyed = [&t] { t.child.raw()->destroy(); };
             t.c->destroy();
         },
         false, true, false},
        {"onDestroy destroys the parent of its object",
         [](Tree& t) {
             // The ending spreads upwards: the parent goes because of its child's component, and
             // takes along the child, whose component is already ending.
             t.c->whenDestroyed = [&t] { t.parent.raw()->destroy(); };
             t.c->destroy();
         },
         true, true, false},
        {"onDestroy destroys another object and itself again",
         [](Tree& t) {
             // Two calls from inside an ending: one brings in an object outside the tree, which
             // must end too, the other repeats the request that is being carried out.
             t.p->whenDestroyed = [&t] {
                 t.bystander->destroy();
                 t.p->destroy();
             };
             t.parent.raw()->destroy();
         },
         true, true, true},
        {"delayed, then at once",
         [](Tree& t) {
             // The delayed request is still waiting when its target is freed, and must then do
             // nothing.
             destroy(t.parent.raw(), 0.1f);
             t.parent.raw()->destroy();
         },
         true, true, false},
        {"at once, then delayed on the child",
         [](Tree& t) {
             t.parent.raw()->destroy();
             destroy(t.child.raw(), 0.1f);
         },
         true, true, false},
        {"delayed on the child, then the parent at once",
         [](Tree& t) {
             destroy(t.child.raw(), 0.1f);
             t.parent.raw()->destroy();
         },
         true, true, false},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        g_counts.clear();
        Tree t = build();
        order.destroyCalls(t);
        frames(20);  // past the delays
        const std::pair<const char*, bool> expected[] = {
            {"P", order.parentEnds}, {"C", order.childEnds}, {"B", order.bystanderEnds}};
        for (auto [label, ends] : expected) {
            const Counts& n = g_counts[label];
            int once = ends ? 1 : 0;
            EXPECT_EQ(n.onDestroy, once) << label;
            EXPECT_EQ(n.onDisable, once) << label;
            EXPECT_EQ(n.freed, once) << label;
        }
        EXPECT_EQ(static_cast<bool>(t.parent), !order.parentEnds);
        // The child goes with its parent, so either flag empties its reference.
        EXPECT_EQ(static_cast<bool>(t.child), !order.childEnds && !order.parentEnds);
        // Clean up what lives on, for the next order.
        for (Ref<SceneObject>* o : {&t.parent, &t.bystander})
            if (*o) (*o)->destroy();
        // Frees them before the next order clears the counts; a leftover P or B freed later would
        // count under the same label as the new one.
        frames(1);
    }
}

TEST_F(LifetimeTest, DestroyedBetweenFramesIsEndedOnceByTheNextFlush) {
    Tree t = build();
    t.c->destroy();
    t.child->destroy();
    t.parent->destroy();
    engine_->flushDestroyed();
    // Nothing is left for a second flush, so the counts stay at 1.
    engine_->flushDestroyed();
    EXPECT_EQ(g_counts["C"].onDestroy, 1);
    EXPECT_EQ(g_counts["P"].onDestroy, 1);
    EXPECT_EQ(g_counts["C"].freed, 1);
    EXPECT_EQ(engine_->activeScene().rootCount(), 1u);  // the bystander
}

TEST_F(LifetimeTest, SiblingsKeepTheirOrderAsOthersAreFreed) {
    Ref<SceneObject> root = SceneObject::create("root");
    std::vector<Ref<SceneObject>> kids;
    for (int i = 0; i < 8; ++i) kids.emplace_back(root->addChild("k" + std::to_string(i)));
    // The first, the last and two neighbours in the middle, so gaps of each kind have to close.
    for (int i : {0, 3, 4, 7}) kids[i]->destroy();
    frames(1);
    ASSERT_EQ(root->childCount(), 4u);
    const char* left[] = {"k1", "k2", "k5", "k6"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(root->child(i)->name(), left[i]);
        EXPECT_EQ(root->child(i)->siblingIndex(), static_cast<int>(i));
    }
    // A new child goes last, after the holes have closed.
    SceneObject* late = root->addChild("late");
    EXPECT_EQ(late->siblingIndex(), 4);
    EXPECT_EQ(root->child(4), late);
    // Moving a child away closes its gap at once, without a frame: k6 leaves index 3 and late
    // moves from 4 to 3.
    kids[6]->setParent(nullptr);
    EXPECT_EQ(root->childCount(), 4u);
    EXPECT_EQ(root->child(3), late);
}
