#pragma once
// SceneObject: name, tag, layer, active flag, transform, ordered children and components.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;

inline constexpr const char* kUntagged = "Untagged";

// The ordered children of an object, or the roots of a scene. Taking an object out leaves a hole that is
// closed the next time the list is read in order (or once holes make up half of it), so freeing an object
// costs the same however many siblings it has; a frame that frees many closes the holes in one pass.
class ObjectList {
  public:
    using Items = std::vector<std::unique_ptr<SceneObject>>;
    const Items& items() const {
        compact();
        return items_;
    }
    size_t size() const { return items_.size() - holes_; }
    SceneObject* at(size_t i) const;
    size_t indexOf(const SceneObject& o) const;
    void add(std::unique_ptr<SceneObject> o);
    // Takes the object out in constant time; empty when it is not in this list.
    std::unique_ptr<SceneObject> take(SceneObject& o);

  private:
    void compact() const;
    mutable Items items_;
    mutable size_t holes_ = 0;
};

class SceneObject final : public Object {
  public:
    // A new object at the root of the active scene.
    static Ref<SceneObject> create(std::string name = "SceneObject");
    // A new template: kept outside every scene, never updated or drawn, only copied by instantiate().
    static Ref<SceneObject> createTemplate(std::string name);

    ~SceneObject() override;
    // Renaming keeps the engine's index of names up to date.
    void setName(std::string name) override;

    Transform& transform() const { return *transform_; }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    bool isTemplate() const { return template_; }
    Scene* scene() const { return scene_; }

    SceneObject* parent() const { return parent_; }
    size_t childCount() const { return children_.size(); }
    SceneObject* child(size_t i) const { return children_.at(i); }
    // The direct child with this name, or a path of names separated by '/'.
    SceneObject* findChild(std::string_view nameOrPath) const;
    // A new child of the same kind (template or live) as this object.
    SceneObject* addChild(std::string name);
    void setParent(SceneObject* parent, bool worldPositionStays = true);
    int siblingIndex() const;

    template <class T, class... Args>
    T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (c->alive())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Calls fn on each enabled behaviour of this object while the object is active, each call guarded (what
    // one throws is logged and the others still run). The object is asked each time: a behaviour's cached
    // activity may lag while an earlier call deactivates the object.
    template <class Fn>
    void forEachActiveBehaviour(Fn&& fn) {
        for (Behaviour* b : getComponents<Behaviour>()) {
            if (!alive() || !activeInHierarchy()) return;
            if (b->alive() && b->enabled()) log::guarded(b, [&] { fn(*b); });
        }
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_ || template_)
            if (auto* t = getComponent<T>()) return t;
        for (auto& ch : children_.items())
            if (ch->alive())
                if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Marks this object, its components and its children dead; they are freed at the end of the frame.
    void destroy() override;
    bool alive() const { return !isDestroyed(); }

    // Visits this object and every descendant, depth first, parents before children.
    void visit(const std::function<void(SceneObject&)>& fn);

    // Lookup among the objects of the loaded scenes.
    static SceneObject* find(std::string_view name);  // active objects only
    static SceneObject* findWithTag(std::string_view tag);
    static std::vector<SceneObject*> findAllWithTag(std::string_view tag);

  private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    friend class Component;
    SceneObject(std::string name, bool isTemplate);
    void attach(std::unique_ptr<Component> c);
    void refreshActivity(bool parentActive);  // recomputes activeInHierarchy_ for the subtree
    void markDeadRecursive();
    std::unique_ptr<SceneObject> detachFromContainer();
    void setSceneRecursive(Scene* scene);
    std::unique_ptr<SceneObject> cloneTree(ObjectMap& map) const;
    static void destroyAllTemplates();

    void indexName();
    void unindexName();

    std::string tag_ = kUntagged;
    size_t nameSlot_ = static_cast<size_t>(-1);  // place in the engine's name index; -1: not indexed
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool template_ = false;
    size_t slot_ = 0;  // place in the ObjectList that holds it
    Scene* scene_ = nullptr;
    SceneObject* parent_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    ObjectList children_;
    friend class ObjectList;
    friend void dontDestroyOnLoad(SceneObject&);

    friend Ref<SceneObject> instantiate(const SceneObject&, Vector3, Quaternion, SceneObject*);
};

// Copies a template (or any object) with its components and children into the active scene.
// awake runs during the copy, start before the copy's first frame.
Ref<SceneObject> instantiate(const SceneObject& original, Vector3 position, Quaternion rotation,
                             SceneObject* parent = nullptr);
Ref<SceneObject> instantiate(const SceneObject& original);

// Destroys an object at the end of this frame, or after a delay of game time.
void destroy(Object* object, float delaySeconds = 0);
// Marks a root object (or the root above it) to survive scene loads.
void dontDestroyOnLoad(SceneObject& object);

// Visits every object of the loaded scenes, roots in scene order, depth first.
void forEachSceneObject(const std::function<void(SceneObject&)>& fn);
// The first active and enabled component of a type among the loaded scenes.
template <class T>
T* findObjectOfType() {
    T* found = nullptr;
    forEachSceneObject([&](SceneObject& o) {
        if (found || !o.activeInHierarchy()) return;
        for (auto& c : o.components())
            if (c->isActiveAndEnabled())
                if (auto* t = dynamic_cast<T*>(c.get())) {
                    found = t;
                    return;
                }
    });
    return found;
}

}  // namespace engine
