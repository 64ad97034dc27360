// The web loader of the web build, on the browser's fetch (emscripten's fetch API, one XMLHttpRequest a
// load). Every transfer runs on one worker thread of the page that waits in its own event loop, so a thread
// that blocks on a loader (the main one included) never holds up the transfer. File addresses are read from
// the page's own file system (the packed assets, the data folder) on the calling thread.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#include <emscripten/threading.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "web_loader_state.h"

namespace engine {

namespace {

using State = WebLoader::State;

std::string tooLarge(const State& s) {
    return "the response is larger than " + std::to_string(s.options.maxBytes) + " bytes";
}

// Stops the request of a fetch that is still under way. Closing the fetch alone would leave the request
// running and writing into the freed fetch when it ends.
EM_JS(void, abortFetchRequest, (unsigned id), {
    var xhr = Fetch.xhrs[id - 1];
    if (xhr) xhr.abort();
});

// The worker thread: it takes new loads and cancellations from the other threads under a lock, and the
// browser calls it back as the requests progress and end.
class Service {
  public:
    static Service& get() {
        static Service* service = new Service;  // lives as long as the page
        return *service;
    }

    void start(std::shared_ptr<State> s) { hand(std::move(s), incoming_); }
    void cancel(std::shared_ptr<State> s) {
        s->cancelled = true;
        hand(std::move(s), cancels_);
    }

  private:
    Service() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        if (pthread_create(&thread_, &attr, &Service::run, this) != 0) failed_ = true;
        pthread_attr_destroy(&attr);
    }

    // Queues the state and wakes the worker: once, however many loads come before it looks.
    void hand(std::shared_ptr<State> s, std::vector<std::shared_ptr<State>>& list) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            if (failed_) {
                if (&list == &incoming_) finishLater(*s);
                return;
            }
            list.push_back(std::move(s));
            if (ready_ && !wakeSent_) wake = wakeSent_ = true;
        }
        // Before it runs, the worker takes what is queued on its own.
        if (wake) emscripten_dispatch_to_thread_async(thread_, EM_FUNC_SIG_VI, &Service::wake, nullptr, this);
    }

    static void finishLater(State& s) { s.finish("the web loader has no thread to run on", 0); }

    static void* run(void* self) {
        auto* service = static_cast<Service*>(self);
        {
            std::lock_guard lock(service->mutex_);
            service->ready_ = true;
        }
        service->takeQueued();
        // The thread stays, waiting in the browser's event loop for the requests' events and new work.
        emscripten_exit_with_live_runtime();
    }

    static void wake(void* self) { static_cast<Service*>(self)->takeQueued(); }

    void takeQueued() {
        std::vector<std::shared_ptr<State>> incoming, cancels;
        {
            std::lock_guard lock(mutex_);
            wakeSent_ = false;
            incoming.swap(incoming_);
            cancels.swap(cancels_);
        }
        for (auto& s : incoming) add(s);
        for (auto& s : cancels) drop(*s);
    }

    void add(const std::shared_ptr<State>& s) {
        if (s->cancelled) return;
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "GET");
        // The body in memory, nothing cached in IndexedDB.
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
        attr.onsuccess = &Service::ended;
        attr.onerror = &Service::ended;
        attr.onprogress = &Service::progressed;
        attr.userData = this;
        if (s->options.timeoutSeconds > 0)
            attr.timeoutMSecs = static_cast<unsigned long>(std::max(1.0, s->options.timeoutSeconds * 1000));
        s->startedMs = emscripten_get_now();
        emscripten_fetch_t* fetch = emscripten_fetch(&attr, s->url.c_str());
        if (!fetch) {
            s->finish("cannot start a transfer", 0);
            return;
        }
        s->fetch = fetch;
        active_.emplace(fetch, s);
    }

    // Ends a fetch of the worker's; a callback that it sets off finds it gone.
    void close(State& s, bool abort) {
        emscripten_fetch_t* fetch = s.fetch;
        if (!fetch) return;
        active_.erase(fetch);
        s.fetch = nullptr;
        if (abort) abortFetchRequest(fetch->id);
        emscripten_fetch_close(fetch);
    }

    void drop(State& s) { close(s, true); }

    static std::shared_ptr<State> stateOf(emscripten_fetch_t* fetch) {
        auto& active = static_cast<Service*>(fetch->userData)->active_;
        auto it = active.find(fetch);
        return it == active.end() ? nullptr : it->second;
    }

    // A body over the limit is given up as soon as the request says so, not after it has arrived.
    static void progressed(emscripten_fetch_t* fetch) {
        std::shared_ptr<State> s = stateOf(fetch);
        if (!s) return;
        const uint64_t limit = s->options.maxBytes;
        if (fetch->totalBytes > limit || fetch->dataOffset > limit) {
            static_cast<Service*>(fetch->userData)->close(*s, true);
            if (!s->cancelled) s->finish(tooLarge(*s), 0);
        }
    }

    static void ended(emscripten_fetch_t* fetch) {
        std::shared_ptr<State> s = stateOf(fetch);
        if (!s) return;
        const long code = fetch->status;
        std::string error;
        if (fetch->numBytes > s->options.maxBytes) {
            error = tooLarge(*s);
        } else if (code == 0) {
            // The browser keeps the reason of a failed request to itself; a timeout is told by the clock.
            const double seconds = (emscripten_get_now() - s->startedMs) / 1000;
            if (s->options.timeoutSeconds > 0 && seconds + 0.05 >= s->options.timeoutSeconds)
                error = "the transfer timed out after " + std::to_string(seconds) + " seconds";
            else
                error =
                    "the browser could not fetch it (no network, nothing answering there, or an answer "
                    "that this page may not read)";
        } else if (code >= 400) {
            error = "HTTP status " + std::to_string(code);
        }
        if (error.empty() || code >= 400) {
            const auto* data = reinterpret_cast<const uint8_t*>(fetch->data);
            if (data) s->body.assign(data, data + fetch->numBytes);
        }
        const long shownCode = error.empty() || code >= 400 ? code : 0;
        static_cast<Service*>(fetch->userData)->close(*s, false);
        if (!s->cancelled) s->finish(std::move(error), shownCode);
    }

    pthread_t thread_{};
    std::mutex mutex_;
    bool failed_ = false, ready_ = false, wakeSent_ = false;
    std::vector<std::shared_ptr<State>> incoming_, cancels_;
    std::unordered_map<emscripten_fetch_t*, std::shared_ptr<State>> active_;  // worker thread only
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file address (file:///p or file://localhost/p), its %xx escapes decoded.
std::string filePath(const std::string& url) {
    std::string rest = url.substr(7);
    if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int hi = 0, lo = 0;
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = hexValue(rest[i + 1])) >= 0 &&
            (lo = hexValue(rest[i + 2])) >= 0) {
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

void readFile(State& s) {
    const std::string path = filePath(s.url);
    if (path.empty() || path[0] != '/') {
        s.finish("the file address " + s.url + " names no absolute path", 0);
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        s.finish("cannot open the file " + path + ": " + std::strerror(errno), 0);
        return;
    }
    uint8_t buffer[64 * 1024];
    std::string error;
    while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) {
        if (s.body.size() + n > s.options.maxBytes) {
            error = tooLarge(s);
            std::vector<uint8_t>().swap(s.body);
            break;
        }
        s.body.insert(s.body.end(), buffer, buffer + n);
    }
    if (error.empty() && std::ferror(f)) error = "cannot read the file " + path + ": " + std::strerror(errno);
    std::fclose(f);
    s.finish(std::move(error), 0);
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

namespace web_loader {

void start(const std::shared_ptr<State>& s) {
    const std::string& url = s->url;
    if (startsWith(url, "http://") || startsWith(url, "https://")) {
        Service::get().start(s);
    } else if (startsWith(url, "file://")) {
        readFile(*s);
    } else {
        const size_t colon = url.find(':');
        s->finish("Protocol \"" + (colon == std::string::npos ? std::string() : url.substr(0, colon)) +
                      "\" not supported (http, https and file addresses are)",
                  0);
    }
}

void cancel(const std::shared_ptr<State>& s) {
    Service::get().cancel(s);
}

}  // namespace web_loader

}  // namespace engine
