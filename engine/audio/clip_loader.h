#pragma once
// ClipLoader: decodes clip files ahead of time on one worker thread, in the order they were asked for, so
// that the main thread finds them converted when it makes the clips. Only decoding (AudioClip::decode) runs
// on the worker; the caller makes the clips, logs and keeps them.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/audio/audio_clip.h"

namespace engine {

class ClipLoader {
  public:
    ClipLoader() = default;
    // Drops the files not started yet and waits for the one in progress.
    ~ClipLoader();
    ClipLoader(const ClipLoader&) = delete;
    ClipLoader& operator=(const ClipLoader&) = delete;

    // Queues `path` unless it was asked for already (and not taken since).
    void start(const std::string& path);
    // The decoded file, once: waits while the worker decodes it, and decodes it on the calling thread when
    // the worker has not reached it yet. nullopt when `path` was not asked for.
    std::optional<DecodedClip> take(const std::string& path);

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    // Every file asked for and not taken: without a value while queued or in progress.
    std::unordered_map<std::string, std::optional<DecodedClip>> files_;
    std::string current_;  // the file the worker decodes, or empty
    bool stopping_ = false;
    std::thread worker_;  // started with the first file
};

}  // namespace engine
