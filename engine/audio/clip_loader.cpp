#include "engine/audio/clip_loader.h"

#include <SDL.h>

#include <algorithm>
#include <system_error>

namespace engine {

ClipLoader::~ClipLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ClipLoader::start(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (!files_.emplace(path, std::nullopt).second) return;
        queue_.push_back(path);
    }
    changed_.notify_all();
    if (worker_.joinable()) return;
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: take() decodes what is queued on the calling thread.
    }
}

std::optional<DecodedClip> ClipLoader::take(const std::string& path) {
    std::unique_lock lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    if (!it->second && current_ != path) {
        // Not started: decoding it here beats waiting for the files queued before it.
        files_.erase(it);
        queue_.erase(std::find(queue_.begin(), queue_.end(), path));
        lock.unlock();
        return AudioClip::decode(path);
    }
    changed_.wait(lock, [&] { return files_.at(path).has_value(); });
    it = files_.find(path);
    DecodedClip decoded = std::move(*it->second);
    files_.erase(it);
    return decoded;
}

void ClipLoader::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            // SDL keeps per-thread data (its error text) for threads it did not make until told.
            SDL_TLSCleanup();
            return;
        }
        const std::string path = std::move(queue_.front());
        queue_.pop_front();
        current_ = path;
        lock.unlock();
        DecodedClip decoded = AudioClip::decode(path);
        lock.lock();
        files_[path] = std::move(decoded);
        current_.clear();
        changed_.notify_all();
    }
}

}  // namespace engine
