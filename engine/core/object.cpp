/*
 * Gives each object an id and a control block, and marks that block dead on destroy() or
 * destruction, so outstanding Refs test false.
 */
#include "engine/core/object.h"

#include <atomic>

namespace engine {

namespace {
// Atomic, so objects created on different threads get distinct ids.
std::atomic<uint64_t> g_nextId{1};
}

Object::Object(std::string name)
    : name_(std::move(name)),
      id_(g_nextId.fetch_add(1, std::memory_order_relaxed)),
      block_(std::make_shared<ControlBlock>()) {
    block_->object = this;
}

Object::Object(const Object& other) : Object(other.name_) {}

Object::~Object() {
    block_->alive = false;
    block_->object = nullptr;
}

void Object::destroy() {
    markDead();
}

}  // namespace engine
