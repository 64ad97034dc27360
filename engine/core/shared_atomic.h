#pragma once
// A shared pointer that threads read and replace as a whole: load, store and compare-and-swap, each one
// indivisible. A small lock stands behind it (the standard library's atomic shared pointer is not visible
// to the thread sanitizer on this tool chain, and this one is never hot).
#include <memory>
#include <mutex>
#include <utility>

namespace engine {

template <class T>
class SharedAtomic {
  public:
    SharedAtomic() = default;
    explicit SharedAtomic(std::shared_ptr<T> value) : value_(std::move(value)) {}
    SharedAtomic(const SharedAtomic&) = delete;
    SharedAtomic& operator=(const SharedAtomic&) = delete;

    std::shared_ptr<T> load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(std::shared_ptr<T> value) {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(value_, std::move(value));
        }
        // The old value, if it was the last holder, goes outside the lock.
    }
    // Replaces the value with `desired` if it is still `expected`; otherwise `expected` gets the value.
    bool compareExchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
        std::shared_ptr<T> old;
        std::lock_guard lock(mutex_);
        if (value_ == expected) {
            old = std::exchange(value_, std::move(desired));
            return true;
        }
        expected = value_;
        return false;
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

}  // namespace engine
