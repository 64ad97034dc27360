#pragma once
// Base of plain classes whose single instance is made on first use, under a lock, from any thread.
#include <atomic>
#include <mutex>

template <class T>
class MySingleton {
  public:
    // Creates the instance on first use. A failing constructor propagates its error; the next call tries
    // again.
    static T& Instance() {
        // The first test is outside the lock; it is an atomic read, so it is safe as well as cheap.
        T* existing = instance.load(std::memory_order_acquire);
        if (existing) return *existing;
        std::lock_guard<std::mutex> guard(lockHelper);
        existing = instance.load(std::memory_order_relaxed);
        if (!existing) {
            existing = new T();  // lives until the process ends
            instance.store(existing, std::memory_order_release);
        }
        return *existing;
    }

  protected:
    static inline std::atomic<T*> instance{nullptr};

  private:
    static inline std::mutex lockHelper;
};
