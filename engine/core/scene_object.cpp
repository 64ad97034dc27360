/*
 * Keeps the tree of scene objects: ownership, activity, lookup by name, copying and destruction.
 * An object in the tree is owned by one ObjectList (its parent's children, a scene's roots or the
 * loose templates), and moving it means taking the pointer out of one list and adding it to
 * another. Activity flows from parent to child through refreshActivity, which also informs the
 * components. Destroying a live object only marks its subtree dead and queues it with the engine,
 * so code that walks the tree meets dead objects and has to test alive().
 */
#include "engine/core/scene_object.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

SceneObject* ObjectList::at(size_t i) const {
    // Closes the holes first so that i counts objects, not slots; an index past the end throws.
    compact();
    return items_.at(i).get();
}

size_t ObjectList::indexOf(const SceneObject& o) const {
    compact();
    // The slot number means something only in the list that holds the object, so the pointer
    // stored there is compared too.
    return o.slot_ < items_.size() && items_[o.slot_].get() == &o ? o.slot_ : static_cast<size_t>(-1);
}

void ObjectList::add(std::unique_ptr<SceneObject> o) {
    // The slot counts holes as well, hence the raw vector size and not size().
    o->slot_ = items_.size();
    items_.push_back(std::move(o));
}

// Moves the pointer out and leaves a null in its slot, so the siblings keep their slots; only the
// last slot is popped outright. With 40 slots, 20 holes are left alone and the 21st triggers
// compact().
std::unique_ptr<SceneObject> ObjectList::take(SceneObject& o) {
    if (o.slot_ >= items_.size() || items_[o.slot_].get() != &o) return nullptr;
    std::unique_ptr<SceneObject> out = std::move(items_[o.slot_]);
    if (o.slot_ + 1 == items_.size())
        items_.pop_back();
    else
        ++holes_;
    // Unread, the holes are still closed once they make up half the list: constant time per object taken.
    if (holes_ > 16 && holes_ * 2 > items_.size()) compact();
    return out;
}

void ObjectList::compact() const {
    if (!holes_) return;
    // Keeps the order but shifts what follows a hole, so the slots are numbered anew. Reading
    // calls end up here too: a loop over items() can see the vector shift if its body takes an
    // object out and then reads the list again.
    std::erase(items_, nullptr);
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->slot_ = i;
    holes_ = 0;
}

SceneObject::SceneObject(std::string name, bool isTemplate) : Object(std::move(name)), template_(isTemplate) {
    // The transform must be the first component: cloneTree starts copying the others at index 1.
    auto t = std::make_unique<Transform>();
    transform_ = t.get();
    t->owner_ = this;
    t->awoken_ = true;  // the transform takes no part in the hooks
    // The name parameter has been moved from by now, so the stored name is read.
    t->setName(this->name());
    components_.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Children and components go with the object; their control blocks report them dead.
    markDead();
    // The base Object still holds the name here, and the name is the key needed to leave the
    // index.
    unindexName();
}

void SceneObject::indexName() {
    Engine* e = Engine::instance();
    // Templates stay out of the index, and an object already in it is not entered twice.
    if (!e || template_ || nameSlot_ != static_cast<size_t>(-1)) return;
    auto& list = e->names_[name()];
    nameSlot_ = list.size();
    list.push_back(this);
}

void SceneObject::unindexName() {
    Engine* e = Engine::instance();
    if (!e || nameSlot_ == static_cast<size_t>(-1)) return;
    auto it = e->names_.find(name());
    if (it != e->names_.end()) {
        auto& list = it->second;
        if (nameSlot_ < list.size() && list[nameSlot_] == this) {
            // The last entry fills the gap, so removal takes constant time: removing a from {a, b,
            // c} leaves {c, b}, and c's slot becomes 0. The order among objects of one name is
            // therefore not kept.
            list[nameSlot_] = list.back();
            list[nameSlot_]->nameSlot_ = nameSlot_;
            list.pop_back();
            if (list.empty()) e->names_.erase(it);
        }
    }
    nameSlot_ = static_cast<size_t>(-1);
}

void SceneObject::setName(std::string name) {
    if (name == this->name()) return;
    bool indexed = nameSlot_ != static_cast<size_t>(-1);
    // Must happen before the name changes, since the entry is found under the old one. It also
    // resets nameSlot_, which is why indexed was read first.
    unindexName();
    Object::setName(std::move(name));
    if (indexed) indexName();
}

Ref<SceneObject> SceneObject::create(std::string name) {
    Engine& e = Engine::get();
    Scene& scene = e.activeScene();
    std::unique_ptr<SceneObject> o(new SceneObject(std::move(name), false));
    SceneObject* raw = o.get();
    raw->scene_ = &scene;
    scene.roots_.add(std::move(o));
    raw->indexName();
    return Ref<SceneObject>(raw);
}

namespace {
// Templates live here until they are destroyed or the engine goes.
ObjectList& looseTemplates() {
    static ObjectList v;
    return v;
}
}  // namespace

void SceneObject::destroyAllTemplates() {
    // Assigning an empty list frees all the templates it held and resets the hole count.
    looseTemplates() = ObjectList();
}

Ref<SceneObject> SceneObject::createTemplate(std::string name) {
    std::unique_ptr<SceneObject> o(new SceneObject(std::move(name), true));
    SceneObject* raw = o.get();
    // The flag starts out true and no refresh runs here, so it is cleared by hand.
    raw->activeInHierarchy_ = false;
    looseTemplates().add(std::move(o));
    return Ref<SceneObject>(raw);
}

SceneObject* SceneObject::addChild(std::string name) {
    // The child takes over template_, so a tree does not mix templates and live objects; setParent
    // refuses to mix them as well.
    std::unique_ptr<SceneObject> o(new SceneObject(std::move(name), template_));
    SceneObject* raw = o.get();
    raw->parent_ = this;
    raw->scene_ = scene_;
    children_.add(std::move(o));
    raw->indexName();
    raw->refreshActivity(activeInHierarchy_);
    return raw;
}

void SceneObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    if (raw->name().empty()) raw->setName(name());
    components_.push_back(std::move(c));
    // The owner is set by this point, so the component can reach its object when its activity is
    // worked out.
    if (!template_) raw->updateActivity();
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // A root counts as having an active parent. Under an inactive parent the object's own flag
    // changes, but it stays inactive in the hierarchy.
    refreshActivity(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::refreshActivity(bool parentActive) {
    bool now = !template_ && alive() && activeSelf_ && parentActive;
    bool changed = now != activeInHierarchy_;
    activeInHierarchy_ = now;
    // An object that stays active still passes the call on. A fresh copy needs this: its flag
    // starts out true, so changed is false although its components have not been told yet.
    if (changed || now) {
        for (size_t i = 0; i < components_.size(); ++i) components_[i]->updateActivity();
    }
    // Indexed, with the size read each round, so children added during the walk do not invalidate
    // it.
    for (size_t i = 0; i < children_.size(); ++i) children_.at(i)->refreshActivity(now);
}

SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        // For "UI/Panel" the first round takes "UI" and the second "Panel". Among children of
        // equal name the first live one is followed, with no return to try another. An empty path
        // gives nullptr, and "UI/" gives the same as "UI".
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (auto& ch : cur->children_.items())
            if (ch->alive() && ch->name() == part) {
                next = ch.get();
                break;
            }
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<SceneObject*>(cur == this ? nullptr : cur);
}

int SceneObject::siblingIndex() const {
    // A template without a parent has no scene either, so it reports -1. Elsewhere the index also
    // counts dead siblings that are still in the list.
    if (!parent_ && !scene_) return -1;
    const ObjectList& list = parent_ ? parent_->children_ : scene_->roots_;
    return static_cast<int>(list.indexOf(*this));
}

// Only the list entry is removed; parent_ and scene_ keep their old values until the caller sets
// them.
std::unique_ptr<SceneObject> SceneObject::detachFromContainer() {
    ObjectList* list = nullptr;
    if (parent_)
        list = &parent_->children_;
    else if (scene_)
        list = &scene_->roots_;
    else if (template_)
        list = &looseTemplates();
    if (!list) return nullptr;
    return list->take(*this);
}

void SceneObject::setSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& ch : children_.items()) ch->setSceneRecursive(scene);
}

void SceneObject::setParent(SceneObject* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Walks up from the new parent: with a above b above c, a.setParent(c) visits c, b, then a,
    // and throws. Both checks come before any change, so a refused call leaves the tree as it was.
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) throw std::invalid_argument("an object cannot become a child of its own descendant");
    if (parent && parent->template_ != template_)
        throw std::invalid_argument("templates and scene objects cannot be parented to each other");
    // The world pose depends on the current parent, so it is read before the object is detached.
    Vector3 worldPos = transform_->position();
    Quaternion worldRot = transform_->rotation();
    Vector3 worldScale = transform_->lossyScale();
    std::unique_ptr<SceneObject> self = detachFromContainer();
    if (!self) throw std::logic_error("object is not held by a scene or parent");
    if (parent) {
        parent_ = parent;
        setSceneRecursive(parent->scene_);
        parent->children_.add(std::move(self));
    } else {
        parent_ = nullptr;
        if (template_) {
            looseTemplates().add(std::move(self));
        } else {
            // An object that becomes a root stays in its scene; the active scene is used only when
            // it has none.
            Scene* s = scene_ ? scene_ : &Engine::get().activeScene();
            setSceneRecursive(s);
            s->roots_.add(std::move(self));
        }
    }
    if (worldPositionStays) {
        Transform* pt = parent ? &parent->transform() : nullptr;
        transform_->localPosition_ = pt ? pt->worldToLocal().transformPoint(worldPos) : worldPos;
        transform_->localRotation_ = (pt ? pt->rotation().inverse() * worldRot : worldRot).normalized();
        // World scale 6 under a parent scale of 2 gives local scale 3. An axis where the parent's
        // scale is 0 takes the world value, which avoids dividing by zero.
        Vector3 ps = pt ? pt->lossyScale() : Vector3::one();
        transform_->localScale_ = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                                   ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                                   ps.z != 0 ? worldScale.z / ps.z : worldScale.z};
    }
    transform_->invalidate();
    refreshActivity(parent ? parent->activeInHierarchy_ : true);
}

void SceneObject::markDeadRecursive() {
    // A dead object had its subtree marked at the same time, so the walk can stop here.
    if (!alive()) return;
    markDead();
    for (auto& c : components_) {
        c->activeAndEnabled_ = false;
        c->markDead();
    }
    for (auto& ch : children_.items()) ch->markDeadRecursive();
}

void SceneObject::destroy() {
    if (!alive()) return;
    markDeadRecursive();
    if (template_) {
        // Templates are not part of any frame: free them at once unless a parent template holds them.
        if (!parent_) {
            // self is the owning pointer, so this object is freed when the block ends and no
            // member may be touched afterwards. A template inside a parent stays there, marked
            // dead, and cloneTree skips it.
            auto self = detachFromContainer();
            (void)self;
        }
        return;
    }
    if (Engine::instance()) Engine::get().queueDestroy(*this);
}

void SceneObject::visit(const std::function<void(SceneObject&)>& fn) {
    fn(*this);
    for (size_t i = 0; i < children_.size(); ++i) children_.at(i)->visit(fn);
}

std::unique_ptr<SceneObject> SceneObject::cloneTree(ObjectMap& map) const {
    // The copy is always a live object, even when the original is a template.
    std::unique_ptr<SceneObject> copy(new SceneObject(name(), false));
    copy->indexName();
    map.add(this, copy.get());
    copy->tag_ = tag_;
    copy->layer_ = layer_;
    copy->activeSelf_ = activeSelf_;
    copy->components_.reserve(components_.size());
    // The transform is the first component of every object; copy its pose, then the rest.
    copy->transform_->localPosition_ = transform_->localPosition_;
    copy->transform_->localRotation_ = transform_->localRotation_;
    copy->transform_->localScale_ = transform_->localScale_;
    map.add(transform_, copy->transform_);
    for (size_t i = 1; i < components_.size(); ++i) {
        if (!components_[i]->alive()) continue;
        auto c = components_[i]->clone();
        c->owner_ = copy.get();
        // The copy starts with its activation state cleared, whatever the original has been
        // through; refreshActivity in instantiate brings it up.
        c->awoken_ = false;
        c->enableNotified_ = false;
        c->activeAndEnabled_ = false;
        map.add(components_[i].get(), c.get());
        copy->components_.push_back(std::move(c));
    }
    for (auto& ch : children_.items()) {
        if (!ch->alive()) continue;
        auto cc = ch->cloneTree(map);
        cc->parent_ = copy.get();
        copy->children_.add(std::move(cc));
    }
    return copy;
}

Ref<SceneObject> instantiate(const SceneObject& original, Vector3 position, Quaternion rotation,
                             SceneObject* parent) {
    Engine& e = Engine::get();
    ObjectMap map;
    // The copy is complete before it is attached anywhere, so a parent inside the original does
    // not make the copy contain itself.
    std::unique_ptr<SceneObject> copy = original.cloneTree(map);
    map.seal();
    SceneObject* raw = copy.get();
    if (parent) {
        raw->parent_ = parent;
        parent->children_.add(std::move(copy));
        raw->setSceneRecursive(parent->scene_);
    } else {
        Scene& s = e.activeScene();
        s.roots_.add(std::move(copy));
        raw->setSceneRecursive(&s);
    }
    raw->transform_->setPositionAndRotation(position, rotation);
    // References inside the copy now point into the copy; then the copy joins the frame.
    raw->visit([&](SceneObject& o) {
        for (auto& c : o.components_) c->remapReferences(map);
    });
    e.beginAwakeBatch();
    // Runs only after the whole tree has its scene, pose and remapped references, so components
    // are not activated in a half-built copy.
    raw->refreshActivity(parent ? parent->activeInHierarchy_ : true);
    e.endAwakeBatch();
    return Ref<SceneObject>(raw);
}

Ref<SceneObject> instantiate(const SceneObject& original) {
    return instantiate(original, original.transform().localPosition(), original.transform().localRotation());
}

void destroy(Object* object, float delaySeconds) {
    if (!object || object->isDestroyed()) return;
    if (delaySeconds > 0) {
        Engine::get().destroyAfter(*object, delaySeconds);
        return;
    }
    object->destroy();
}

void dontDestroyOnLoad(SceneObject& object) {
    SceneObject* root = &object;
    while (root->parent()) root = root->parent();
    if (root->isTemplate()) return;
    Engine& e = Engine::get();
    Scene* target = &e.persistentScene();
    if (root->scene() == target) return;
    // The object is a root before and after the move, so its activity needs no refresh.
    std::unique_ptr<SceneObject> self = root->scene()->roots_.take(*root);
    if (!self) return;
    root->setSceneRecursive(target);
    target->roots_.add(std::move(self));
}

void forEachSceneObject(const std::function<void(SceneObject&)>& fn) {
    for (Scene* s : Engine::get().loadedScenes())
        for (size_t i = 0; i < s->roots().size(); ++i) {
            // The roots are read anew each round because fn may add some, which can reallocate the
            // vector.
            SceneObject* r = s->roots()[i].get();
            if (r->alive())
                r->visit([&](SceneObject& o) {
                    if (o.alive()) fn(o);
                });
        }
}

SceneObject* SceneObject::find(std::string_view name) {
    // Uses the engine's name index instead of walking the scenes, so among active objects of one
    // name the index order decides, not the tree order.
    std::vector<SceneObject*>* list = Engine::get().objectsNamed(std::string(name));
    if (!list) return nullptr;
    for (SceneObject* o : *list)
        if (o->alive() && o->activeInHierarchy_) return o;
    return nullptr;
}

SceneObject* SceneObject::findWithTag(std::string_view tag) {
    SceneObject* found = nullptr;
    forEachSceneObject([&](SceneObject& o) {
        // The walk cannot be stopped early; testing found keeps the first match.
        if (!found && o.activeInHierarchy() && o.tag() == tag) found = &o;
    });
    return found;
}

std::vector<SceneObject*> SceneObject::findAllWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    forEachSceneObject([&](SceneObject& o) {
        if (o.activeInHierarchy() && o.tag() == tag) out.push_back(&o);
    });
    return out;
}

}  // namespace engine

namespace engine {

Scene::~Scene() {
    // A template may have been destroyed before its scene, so each reference is tested first.
    for (auto& t : templates_)
        if (t) t->destroy();
}

}  // namespace engine
