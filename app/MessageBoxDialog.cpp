/*
 * Builds a modal message box in code and shows requests one at a time. awake() creates the hidden
 * panel and installs two presenters in ToolUtils, through which requests reach show or showYesNo.
 * Both append to queue_, whose front is the box on screen; present() draws that front, and
 * answer() removes it, draws the next and then calls the callback. Whoever changes the front must
 * call present() afterwards, or the panel shows the wrong box.
 */
#include "app/MessageBoxDialog.h"

#include "engine/core/scene_object.h"
#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_label.h"

using namespace engine;

namespace {

// The dialog's own look: a dark card with a light rim over a dimmed game.
const Color kShade{0, 0, 0, 0.6f};
const Color kRim{0.95f, 0.95f, 0.9f, 1};
const Color kCard{0.11f, 0.13f, 0.2f, 1};
const Color kTitle{1, 0.82f, 0.3f, 1};
const Color kText{0.92f, 0.94f, 1, 1};
const Color kButton{0.3f, 0.62f, 0.95f, 1};
const Color kButtonNo{0.55f, 0.58f, 0.66f, 1};
constexpr int kSortOrder = 1000;  // above every canvas of the game

// Set by awake and cleared by onDestroy. The presenters look the dialog up here at each call
// instead of capturing a pointer that could dangle.
Ref<MessageBoxDialog> g_instance;

SceneObject& element(SceneObject& parent, const std::string& name, Vector2 anchor, Vector2 position,
                     Vector2 size) {
    SceneObject* o = parent.addChild(name);
    o->addComponent<RectTransform>()->place(anchor, position, size);
    return *o;
}

TextLabel* label(SceneObject& parent, const std::string& name, Vector2 position, Vector2 size, float fontSize,
                 Color color, bool wrap) {
    TextLabel* t = element(parent, name, {0.5f, 0.5f}, position, size).addComponent<TextLabel>();
    t->setFontSize(fontSize);
    t->setColor(color);
    t->setAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
    t->setWordWrap(wrap);
    // Otherwise a caption would catch the pointer meant for the button beneath it.
    t->setRaycastTarget(false);
    return t;
}

Button* button(SceneObject& parent, const std::string& name, const std::string& caption, Vector2 position,
               Color color) {
    SceneObject& o = element(parent, name, {0.5f, 0.5f}, position, {150, 64});
    o.addComponent<Image>()->setColor(color);
    Button* b = o.addComponent<Button>();
    label(o, "Caption", {0, 0}, {150, 64}, 28, {1, 1, 1, 1}, false)->setText(caption);
    return b;
}

}  // namespace

MessageBoxDialog* MessageBoxDialog::install() {
    // Calling this again while a dialog lives returns that one, so there is no second panel.
    if (g_instance) return g_instance.get();
    Ref<SceneObject> root = SceneObject::create(OBJECT_NAME);
    dontDestroyOnLoad(*root);
    return root->addComponent<MessageBoxDialog>();
}

MessageBoxDialog* MessageBoxDialog::instance() {
    return g_instance.get();
}

void MessageBoxDialog::awake() {
    g_instance = Ref<MessageBoxDialog>(this);
    SceneObject& root = sceneObject();
    auto* canvas = root.addComponent<Canvas>();
    canvas->setReferenceResolution({540, 960});
    canvas->setSortOrder(kSortOrder);
    root.addComponent<RectTransform>()->stretch();

    SceneObject* shade = root.addChild("Shade");
    shade->addComponent<RectTransform>()->stretch();
    shade->addComponent<Image>()->setColor(kShade);  // catches the pointer: nothing behind is clicked
    panel_ = Ref<SceneObject>(shade);
    // Rim and card share a centre, so the rim shows (468 - 460) / 2 = 4 units on each side.
    SceneObject& rim = element(*shade, "Rim", {0.5f, 0.5f}, {0, 0}, {468, 328});
    rim.addComponent<Image>()->setColor(kRim);
    SceneObject& card = element(rim, "Card", {0.5f, 0.5f}, {0, 0}, {460, 320});
    card.addComponent<Image>()->setColor(kCard);
    title_ = Ref<TextLabel>(label(card, "Title", {0, 110}, {420, 56}, 36, kTitle, false));
    message_ = Ref<TextLabel>(label(card, "Message", {0, 20}, {420, 120}, 24, kText, true));
    // OK sits in the middle and overlaps the other two, which is why present() activates either OK
    // or the YES/NO pair. YES spans -165 to -15 and NO 15 to 165, a gap of 30.
    ok_ = Ref<Button>(button(card, "OkButton", "OK", {0, -105}, kButton));
    yes_ = Ref<Button>(button(card, "YesButton", "YES", {-90, -105}, kButton));
    no_ = Ref<Button>(button(card, "NoButton", "NO", {90, -105}, kButtonNo));
    ok_->onClick().addListener([this] { answer(true); });
    yes_->onClick().addListener([this] { answer(true); });
    no_->onClick().addListener([this] { answer(false); });
    shade->setActive(false);

    ToolUtils::s_messageBoxPresenter = [](const std::string& text) {
        if (MessageBoxDialog* d = instance()) d->show(text);
    };
    ToolUtils::s_messageBoxYesNoPresenter = [](const std::string& text, int tag,
                                               const OnActionCallbackDelegate& callback) {
        if (MessageBoxDialog* d = instance()) d->showYesNo(text, tag, callback);
    };
    // Escape is looked at in the UI step, before the behaviours' update, so it is taken before the game
    // reads it as its back key.
    escapeSystem_ = Engine::get().addSystem(FramePhase::Ui, [self = Ref<MessageBoxDialog>(this)](float) {
        // isOpen() is tested before the key is consumed, so Escape stays available to the game
        // while no box is up. On an open box it counts as NO, or simply closes an OK box.
        if (self && self->isOpen() && Input::consumeKeyDown(Key::Escape)) self->answer(false);
    });
}

void MessageBoxDialog::onDestroy() {
    // The system is registered with the engine, not with this component, so it has to be removed
    // explicitly.
    if (escapeSystem_) Engine::get().removeSystem(escapeSystem_);
    escapeSystem_ = 0;
    // Only the current dialog takes the hooks out; destroying another one must not disconnect it.
    if (g_instance.get() == this) {
        g_instance.reset();
        ToolUtils::s_messageBoxPresenter = nullptr;
        ToolUtils::s_messageBoxYesNoPresenter = nullptr;
    }
}

MessageBoxDialog::Box MessageBoxDialog::split(const std::string& text) {
    Box box;
    // Only the first bar separates: "Quit|Yes|No" gives the title "Quit" and the message "Yes|No",
    // and "|Hi" gives an empty title.
    const size_t bar = text.find('|');
    if (bar == std::string::npos) {
        box.message = text;  // no title given: the whole text is the message
    } else {
        box.title = text.substr(0, bar);
        box.message = text.substr(bar + 1);
    }
    return box;
}

void MessageBoxDialog::show(const std::string& titleAndMessage) {
    queue_.push_back(split(titleAndMessage));
    // A size of 1 means nothing was on screen before. Otherwise the open box stays, and answer()
    // brings this one up in its turn.
    if (queue_.size() == 1) present();
}

void MessageBoxDialog::showYesNo(const std::string& titleAndMessage, int callbackTag,
                                 OnActionCallbackDelegate callback) {
    Box box = split(titleAndMessage);
    box.yesNo = true;
    box.tag = callbackTag;
    box.callback = std::move(callback);
    queue_.push_back(std::move(box));
    if (queue_.size() == 1) present();
}

const std::string& MessageBoxDialog::title() const {
    // Gives the returned reference something to point to while no box is open. A reference into
    // queue_ is good only until that box is answered.
    static const std::string none;
    return isOpen() ? queue_.front().title : none;
}

const std::string& MessageBoxDialog::message() const {
    static const std::string none;
    return isOpen() ? queue_.front().message : none;
}

void MessageBoxDialog::present() {
    // Reached from answer() after the last box: the panel is hidden, and with it the shade that
    // blocks the game.
    if (queue_.empty()) {
        panel_->setActive(false);
        return;
    }
    const Box& box = queue_.front();
    title_->setText(box.title);
    message_->setText(box.message);
    ok_->sceneObject().setActive(!box.yesNo);
    yes_->sceneObject().setActive(box.yesNo);
    no_->sceneObject().setActive(box.yesNo);
    // The pending yes/no box's callback waits in the library's slot until it is answered.
    ToolUtils::last_callback_delegate = box.yesNo ? box.callback : nullptr;
    panel_->setActive(true);
}

void MessageBoxDialog::answer(bool yes) {
    // A click or key that arrives with no box waiting is ignored, as front() on an empty queue is
    // undefined.
    if (queue_.empty()) return;
    // Moved out before the pop, since the tag and the yes/no kind are still needed below.
    Box box = std::move(queue_.front());
    queue_.pop_front();
    OnActionCallbackDelegate call;
    // Must be taken before present(), which overwrites the slot with the next box's callback or
    // null. The exchange also empties it, so the callback cannot be taken twice.
    if (box.yesNo) call = std::exchange(ToolUtils::last_callback_delegate, nullptr);
    present();
    // After the box is gone: the callback may ask for the next one.
    if (call) call(box.tag, yes ? YES : NO);
}
