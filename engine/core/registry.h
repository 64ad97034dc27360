#pragma once
// Registry<T>: the members of one kind that are live now, in the order they joined. Components join in
// onEnable and leave in onDisable (or when destroyed first), so a walk over the registry sees what is active
// and enabled, in the order of enabling. Each member joins once: its owner keeps track of whether it has.
// Main thread only. The walk is over pointers: a member that leaves during a walk must be walked over a copy.
#include <cstddef>
#include <vector>

namespace engine {

template <class T>
class Registry {
  public:
    void add(T* member) { members_.push_back(member); }
    void remove(T* member) { std::erase(members_, member); }

    const std::vector<T*>& items() const { return members_; }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }
    bool empty() const { return members_.empty(); }
    std::size_t size() const { return members_.size(); }

  private:
    std::vector<T*> members_;
};

}  // namespace engine
