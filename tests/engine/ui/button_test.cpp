// Buttons: click listeners (scene and run time), which button a press reaches, and the looks.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using ui_test::UiTest;

namespace {

// Counts calls; stands for a controller whose operations the scene wires to buttons.
class Counter : public Behaviour {
    ENGINE_COMPONENT(Counter)
  public:
    int hits = 0;
    void hit() { ++hits; }
};

// Reads in update whether a click of this frame has already happened.
class FrameWatcher : public Behaviour {
    ENGINE_COMPONENT(FrameWatcher)
  public:
    // The test has to set this before the next frame, because update dereferences it.
    const int* clicks = nullptr;
    // No click count can be -1, so this value left unchanged would show that update has not run.
    int seenInUpdate = -1;
    bool pressOnUi = false, pointerOverUi = false;
    void update() override {
        seenInUpdate = *clicks;
        pressOnUi = UiSystem::pressWasOnUi();
        pointerOverUi = UiSystem::isPointerOverUi();
    }
};

class ButtonTest : public UiTest {
  protected:
    // The panel is built from the canvas, so canvas must stay declared before panel: members are
    // initialised in the order of their declarations, not in the order of this list.
    ButtonTest() : canvas(makeCanvas()), panel(addPanel(canvas, "menuPanel")) {}
    SceneObject& canvas;
    SceneObject& panel;
};

}  // namespace

TEST_F(ButtonTest, SceneListenerAndRunTimeListenerBothRunUntilRunTimeOnesAreRemoved) {
    Button& b = addButton(panel, "btnBall", {270, 480}, {200, 80}, "X50");
    int scene = 0, runtime = 0;
    // The persistent listener receives the clicked button and the run-time one takes no argument.
    // They are kept apart, so that removeAllListeners below drops the second kind and leaves the
    // first.
    b.onClick().addPersistentListener([&](Button&) { ++scene; });
    b.onClick().addListener([&] { ++runtime; });

    clickAt(b.screenCenter());
    EXPECT_EQ(scene, 1);
    EXPECT_EQ(runtime, 1);

    // What the controller does when it wires the ball buttons: drop the run-time ones, add its own.
    b.onClick().removeAllListeners();
    EXPECT_EQ(b.onClick().persistentListenerCount(), 1);
    clickAt(b.screenCenter());
    EXPECT_EQ(scene, 2);
    EXPECT_EQ(runtime, 1);

    int wired = 0;
    b.onClick().addListener([&] { ++wired; });
    clickAt(b.screenCenter());
    EXPECT_EQ(scene, 3);
    EXPECT_EQ(runtime, 1);
    EXPECT_EQ(wired, 1);
    // Counts clicks, not listener calls: the three clicks ran 2, 1 and 2 listeners, five calls in
    // all.
    EXPECT_EQ(ui->clickCount(), 3);
}

TEST_F(ButtonTest, RunTimeListenerCanBeRemovedByItsId) {
    Button& b = addButton(panel, "b", {270, 480});
    int first = 0, second = 0;
    auto id = b.onClick().addListener([&] { ++first; });
    b.onClick().addListener([&] { ++second; });
    // The id names one registration. The first removal succeeds, the repeat reports false and does
    // no harm to the second listener.
    EXPECT_TRUE(b.onClick().removeListener(id));
    EXPECT_FALSE(b.onClick().removeListener(id));
    clickAt(b.screenCenter());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(ButtonTest, ClickRunsInTheUiStepBeforeUpdateWhichStillKnowsThePressWasOnTheUi) {
    Button& b = addButton(panel, "btnPlay", {270, 480});
    int clicks = 0;
    b.onClick().addListener([&] {
        ++clicks;
        panel.setActive(false);  // as playGame hides the menu
    });
    // The Ref that create returns is gone after this statement, so the test relies on the scene to
    // keep the watcher alive while w is in use.
    auto* w = SceneObject::create("watcher")->addComponent<FrameWatcher>();
    w->clicks = &clicks;
    frames(1);
    clickAt(b.screenCenter());
    // A count of 1 means the listener had already run when update looked. The press still counts
    // as on the UI although that listener has hidden the panel, so this answer is remembered from
    // the press, while isPointerOverUi looks at what is there now.
    EXPECT_EQ(w->seenInUpdate, 1);
    EXPECT_TRUE(w->pressOnUi);
    EXPECT_FALSE(w->pointerOverUi);  // the panel is gone by then
    clickAt(b.screenCenter());       // the same place, now over nothing: a tap for the game
    EXPECT_FALSE(w->pressOnUi);
}

TEST_F(ButtonTest, HiddenPanelsAndDisabledButtonsTakeNoClick) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. Each gets
        // all three objects and hides or disables the one its case is about.
        void (*hide)(SceneObject& panel, SceneObject& holder, Button& b);
    };
    const Case cases[] = {
        {"panel hidden", [](SceneObject& p, SceneObject&, Button&) { p.setActive(false); }},
        {"ancestor of the panel hidden", [](SceneObject&, SceneObject& h, Button&) { h.setActive(false); }},
        {"button object hidden",
         [](SceneObject&, SceneObject&, Button& b) { b.sceneObject().setActive(false); }},
        {"button component disabled", [](SceneObject&, SceneObject&, Button& b) { b.setEnabled(false); }},
        {"button not interactable", [](SceneObject&, SceneObject&, Button& b) { b.setInteractable(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own tree, so what one case hides or disables cannot carry over to
        // the next.
        SceneObject& holder = addPanel(canvas, "holder");
        SceneObject& p = addPanel(holder, "rulePanel");
        Button& b = addButton(p, "btn", {270, 300});
        int clicks = 0;
        b.onClick().addPersistentListener([&](Button&) { ++clicks; });
        // Taken before the hide, so that the click and the lookup go to the place where the button
        // could still be hit.
        Vector2 at = b.screenCenter();
        c.hide(p, holder, b);
        clickAt(at);
        EXPECT_EQ(clicks, 0);
        // Besides the pointer click, the lookup by position and the click from code must both
        // refuse the button.
        EXPECT_EQ(UiSystem::buttonAt(at), nullptr);
        EXPECT_FALSE(b.click());  // nor can code click it
        // The listener refers to the clicks variable of this pass of the loop. The tree is
        // destroyed and a frame runs before the next case puts another button in the same place.
        holder.destroy();
        frames(1);
    }
}

TEST_F(ButtonTest, OnlyTheTopmostButtonUnderThePointerIsClicked) {
    // Both buttons have the same default size and lie 30 units apart, so the left edge of this one
    // sticks out from under the other. The point at x = 180 is in that strip, while x = 300 is on
    // both.
    Button& below = addButton(panel, "below", {270, 480});
    Button& above = addButton(panel, "above", {300, 480});  // a later sibling: drawn on top
    int b = 0, a = 0;
    below.onClick().addListener([&] { ++b; });
    above.onClick().addListener([&] { ++a; });

    clickAt({300, 480});  // where both overlap
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    clickAt({180, 480});  // only the lower one is there
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    // Moving the lower button after the upper one in the hierarchy puts it on top.
    below.sceneObject().setParent(nullptr, false);
    // Coming back after a detach makes it the last sibling. The click at x = 300 went to the other
    // button before and now raises b from 1 to 2, while a stays at 1.
    below.sceneObject().setParent(&panel, false);
    clickAt({300, 480});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(ButtonTest, WhatLiesAboveAButtonDecidesWhetherThePressReachesIt) {
    Button& b = addButton(panel, "b", {270, 480});
    int clicks = 0;
    b.onClick().addListener([&] { ++clicks; });

    // A label above the button lets the press through (labels take no pointer).
    SceneObject* caption = panel.addChild("caption");
    caption->addComponent<RectTransform>()->place({0, 0}, {270, 480}, {300, 100});
    caption->addComponent<TextLabel>()->setText("PLAY");
    clickAt({270, 480});
    EXPECT_EQ(clicks, 1);

    // An image above it shields it, even a transparent one...
    SceneObject& shield = addImage(panel, "shield", {270, 480}, {400, 200}, Color(0, 0, 0, 0));
    clickAt({270, 480});
    EXPECT_EQ(clicks, 1);
    // The shield blocks the button, yet the place still counts as UI: isOverUi and raycast answer
    // for the graphic that is hit, whether or not a button belongs to it.
    EXPECT_TRUE(UiSystem::isOverUi({270, 480}));
    EXPECT_EQ(UiSystem::raycast({270, 480}), &shield);
    // ...unless it is told not to take the pointer.
    shield.getComponent<Image>()->setRaycastTarget(false);
    clickAt({270, 480});
    EXPECT_EQ(clicks, 2);

    // A graphic inside the button belongs to the button.
    SceneObject& icon = addImage(b.sceneObject(), "icon", {20, 20}, {30, 30});
    Vector2 iconCenter = screenRect(icon)->center();
    // The icon is the graphic under the pointer, so the lookup has to go up from it through its
    // parents to find the button.
    EXPECT_EQ(UiSystem::buttonAt(iconCenter), &b);
    clickAt(iconCenter);
    EXPECT_EQ(clicks, 3);
}

TEST_F(ButtonTest, CanvasWithTheHigherSortOrderIsOnTop) {
    SceneObject& front = makeCanvas("front", 5);
    SceneObject& back = makeCanvas("back", -1);  // made later, drawn first
    // All three buttons share one place, so the order of their canvases has to decide. The canvas
    // with order -1 was made last, so if the order of creation decided, k would count the click.
    Button& inFront = addButton(front, "f", {270, 480});
    Button& inBack = addButton(back, "b", {270, 480});
    Button& onFirst = addButton(panel, "p", {270, 480});
    int f = 0, k = 0, p = 0;
    inFront.onClick().addListener([&] { ++f; });
    inBack.onClick().addListener([&] { ++k; });
    onFirst.onClick().addListener([&] { ++p; });
    clickAt({270, 480});
    EXPECT_EQ(f, 1);
    EXPECT_EQ(k + p, 0);
    // With order 5 out of the way, the fixture's own canvas is next in line, although the other
    // remaining canvas was made after it.
    front.setActive(false);
    clickAt({270, 480});
    EXPECT_EQ(p, 1);  // sort order 0 beats -1
    EXPECT_EQ(k, 0);
}

TEST_F(ButtonTest, PressAndReleaseMustHappenOverTheSameButton) {
    Button& one = addButton(panel, "one", {270, 600});
    Button& two = addButton(panel, "two", {270, 300});
    int c1 = 0, c2 = 0;
    one.onClick().addListener([&] { ++c1; });
    two.onClick().addListener([&] { ++c2; });

    // Down on one, up on the other: no click.
    Input::movePointer(one.screenCenter());
    Input::pressPointer();
    frames(1);
    // The button is held from the frame that sees the press. The click itself waits for the
    // release, so no count has changed yet.
    EXPECT_EQ(ui->pressedButton(), &one);
    Input::movePointer(two.screenCenter());
    Input::releasePointer();
    frames(1);
    EXPECT_EQ(c1 + c2, 0);
    // The release ends the hold even when it comes over another button, so the next press starts
    // afresh.
    EXPECT_EQ(ui->pressedButton(), nullptr);

    // Down, away, back, up: a click, on the release.
    Input::movePointer(one.screenCenter());
    Input::pressPointer();
    frames(1);
    EXPECT_EQ(c1, 0);
    Input::movePointer({5, 5});
    // This frame makes the UI see the pointer away from the button. Without it the move away and
    // the move back would fall into one frame and the case would not be tested.
    frames(1);
    Input::movePointer(one.screenCenter());
    frames(1);
    Input::releasePointer();
    frames(1);
    EXPECT_EQ(c1, 1);

    // Down on nothing, up on a button: no click.
    Input::movePointer({5, 5});
    Input::pressPointer();
    frames(1);
    // The press came down on an empty place. The button under the release gets no click, because a
    // click needs the press as well.
    EXPECT_FALSE(UiSystem::pressWasOnUi());
    Input::movePointer(two.screenCenter());
    Input::releasePointer();
    frames(1);
    EXPECT_EQ(c2, 0);

    // A panel hidden while the button is held down: the release clicks nothing.
    Input::pressPointer();
    // The pointer still rests on the second button from the step before, so this press lands there
    // without another move.
    frames(1);
    EXPECT_TRUE(UiSystem::pressWasOnUi());
    // The pointer does not move, so the press and the release share one place. What prevents the
    // click is that the button is no longer there to be hit.
    two.sceneObject().setActive(false);
    Input::releasePointer();
    frames(1);
    EXPECT_EQ(c2, 0);
}

TEST_F(ButtonTest, ReleaseAndNewPressInOneFrameClicksOnceAndHoldsTheNewPress) {
    Button& b = addButton(panel, "b", {270, 480});
    int clicks = 0;
    b.onClick().addListener([&] { ++clicks; });
    Input::movePointer(b.screenCenter());
    Input::pressPointer();
    frames(1);
    Input::releasePointer();
    // Both events reach the same frame, and the pointer is down before and after it. The release
    // must complete the first press, giving click 1, and the new press must then be held until its
    // own release gives click 2. Comparing just the state at the start and end of the frame would
    // miss the first click.
    Input::pressPointer();
    frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ui->pressedButton(), &b);
    Input::releasePointer();
    frames(1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, ListenerThatHidesItsPanelAndShowsAnotherFiresOnce) {
    SceneObject& other = addPanel(canvas, "ballPanel");
    other.setActive(false);
    Button& here = addButton(panel, "play", {270, 480});
    Button& there = addButton(other, "ball0", {270, 480});  // same place, on the hidden panel
    int h = 0, t = 0;
    // While the click is being handled, this listener puts the other button under the pointer. The
    // running click must not be passed on to it, so t has to stay 0 until there is a new press and
    // release.
    here.onClick().addListener([&] {
        ++h;
        panel.setActive(false);
        other.setActive(true);
    });
    there.onClick().addListener([&] { ++t; });
    clickAt({270, 480});
    // Two more frames give a late or repeated click the chance to show up in the counts.
    frames(2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(t, 0);
    clickAt({270, 480});
    EXPECT_EQ(t, 1);
}

TEST_F(ButtonTest, FailingListenerIsLoggedAndTheOthersStillRun) {
    Button& b = addButton(panel, "b", {270, 480});
    int after = 0;
    // Throws before the run-time listeners have had their turn, so a single failure must not end
    // the round of calls.
    b.onClick().addPersistentListener([](Button&) { throw std::runtime_error("listener broke"); });
    b.onClick().addListener([&] {
        ++after;
        b.sceneObject().destroy();  // a listener may even destroy its button
    });
    b.onClick().addListener([&] { ++after; });
    clickAt(b.screenCenter());
    // One count comes from each run-time listener. The second runs although an earlier listener
    // threw and the one before it destroyed the button, so the list of calls has to outlive the
    // destroy request.
    EXPECT_EQ(after, 2);
    EXPECT_EQ(logSink->count(LogLevel::Exception, "listener broke", false), 1);
    frames(1);  // the destroyed button is freed without trouble
    EXPECT_EQ(SceneObject::find("b"), nullptr);
}

TEST_F(ButtonTest, PersistentListenersTravelWithACopyAndReachTheCopysTarget) {
    // A template: a controller object and a button wired to it, as a scene builder makes them.
    Ref<SceneObject> tpl = SceneObject::createTemplate("Row");
    tpl->addComponent<RectTransform>()->stretch();
    auto* tplCounter = tpl->addComponent<Counter>();
    SceneObject* btnObj = tpl->addChild("btn");
    btnObj->addComponent<RectTransform>()->place({0, 0}, {270, 480}, {200, 80});
    btnObj->addComponent<Image>();
    auto* tplButton = btnObj->addComponent<Button>();
    // Wired as a target component with a member function, not as a lambda. That lets a copy find
    // the matching Counter in its own tree, where a captured reference would go on pointing at the
    // template's.
    tplButton->onClick().addPersistentListener(*tplCounter, &Counter::hit);
    Button* sender = nullptr;
    // A copied lambda keeps its captures, so the copies all write to the same sender variable. The
    // argument is what tells them apart, since it is the button that was clicked.
    tplButton->onClick().addPersistentListener([&](Button& b) { sender = &b; });
    int runtime = 0;
    tplButton->onClick().addListener([&] { ++runtime; });  // not part of the scene: not copied

    Ref<SceneObject> first = instantiate(*tpl, {}, Quaternion::identity(), &panel);
    Ref<SceneObject> second = instantiate(*tpl, {}, Quaternion::identity(), &panel);
    // The copies fill the same panel, so their buttons would coincide and the later one would take
    // the click. Moved down by 200, this one spans y 240 to 320 while the first stays at 440 to
    // 520.
    second->getComponent<RectTransform>()->setAnchoredPosition({0, -200});  // below the first
    Button* firstButton = first->findChild("btn")->getComponent<Button>();
    // Both persistent listeners came along with the copy, and the run-time one did not.
    EXPECT_EQ(firstButton->onClick().persistentListenerCount(), 2);
    EXPECT_EQ(firstButton->onClick().listenerCount(), 0);

    clickAt(firstButton->screenCenter());
    // The click on the first copy reaches the first copy's counter alone; the sibling and the
    // template stay at 0.
    EXPECT_EQ(first->getComponent<Counter>()->hits, 1);
    EXPECT_EQ(second->getComponent<Counter>()->hits, 0);
    EXPECT_EQ(tplCounter->hits, 0);
    EXPECT_EQ(sender, firstButton);
    EXPECT_EQ(runtime, 0);

    // A target outside the copied tree stays the same object; once destroyed it is skipped with a warning.
    Ref<SceneObject> outside = SceneObject::create("outside");
    auto* outsideCounter = outside->addComponent<Counter>();
    Button* secondButton = second->findChild("btn")->getComponent<Button>();
    // Wired on the second copy, which is then copied in turn. The third button therefore has one
    // target inside its own tree and one outside it, and the click below has to reach both.
    secondButton->onClick().addPersistentListener(*outsideCounter, &Counter::hit);
    Ref<SceneObject> third = instantiate(*second, {}, Quaternion::identity(), &panel);
    third->getComponent<RectTransform>()->setAnchoredPosition({0, -400});
    Button* thirdButton = third->findChild("btn")->getComponent<Button>();
    clickAt(thirdButton->screenCenter());
    EXPECT_EQ(outsideCounter->hits, 1);
    EXPECT_EQ(third->getComponent<Counter>()->hits, 1);
    outside->destroy();
    // A frame passes so that the destroy has taken full effect before the listener looks for its
    // target.
    frames(1);
    clickAt(thirdButton->screenCenter());
    // The counter in the copy's own tree still gets its second hit, so a lost target costs its own
    // call and not the others. The single warning comes from this click.
    EXPECT_EQ(third->getComponent<Counter>()->hits, 2);
    EXPECT_EQ(logSink->count(LogLevel::Warning, "no longer exists", false), 1);
}

TEST_F(ButtonTest, LooksTintTheTargetImageWithoutChangingItsColour) {
    Button& b = addButton(panel, "b", {270, 480});
    // Each look uses another colour channel, so the drawn colour shows which look is in force. It
    // multiplies the image's colour channel by channel: grey 0.5 times red {1, 0, 0, 1} gives
    // {0.5, 0, 0, 1}, and the disabled look gives {0, 0, 0.5, 0.5}.
    ButtonColors looks;
    looks.normal = {1, 1, 1, 1};
    looks.highlighted = {1, 0, 0, 1};
    looks.pressed = {0, 1, 0, 1};
    looks.disabled = {0, 0, 1, 0.5f};
    b.setColors(looks);
    auto* image = b.sceneObject().getComponent<Image>();
    image->setColor({0.5f, 0.5f, 0.5f, 1});
    // Asks for the draw list afresh on each call and takes the last quad. The check for an empty
    // list is needed because back() on an empty container is undefined.
    auto drawnColor = [&] {
        auto quads = UiSystem::drawList();
        return quads.empty() ? Color::clear() : quads.back().color;
    };

    frames(1);
    EXPECT_EQ(b.state(), ButtonState::Normal);
    EXPECT_EQ(drawnColor(), Color(0.5f, 0.5f, 0.5f, 1));
    Input::movePointer(b.screenCenter());
    frames(1);
    EXPECT_EQ(b.state(), ButtonState::Highlighted);
    EXPECT_EQ(drawnColor(), Color(0.5f, 0, 0, 1));
    Input::pressPointer();
    frames(1);
    EXPECT_EQ(b.state(), ButtonState::Pressed);
    EXPECT_EQ(drawnColor(), Color(0, 0.5f, 0, 1));
    Input::movePointer({5, 5});  // held, but off the button
    frames(1);
    // The pointer is still down here, but the pressed look depends on being over the button as
    // well.
    EXPECT_EQ(b.state(), ButtonState::Normal);
    Input::releasePointer();
    b.setInteractable(false);
    frames(1);
    EXPECT_EQ(b.state(), ButtonState::Disabled);
    EXPECT_EQ(drawnColor(), Color(0, 0, 0.5f, 0.5f));
    // After all the changes of state the image still has the colour it was given. The tint is
    // applied when drawing, so it cannot build up from one state to the next.
    EXPECT_EQ(image->color(), Color(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(ButtonTest, ScreenPlaceAndPointerQueriesForTheAutoplay) {
    Button& b = addButton(panel, "btnPlay", {100, 200}, {200, 80}, "PLAY");
    std::optional<Rect> r = b.screenRect();
    // Ends the test here if there is no rectangle, because the next check dereferences it. The
    // label is checked before use for the same reason.
    ASSERT_TRUE(r);
    // The button is centred on its position: 100 minus and plus 100 across, 200 minus and plus 40
    // up.
    EXPECT_EQ(*r, Rect({0, 160}, {200, 240}));
    EXPECT_EQ(b.screenCenter(), Vector2(100, 200));
    ASSERT_NE(b.label(), nullptr);
    EXPECT_EQ(b.label()->text(), "PLAY");
    EXPECT_EQ(b.label()->sceneObject().name(), "scoreText");

    Input::movePointer({100, 200});
    frames(1);
    EXPECT_TRUE(UiSystem::isPointerOverUi());
    EXPECT_EQ(ui->hoveredButton(), &b);
    Input::movePointer({400, 800});
    frames(1);
    EXPECT_FALSE(UiSystem::isPointerOverUi());

    // Not under a canvas: no place on the screen.
    Ref<SceneObject> loose = SceneObject::create("loose");
    auto* lb = loose->addComponent<Button>();
    // Without a canvas, screenRect can answer with an empty optional. screenCenter returns a plain
    // point and has no such value, so it throws.
    EXPECT_FALSE(lb->screenRect());
    EXPECT_THROW(lb->screenCenter(), std::logic_error);
}

// Uses an engine of its own instead of the fixture, because the fixture already has a UI system
// and this test starts without one.
TEST(UiSystemInstall, OneAtATimeAndNothingClicksWithoutOne) {
    Engine engine;
    Input::install(engine);
    Application::setScreen(540, 960, 160);
    Ref<SceneObject> canvas = SceneObject::create("Canvas");
    canvas->addComponent<Canvas>();
    SceneObject* o = canvas->addChild("b");
    // Anchored to the middle of the canvas, so on this 540 by 960 screen the button is centred on
    // {270, 480}, the point of the clicks below.
    o->addComponent<RectTransform>()->place({0.5f, 0.5f}, {}, {100, 100});
    o->addComponent<Image>();
    auto* b = o->addComponent<Button>();
    int clicks = 0;
    b->onClick().addListener([&] { ++clicks; });

    // No UI system handles this click. It must not be kept for later either: the count after the
    // next click is 1, not 2.
    Input::click({270, 480});
    engine.step(1.0 / 60);
    EXPECT_EQ(clicks, 0);

    {
        // The returned handle keeps the system installed, so the braces set how long it lives.
        auto ui = UiSystem::install(engine);
        // The refused second install must leave the first one working, as the click after it
        // shows.
        EXPECT_THROW(UiSystem::install(engine), std::logic_error);
        Input::click({270, 480});
        engine.step(1.0 / 60);
        EXPECT_EQ(clicks, 1);
    }
    // Leaving the block destroyed the handle, and that uninstalled the system. The button and its
    // listener still exist, but a click no longer reaches them.
    EXPECT_EQ(UiSystem::current(), nullptr);
    Input::click({270, 480});
    engine.step(1.0 / 60);
    EXPECT_EQ(clicks, 1);
}
