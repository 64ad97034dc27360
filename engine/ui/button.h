#pragma once
// Button: a clickable UI object. Its looks tint a target graphic (the Image on its object unless set) by
// state: normal, highlighted (pointer over it), pressed, disabled. A click (pointer down and up over the same
// button, see ui_system.h) runs its onClick listeners.
//
// Two kinds of listeners: those wired in the scene (persistent: they stay, and a copy of the button made by
// instantiate has them too) and those added at run time (removeAllListeners() removes them; a copy has none).
// A persistent listener either receives the clicked button (in a copied tree: the copy) or names a target
// object whose operation it calls; a target inside a copied tree is the copy's counterpart.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Button;
class Graphic;
class TextLabel;

class ClickEvent {
  public:
    using ListenerId = uint64_t;

    ClickEvent() = default;
    // A copy carries the persistent listeners only.
    ClickEvent(const ClickEvent& other);
    ClickEvent& operator=(const ClickEvent& other);

    // Run-time listeners.
    ListenerId addListener(std::function<void()> fn);
    bool removeListener(ListenerId id);
    // Removes the listeners added at run time; the persistent ones stay.
    void removeAllListeners();
    int listenerCount() const { return static_cast<int>(runtime_.size()); }

    // Persistent listeners.
    void addPersistentListener(std::function<void(Button&)> fn);
    template <class T>
    void addPersistentListener(T& target, void (T::*method)()) {
        addTargeted(Ref<Object>(static_cast<Object&>(target)), [method](Button&, Object& t) {
            if (auto* typed = dynamic_cast<T*>(&t)) (typed->*method)();
        });
    }
    template <class T>
    void addPersistentListener(T& target, std::function<void(T&)> fn) {
        addTargeted(Ref<Object>(static_cast<Object&>(target)), [fn = std::move(fn)](Button&, Object& t) {
            if (auto* typed = dynamic_cast<T*>(&t)) fn(*typed);
        });
    }
    void removeAllPersistentListeners() { persistent_.clear(); }
    int persistentListenerCount() const { return static_cast<int>(persistent_.size()); }

    // Runs the persistent listeners, then the run-time ones, each in the order added. Listeners added or
    // removed meanwhile take effect at the next click. A listener that throws is logged; the rest still run.
    // A persistent listener whose target has been destroyed is skipped with a warning.
    void invoke(Button& sender);

    void remapReferences(const ObjectMap& map);

  private:
    struct Persistent {
        bool targeted = false;
        Ref<Object> target;
        std::function<void(Button&, Object&)> call;
        std::function<void(Button&)> plain;
    };
    struct Runtime {
        ListenerId id;
        std::function<void()> fn;
    };
    void addTargeted(Ref<Object> target, std::function<void(Button&, Object&)> call);

    std::vector<Persistent> persistent_;
    std::vector<Runtime> runtime_;
    ListenerId nextId_ = 1;
};

enum class ButtonState { Normal, Highlighted, Pressed, Disabled };

struct ButtonColors {
    Color normal{1, 1, 1, 1};
    Color highlighted{0.96f, 0.96f, 0.96f, 1};
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    const Color& forState(ButtonState s) const;
};

class Button final : public Component {
    ENGINE_COMPONENT(Button)
  public:
    Button() = default;

    ClickEvent& onClick() { return onClick_; }
    const ClickEvent& onClick() const { return onClick_; }

    bool interactable() const { return interactable_; }
    void setInteractable(bool i) { interactable_ = i; }
    // Active in the hierarchy, enabled and interactable: a click would reach it.
    bool isClickable() const { return isActiveAndEnabled() && interactable_; }

    // The graphic the looks tint; the first graphic on the button's own object unless set.
    Graphic* targetGraphic() const;
    void setTargetGraphic(Graphic* g) { target_ = Ref<Graphic>(g); }
    const ButtonColors& colors() const { return colors_; }
    void setColors(const ButtonColors& c) { colors_ = c; }
    ButtonState state() const { return state_; }
    // Sets the state and tints the target graphic (the UI system does this every frame).
    void applyState(ButtonState s);

    // The first text label at or below the button's object (its caption), or nullptr.
    TextLabel* label() const;

    // Where the button is on the screen (pixels, origin bottom-left); empty when it is under no canvas.
    std::optional<Rect> screenRect() const;
    // The centre of screenRect(); throws std::logic_error when the button is under no canvas.
    Vector2 screenCenter() const;

    // Runs the click listeners as a click would, if the button is clickable; returns whether it was.
    bool click();

    void remapReferences(const ObjectMap& map) override;

  private:
    ClickEvent onClick_;
    bool interactable_ = true;
    Ref<Graphic> target_;
    ButtonColors colors_;
    ButtonState state_ = ButtonState::Normal;
};

}  // namespace engine
