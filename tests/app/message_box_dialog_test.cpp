// The desktop's message-box dialog behind ToolUtils' hooks, headless: the split at "|", OK, YES and NO, the
// answer with its tag through the callback slot, Escape, and boxes that wait their turn.
#include <gtest/gtest.h>

#include "app/MessageBoxDialog.h"
#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/render/render_fixture.h"
#include "util/ToolUtils.h"

using namespace engine;

namespace {

// Checks the message-box dialog from the ToolUtils call that opens it to the answer that comes
// back, without drawing anything. A request is either shown or queued behind the open box, and a
// button or Escape closes that box and lets the next one in. The dialog's state changes at once,
// while the objects on screen follow in the next frame, so tests step a frame before looking at
// them. A yes/no answer travels through the shared callback slot in ToolUtils, which is empty
// again afterwards.
class MessageBoxDialogTest : public render_testing::RenderTest {
  protected:
    void SetUp() override {
        installNull(540, 960);
        Input::install(*engine_);
        ui = UiSystem::install(*engine_);
        dialog = MessageBoxDialog::install();
        frames(1);
    }
    // Looks for the object in the scene and not at the dialog's own state, so it lags behind
    // isOpen() by up to a frame.
    bool shown() const { return SceneObject::find("Shade") != nullptr; }
    std::unique_ptr<UiSystem> ui;
    MessageBoxDialog* dialog = nullptr;
};

TEST_F(MessageBoxDialogTest, TitleAndMessageAreSplitAtTheFirstBar) {
    struct Case {
        std::string text, title, message;
    };
    // Only the first bar divides: "A|B|C" gives the title "A" and the message "B|C". Without a bar
    // the whole text is the message, and a bar at either end leaves that side empty.
    for (const Case& c : {Case{"Success!|Saved.", "Success!", "Saved."}, Case{"A|B|C", "A", "B|C"},
                          Case{"No title", "", "No title"}, Case{"|Only message", "", "Only message"},
                          Case{"Only title|", "Only title", ""}}) {
        ToolUtils::ShowMessageBox(c.text);
        ASSERT_TRUE(dialog->isOpen()) << c.text;
        EXPECT_EQ(dialog->title(), c.title) << c.text;
        EXPECT_EQ(dialog->message(), c.message) << c.text;
        EXPECT_FALSE(dialog->isYesNo());
        frames(1);
        EXPECT_TRUE(shown());
        EXPECT_TRUE(dialog->okButton()->sceneObject().activeInHierarchy());
        EXPECT_FALSE(dialog->yesButton()->sceneObject().activeInHierarchy());
        // Clicks the button directly, so no frame is needed before the box counts as closed.
        ASSERT_TRUE(dialog->okButton()->click());
        EXPECT_FALSE(dialog->isOpen());
        frames(1);
        EXPECT_FALSE(shown());
    }
    // The two-part form joins with "|".
    ToolUtils::ShowMessageBox("Title", "Message");
    EXPECT_EQ(dialog->title(), "Title");
    EXPECT_EQ(dialog->message(), "Message");
}

TEST_F(MessageBoxDialogTest, YesNoReportsTheAnswerWithItsTagThroughTheSlot) {
    std::vector<std::pair<int, std::string>> answers;
    auto record = [&](int tag, const std::string& value) { answers.emplace_back(tag, value); };
    struct Case {
        int tag;
        const char* how;
        std::string answer;
    };
    // The tag is handed back unchanged, a negative one included. Escape gives the same answer as
    // the NO button.
    for (const Case& c : {Case{7, "yes", "yes"}, Case{-3, "no", "no"}, Case{12, "escape", "no"}}) {
        answers.clear();
        ToolUtils::ShowMessageBoxYesNo("Quit?", "Leave the run?", c.tag, record);
        ASSERT_TRUE(dialog->isYesNo());
        EXPECT_TRUE(static_cast<bool>(ToolUtils::last_callback_delegate))
            << "the pending callback waits in the slot";
        frames(1);
        EXPECT_FALSE(dialog->okButton()->sceneObject().activeInHierarchy());
        if (std::string(c.how) == "yes") {
            ASSERT_TRUE(dialog->yesButton()->click());
        }
        if (std::string(c.how) == "no") {
            ASSERT_TRUE(dialog->noButton()->click());
        }
        if (std::string(c.how) == "escape") {
            Input::tapKey(Key::Escape);
            // A key is handled only when a frame runs, whereas the buttons above answer within the
            // call to click().
            frames(1);
            EXPECT_FALSE(Input::getKeyDown(Key::Escape)) << "the press is the dialog's";
        }
        // Exactly one answer may come for each box; the list was cleared at the start of the
        // round.
        ASSERT_EQ(answers.size(), 1u) << c.how;
        EXPECT_EQ(answers[0], std::make_pair(c.tag, c.answer)) << c.how;
        EXPECT_FALSE(dialog->isOpen());
        EXPECT_FALSE(static_cast<bool>(ToolUtils::last_callback_delegate));
    }
    // Escape closes a plain box too; without a box Escape is left to the game.
    ToolUtils::ShowMessageBox("Note|Closed by Escape");
    Input::tapKey(Key::Escape);
    frames(1);
    EXPECT_FALSE(dialog->isOpen());
    // No box is open now, so the same tap must stay readable after the frame. This also shows that
    // the earlier false came from the dialog and not from the frame ending.
    Input::tapKey(Key::Escape);
    frames(1);
    EXPECT_TRUE(Input::getKeyDown(Key::Escape));
}

TEST_F(MessageBoxDialogTest, BoxesWaitTheirTurnAndTheButtonTakesTheClick) {
    int answered = 0;
    ToolUtils::ShowMessageBox("First|one");
    ToolUtils::ShowMessageBoxYesNo("Second|two", 2, [&](int, const std::string&) { ++answered; });
    // The open box is counted too: one is showing and one is waiting.
    EXPECT_EQ(dialog->pending(), 2);
    EXPECT_EQ(dialog->title(), "First");
    // The first box needs a frame on screen before it can be hit by position; the second gets its
    // own below.
    frames(1);
    // A real click on the screen, through the UI system.
    Input::click(dialog->okButton()->screenCenter());
    frames(1);
    // Closing the first box opens the next without a further call.
    EXPECT_EQ(dialog->title(), "Second");
    frames(1);
    Input::click(dialog->yesButton()->screenCenter());
    frames(1);
    // Still a single answer: the click that closed the first box did not also reach the second.
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(dialog->isOpen());
    // It survives scene loads.
    engine_->registerScene("Other", [](Scene&) {});
    engine_->loadScene("Other");
    // Two frames cover the load and the first frame of the new scene. The same dialog object must
    // still be there and able to open a box.
    frames(2);
    EXPECT_EQ(MessageBoxDialog::instance(), dialog);
    ToolUtils::ShowMessageBox("Still|here");
    EXPECT_TRUE(dialog->isOpen());
}

}  // namespace
