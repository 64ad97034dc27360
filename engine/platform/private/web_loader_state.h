#pragma once
// A load's state, shared by the loader and the worker thread of its backend: libcurl on the desktop
// (web_loader_curl.cpp), the browser's fetch in the web build (web_loader_fetch.cpp). The loader's own
// side (web_loader.cpp) is the same for both.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/web_loader.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>
#else
#include <curl/curl.h>
#endif

namespace engine {

struct WebLoader::State {
    std::string url;
    WebLoadOptions options;

    // Written by the worker only until `done` is set under the mutex; read by the owner only after.
    std::vector<uint8_t> body;
    std::string error;
    long code = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable doneChanged;
    bool done = false;
    std::atomic<bool> cancelled{false};

    // The backend's own, touched by its worker only.
#ifdef __EMSCRIPTEN__
    emscripten_fetch_t* fetch = nullptr;
    double startedMs = 0;
#else
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool tooLarge = false;
#endif

    // The load is over, well (error empty) or not; wakes whoever waits for it.
    void finish(std::string why, long status) {
        std::lock_guard lock(mutex);
        error = std::move(why);
        code = status;
        done = true;
        doneChanged.notify_all();
    }
};

namespace web_loader {

// What each backend does for the loader: begin a load (or end it at once with its error), and abandon a
// pending one.
void start(const std::shared_ptr<WebLoader::State>& s);
void cancel(const std::shared_ptr<WebLoader::State>& s);

}  // namespace web_loader

}  // namespace engine
