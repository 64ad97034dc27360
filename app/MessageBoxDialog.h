#pragma once
// The desktop's dialog behind the framework's message-box hooks: a box over the game, on a canvas above
// every other, with the title and the message split at the first "|". A plain box has an OK button; the
// yes/no form has YES and NO and reports the answer ("yes" or "no") with its tag through ToolUtils'
// callback slot. Escape closes the box (as NO for the yes/no form), and the game behind does not see that
// press. Boxes asked for while one is open wait their turn.
#include <deque>
#include <string>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "util/ToolUtils.h"

namespace engine {
class SceneObject;
class TextLabel;
class Button;
}  // namespace engine

class MessageBoxDialog final : public engine::Behaviour {
    ENGINE_COMPONENT(MessageBoxDialog)
  public:
    static constexpr const char* OBJECT_NAME = "MessageBoxDialog";
    static constexpr const char* YES = "yes";
    static constexpr const char* NO = "no";

    // Makes the dialog (it survives scene loads) and attaches it to ToolUtils' message-box hooks; the one
    // already made when there is one.
    static MessageBoxDialog* install();
    static MessageBoxDialog* instance();

    void show(const std::string& titleAndMessage);
    void showYesNo(const std::string& titleAndMessage, int callbackTag, OnActionCallbackDelegate callback);

    bool isOpen() const { return !queue_.empty(); }
    int pending() const { return static_cast<int>(queue_.size()); }
    const std::string& title() const;
    const std::string& message() const;
    bool isYesNo() const { return isOpen() && queue_.front().yesNo; }
    // What the buttons do: OK and YES answer true, NO and Escape false.
    void answer(bool yes);

    engine::Button* okButton() const { return ok_.get(); }
    engine::Button* yesButton() const { return yes_.get(); }
    engine::Button* noButton() const { return no_.get(); }

    void awake() override;
    void onDestroy() override;

  private:
    struct Box {
        std::string title, message;
        bool yesNo = false;
        int tag = 0;
        OnActionCallbackDelegate callback;
    };
    static Box split(const std::string& titleAndMessage);
    void present();  // shows the front of the queue, or hides the box when it is empty

    std::deque<Box> queue_;
    engine::Ref<engine::SceneObject> panel_;
    engine::Ref<engine::TextLabel> title_, message_;
    engine::Ref<engine::Button> ok_, yes_, no_;
    engine::Engine::SystemId escapeSystem_ = 0;
};
