#include "engine/ui/ui_system.h"

#include "engine/render/render_system.h"

#include <stdexcept>

#include "engine/core/scene_object.h"
#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// Visits the active objects of a canvas tree in draw order (parents before children, later siblings
// later), each with its resolved rectangle.
template <class Fn>
void walkTree(SceneObject& o, const ResolvedRect& r, Fn& fn) {
    fn(o, r);
    for (size_t i = 0; i < o.childCount(); ++i) {
        SceneObject* c = o.child(i);
        if (!c->alive() || !c->activeInHierarchy()) continue;
        walkTree(*c, resolveChild(*c, r), fn);
    }
}

template <class Fn>
void walkCanvases(Fn&& fn) {
    for (Canvas* c : Canvas::rootCanvases()) walkTree(c->sceneObject(), c->rootRect(), fn);
}

bool takesPointer(const SceneObject& o) {
    for (const auto& comp : o.components()) {
        if (!comp->isActiveAndEnabled()) continue;
        if (auto* g = dynamic_cast<const Graphic*>(comp.get()); g && g->raycastTarget()) return true;
        if (dynamic_cast<const Button*>(comp.get())) return true;
    }
    return false;
}

// The nearest enabled button at or above a target, if it can be clicked. A disabled button component is
// no button; a button that is not interactable keeps the press from reaching anything.
Button* owningButton(SceneObject* target) {
    for (SceneObject* o = target; o; o = o->parent()) {
        for (Button* b : o->getComponents<Button>())
            if (b->isActiveAndEnabled()) return b->interactable() ? b : nullptr;
        if (o->getComponent<Canvas>()) break;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<UiSystem> UiSystem::install(Engine& engine) {
    if (engine.module<UiSystem>()) throw std::logic_error("a UI system is installed already");
    return std::unique_ptr<UiSystem>(new UiSystem(engine));
}

UiSystem* UiSystem::current() {
    return Engine::runningModule<UiSystem>();
}

UiSystem::UiSystem(Engine& engine) : engine_(&engine) {
    pointerSystem_ = engine.addSystem(FramePhase::Ui, [this](float) { pointerStep(); });
    drawSystem_ = engine.addSystem(FramePhase::PreRender, [this](float) { submit(); });
    engine.attachModule(*this);
}

UiSystem::~UiSystem() {
    // The engine may have gone first.
    if (Engine::instance() == engine_) {
        engine_->detachModule(*this);
        engine_->removeSystem(pointerSystem_);
        engine_->removeSystem(drawSystem_);
    }
}

SceneObject* UiSystem::raycast(Vector2 p) {
    SceneObject* top = nullptr;
    walkCanvases([&](SceneObject& o, const ResolvedRect& r) {
        if (r.rect.contains(p) && takesPointer(o)) top = &o;  // later in draw order is on top
    });
    return top;
}

Button* UiSystem::buttonAt(Vector2 p) {
    SceneObject* top = raycast(p);
    return top ? owningButton(top) : nullptr;
}

bool UiSystem::isPointerOverUi() {
    return isOverUi(Input::mousePosition());
}

bool UiSystem::pressWasOnUi() {
    const UiSystem* ui = current();
    return ui && ui->pressOnUi_;
}

Button* UiSystem::pressedButton() const {
    return pressed_.get();
}
Button* UiSystem::hoveredButton() const {
    return hovered_.get();
}

void UiSystem::pointerStep() {
    const Vector2 p = Input::mousePosition();
    const bool down = Input::getMouseButtonDown(0), up = Input::getMouseButtonUp(0),
               held = Input::getMouseButton(0);
    SceneObject* top = raycast(p);
    Button* over = top ? owningButton(top) : nullptr;
    hovered_ = Ref<Button>(over);
    pressOnUi_ = false;

    auto press = [&] {
        pressed_ = Ref<Button>(over);
        pressOnUi_ = top != nullptr;
    };
    auto release = [&] {
        Button* was = pressed_.get();
        pressed_.reset();
        // The button must still be the one under the pointer, and still clickable.
        if (was && was == over && was->isClickable()) {
            ++clicks_;
            was->onClick().invoke(*was);
        }
    };
    if (down && up) {
        // Both edges in one frame: held now means it went up and then down again.
        if (held) {
            release();
            press();
        } else {
            press();
            release();
        }
    } else if (down) {
        press();
    } else if (up) {
        release();
    }
}

std::vector<OverlayQuad> UiSystem::walk(bool populate) {
    const UiSystem* ui = current();
    auto stateOf = [ui](const Button& b) {
        if (!b.interactable()) return ButtonState::Disabled;
        if (!ui) return ButtonState::Normal;
        const Button* pressed = ui->pressed_.get();
        const Button* hovered = ui->hovered_.get();
        if (pressed == &b && hovered == &b) return ButtonState::Pressed;
        if (hovered == &b && !pressed) return ButtonState::Highlighted;
        return ButtonState::Normal;
    };

    Font::beginFrameAll();
    std::vector<OverlayQuad> all;
    for (Canvas* c : Canvas::rootCanvases()) {
        DrawList list;
        list.sortOrder = c->sortOrder();
        auto draw = [&](SceneObject& o, const ResolvedRect& r) {
            // Looks first, so that a button's own image is drawn with this frame's tint.
            for (Button* b : o.getComponents<Button>())
                if (b->isActiveAndEnabled()) b->applyState(stateOf(*b));
            if (!populate) return;
            for (const auto& comp : o.components())
                if (auto* g = dynamic_cast<Graphic*>(comp.get()); g && g->isActiveAndEnabled())
                    g->populate(r, list);
        };
        // As walkTree, with the groups' alphas multiplied in on the way down.
        auto visit = [&](auto& self, SceneObject& o, const ResolvedRect& r) -> void {
            const float outer = list.alpha;
            list.alpha *= CanvasGroup::alphaOn(o);
            draw(o, r);
            for (size_t i = 0; i < o.childCount(); ++i) {
                SceneObject* child = o.child(i);
                if (child->alive() && child->activeInHierarchy()) self(self, *child, resolveChild(*child, r));
            }
            list.alpha = outer;
        };
        visit(visit, c->sceneObject(), c->rootRect());
        all.insert(all.end(), list.quads.begin(), list.quads.end());
    }
    return all;
}

std::vector<OverlayQuad> UiSystem::drawList() {
    return walk(true);
}

void UiSystem::submit() {
    // Without a renderer nothing would ever draw (and clear) the quads, and a device that draws no pixels
    // would throw them away: the buttons take their looks, but no quads are built.
    const RenderSystem* render = RenderSystem::current();
    if (!render || !render->drawsPixels()) {
        walk(false);
        return;
    }
    for (const OverlayQuad& q : drawList()) Overlay::submit(q);
}

}  // namespace engine
