// The desktop backend of the web loader: every transfer on one worker thread, through a curl multi handle.
#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "web_loader_state.h"

namespace engine {

namespace {

using State = WebLoader::State;

// curl calls this on the worker thread for each piece of the body. Returning a count other than n
// makes curl fail the transfer, which is how both early exits stop it.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<State*>(user);
    size_t n = size * count;
    if (s->cancelled.load(std::memory_order_relaxed)) return 0;  // aborts the transfer
    // Checked before the append, so the body never grows past the limit: with maxBytes 100 and 90
    // held, 20 more are refused, while 10 more still fit.
    if (s->body.size() + n > s->options.maxBytes) {
        // Lets completed() report the size limit instead of curl's own write error.
        s->tooLarge = true;
        return 0;
    }
    s->body.insert(s->body.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

// One worker thread drives every transfer through a curl multi handle; the other threads only hand it
// new loads and cancellations under a lock and wake it up.
class Service {
  public:
    // Gives nullptr once the static service has been destroyed, so a loader that outlives it at
    // program exit does not reach a dead object.
    static Service* get() {
        static Service service;
        return alive_.load() ? &service : nullptr;
    }

    void start(std::shared_ptr<State> s) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(s));
        }
        // Without the wakeup a new load could sit in the queue until the worker's poll times out,
        // up to a second.
        curl_multi_wakeup(multi_);
    }

    void cancel(std::shared_ptr<State> s) {
        // Set before queueing, so that onBody() aborts and completed() stays silent even if the
        // worker has not yet taken the cancellation.
        s->cancelled = true;
        {
            std::lock_guard lock(mutex_);
            cancels_.push_back(std::move(s));
        }
        curl_multi_wakeup(multi_);
    }

    ~Service() {
        alive_ = false;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        curl_multi_wakeup(multi_);
        // The worker must have ended before active_ is touched, since that map has no lock. The
        // easy handles then go before the multi handle that they belong to.
        if (thread_.joinable()) thread_.join();
        for (auto& [easy, s] : active_) {
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi_);
        curl_global_cleanup();
    }

  private:
    Service() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        // Started only when multi_ is set, because run() uses it at once.
        thread_ = std::thread([this] { run(); });
        alive_ = true;
    }

    void add(const std::shared_ptr<State>& s) {
        // A load cancelled while still queued never becomes a transfer; drop() then finds nothing
        // to remove.
        if (s->cancelled) return;
        CURL* easy = curl_easy_init();
        if (!easy) {
            s->finish("cannot start a transfer", 0);
            return;
        }
        curl_easy_setopt(easy, CURLOPT_URL, s->url.c_str());
        // Only the three kinds of address; a server's redirect may not lead to a local file.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        // Keeps libcurl from using signals for its timeouts, which does not suit a program with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        // curl keeps bare pointers to the state and its error buffer; the shared_ptr in active_
        // keeps both alive for as long as the transfer runs.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, s.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s->errorBuffer);
        if (s->options.timeoutSeconds > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(s->options.timeoutSeconds * 1000));
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            s->finish("cannot start a transfer", 0);
            return;
        }
        active_.emplace(easy, s);
    }

    // The map is keyed by handle, so the state has to be searched for. A load that has already
    // completed is not found, and nothing happens.
    void drop(const std::shared_ptr<State>& s) {
        for (auto it = active_.begin(); it != active_.end(); ++it)
            if (it->second == s) {
                curl_multi_remove_handle(multi_, it->first);
                curl_easy_cleanup(it->first);
                active_.erase(it);
                return;
            }
    }

    void completed(CURL* easy, CURLcode result) {
        auto it = active_.find(easy);
        if (it == active_.end()) return;
        // This copy keeps the state alive after its entry is erased below.
        std::shared_ptr<State> s = it->second;
        long code = 0;
        // The status must be read before the handle is cleaned up.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
        active_.erase(it);
        if (s->cancelled) return;
        std::string error;
        // The size limit is tested first because stopping in onBody() also makes result an error.
        // A 404 that transfers well has result CURLE_OK and is caught by the last test, with its
        // body kept.
        if (s->tooLarge)
            error = "the response is larger than " + std::to_string(s->options.maxBytes) + " bytes";
        else if (result != CURLE_OK)
            error = s->errorBuffer[0] ? std::string(s->errorBuffer) : curl_easy_strerror(result);
        else if (code >= 400)
            error = "HTTP status " + std::to_string(code);
        s->finish(std::move(error), code);
    }

    void run() {
        while (true) {
            std::vector<std::shared_ptr<State>> incoming, cancels;
            {
                std::lock_guard lock(mutex_);
                if (stop_) return;
                // Swapping the queues out keeps the lock short, so other threads are not held up
                // while transfers are set up.
                incoming.swap(incoming_);
                cancels.swap(cancels_);
            }
            // Loads are added before cancellations are handled, so a load cancelled in the same
            // pass is already in active_ when drop() looks for it.
            for (auto& s : incoming) add(s);
            for (auto& s : cancels) drop(s);
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &queued))
                if (msg->msg == CURLMSG_DONE) completed(msg->easy_handle, msg->data.result);
            // Sleeps until a transfer has activity, a wakeup comes or 1000 ms have passed.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    static inline std::atomic<bool> alive_{false};
    CURLM* multi_ = nullptr;
    std::thread thread_;
    // Guards stop_, incoming_ and cancels_.
    std::mutex mutex_;
    bool stop_ = false;
    std::vector<std::shared_ptr<State>> incoming_, cancels_;
    std::unordered_map<CURL*, std::shared_ptr<State>> active_;  // worker thread only
};

}  // namespace

namespace web_loader {

void start(const std::shared_ptr<State>& s) {
    if (Service* service = Service::get())
        service->start(s);
    else
        s->finish("the web loader has shut down", 0);
}

void cancel(const std::shared_ptr<State>& s) {
    if (Service* service = Service::get()) service->cancel(s);
}

}  // namespace web_loader

}  // namespace engine
