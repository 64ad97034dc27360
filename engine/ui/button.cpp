/*
 * Implements the button and its click event. click() checks that the button can be clicked and
 * hands it to ClickEvent::invoke(), which runs copies of both listener lists and logs what they
 * throw. applyState() picks the colour for a state and tints the target graphic. When a tree is
 * copied, remapReferences() redirects the graphic and the listeners' targets through the object
 * map.
 */
#include "engine/ui/button.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_label.h"

namespace engine {

ClickEvent::ClickEvent(const ClickEvent& other) : persistent_(other.persistent_) {}

// The assigned-to event loses its own run-time listeners; the self-check keeps an assignment to
// itself from doing so. nextId_ is kept, so ids handed out earlier are not reused.
ClickEvent& ClickEvent::operator=(const ClickEvent& other) {
    if (this != &other) {
        persistent_ = other.persistent_;
        runtime_.clear();
    }
    return *this;
}

ClickEvent::ListenerId ClickEvent::addListener(std::function<void()> fn) {
    if (!fn) throw std::invalid_argument("a click listener must be callable");
    // Ids start at 1 and only grow, so a removed listener's id never comes to name a later one.
    ListenerId id = nextId_++;
    runtime_.push_back({id, std::move(fn)});
    return id;
}

bool ClickEvent::removeListener(ListenerId id) {
    return std::erase_if(runtime_, [id](const Runtime& r) { return r.id == id; }) > 0;
}

void ClickEvent::removeAllListeners() {
    runtime_.clear();
}

void ClickEvent::addPersistentListener(std::function<void(Button&)> fn) {
    if (!fn) throw std::invalid_argument("a click listener must be callable");
    Persistent p;
    p.plain = std::move(fn);
    persistent_.push_back(std::move(p));
}

void ClickEvent::addTargeted(Ref<Object> target, std::function<void(Button&, Object&)> call) {
    // Checked only when wired; a target destroyed later is handled in invoke().
    if (!target) throw std::invalid_argument("a click listener's target must exist");
    Persistent p;
    p.targeted = true;
    p.target = std::move(target);
    p.call = std::move(call);
    persistent_.push_back(std::move(p));
}

// Plain listeners hold no target: they receive the sender, which in a copy is already the copied
// button.
void ClickEvent::remapReferences(const ObjectMap& map) {
    for (auto& p : persistent_)
        if (p.targeted) p.target.remap(map);
}

void ClickEvent::invoke(Button& sender) {
    // Copies: a listener may add or remove listeners, or destroy the button, while the others wait.
    const std::vector<Persistent> persistent = persistent_;
    std::vector<std::function<void()>> runtime;
    runtime.reserve(runtime_.size());
    for (auto& r : runtime_) runtime.push_back(r.fn);

    // Catches per listener, so one that throws does not keep the next from running.
    auto guarded = [&](auto&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            log::exception(e, &sender);
        } catch (...) {
            log::write(LogLevel::Exception, "unknown exception in a click listener", &sender);
        }
    };
    for (const Persistent& p : persistent) {
        if (!p.targeted) {
            guarded([&] { p.plain(sender); });
        } else if (Object* t = p.target.get()) {
            guarded([&] { p.call(sender, *t); });
        } else {
            log::warning("a click listener of " + sender.name() + " calls an object that no longer exists",
                         &sender);
        }
    }
    for (auto& fn : runtime) guarded(fn);
}

const Color& ButtonColors::forState(ButtonState s) const {
    switch (s) {
        case ButtonState::Highlighted:
            return highlighted;
        case ButtonState::Pressed:
            return pressed;
        case ButtonState::Disabled:
            return disabled;
        case ButtonState::Normal:
            break;
    }
    // Serves Normal and any value outside the enumerators.
    return normal;
}

Graphic* Button::targetGraphic() const {
    // raw() tells whether a graphic was ever set. If it was but has been destroyed, the result is
    // null rather than the object's own graphic.
    if (target_.raw()) return target_.get();
    return owner() ? sceneObject().getComponent<Graphic>() : nullptr;
}

// The state is recorded even when there is no graphic to tint.
void Button::applyState(ButtonState s) {
    state_ = s;
    if (Graphic* g = targetGraphic()) g->setTint(colors_.forState(s));
}

TextLabel* Button::label() const {
    return owner() ? sceneObject().getComponentInChildren<TextLabel>(true) : nullptr;
}

std::optional<Rect> Button::screenRect() const {
    if (!owner()) return std::nullopt;
    // Qualified, since the member of the same name would hide the free function.
    return engine::screenRect(sceneObject());
}

Vector2 Button::screenCenter() const {
    auto r = screenRect();
    if (!r) throw std::logic_error("the button " + name() + " is under no canvas");
    return r->center();
}

bool Button::click() {
    if (!isClickable()) return false;
    onClick_.invoke(*this);
    return true;
}

void Button::remapReferences(const ObjectMap& map) {
    // Without this a copied button would go on tinting the original's graphic.
    target_.remap(map);
    onClick_.remapReferences(map);
}

}  // namespace engine
