#pragma once
// Object and Ref<T>: everything the engine owns derives from Object; everything else holds it through a Ref,
// which shares a small control block with the object and tests false once the object has been destroyed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Object;

// Shared by an object and every reference to it. `alive` is the one liveness flag of the engine: it turns
// false when the object is destroyed, before it is freed. `object` is cleared when the object is freed, so
// the destroy queue (which holds control blocks, not objects) can never reach freed memory.
struct ControlBlock {
    bool alive = true;
    bool destroyQueued = false;  // in the engine's destroy queue; an object is queued at most once
    Object* object = nullptr;
};

class Object {
  public:
    explicit Object(std::string name = {});
    // A copy is a new object with the same name: it gets a control block and an id of its own.
    Object(const Object& other);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::string& name() const { return name_; }
    virtual void setName(std::string name) { name_ = std::move(name); }
    uint64_t instanceId() const { return id_; }
    // True once destroy() has run, although the object may not be freed yet.
    bool isDestroyed() const { return !block_->alive; }
    const std::shared_ptr<ControlBlock>& controlBlock() const { return block_; }

    // Marks the object dead at once; the owner frees it at the end of the frame.
    virtual void destroy();

  protected:
    void markDead() { block_->alive = false; }

  private:
    std::string name_;
    uint64_t id_;
    std::shared_ptr<ControlBlock> block_;
};

class DeadReferenceError : public std::logic_error {
  public:
    DeadReferenceError() : std::logic_error("use of a destroyed or absent engine object") {}
};

// Maps objects of a template to their copies, so that references inside a copied tree point into the copy.
// Filled while a tree is copied, then sealed; trees are small, so a sorted vector beats a hash map.
class ObjectMap {
  public:
    void add(const Object* original, Object* copy) { pairs_.emplace_back(original, copy); }
    void seal() { std::sort(pairs_.begin(), pairs_.end()); }
    // The copy of `original`, or nullptr when it is not part of the copied tree.
    Object* find(const Object* original) const {
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(),
                                   std::pair<const Object*, Object*>(original, nullptr));
        return it != pairs_.end() && it->first == original ? it->second : nullptr;
    }
    size_t size() const { return pairs_.size(); }

  private:
    std::vector<std::pair<const Object*, Object*>> pairs_;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object) {
        if (object) block_ = object->controlBlock();
    }
    Ref(T& object) : Ref(&object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.raw()), block_(other.block()) {}

    // The validity test: false when empty or when the object has been destroyed.
    explicit operator bool() const { return ptr_ && block_->alive; }
    bool valid() const { return static_cast<bool>(*this); }

    T* operator->() const { return &checked(); }
    T& operator*() const { return checked(); }
    // The object, or nullptr when it is absent or destroyed.
    T* get() const { return valid() ? ptr_ : nullptr; }
    // The pointer whatever the object's state; for the engine's own bookkeeping.
    T* raw() const { return ptr_; }
    const std::shared_ptr<ControlBlock>& block() const { return block_; }

    template <class U>
    Ref<U> as() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }
    void reset() {
        ptr_ = nullptr;
        block_.reset();
    }
    // Points the reference at the copy of its object when the object belongs to a copied tree.
    void remap(const ObjectMap& map) {
        if (!ptr_) return;
        if (Object* copy = map.find(static_cast<const Object*>(ptr_))) *this = Ref<T>(dynamic_cast<T*>(copy));
    }

    template <class U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(get()) == static_cast<const void*>(o.get());
    }
    bool operator==(std::nullptr_t) const { return !valid(); }
    bool operator==(const T* p) const { return get() == p; }

  private:
    T& checked() const {
        if (!valid()) throw DeadReferenceError();
        return *ptr_;
    }
    T* ptr_ = nullptr;
    std::shared_ptr<ControlBlock> block_;
};

}  // namespace engine
