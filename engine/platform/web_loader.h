#pragma once
// The web loader: fetches an http, https or file address in the background and is polled for completion.
// Starting a load never blocks; all transfers run on one worker thread of the engine, on libcurl on the
// desktop and on the browser's fetch in the web build (where file addresses name the page's own files and
// are read when the load is made). Loaders may be made and used on any thread, each by one thread at a time;
// dispose (or destruction) abandons a load that is still running.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct WebLoadOptions {
    double timeoutSeconds = 0;            // whole transfer; 0: no limit of the loader's own
    size_t maxBytes = size_t(256) << 20;  // a larger body fails the load instead of filling memory
};

class WebLoader {
  public:
    explicit WebLoader(std::string url, WebLoadOptions options = {});
    ~WebLoader();
    WebLoader(const WebLoader&) = delete;
    WebLoader& operator=(const WebLoader&) = delete;

    const std::string& url() const { return url_; }

    // True once the load has finished, well or not (never for a disposed loader).
    bool isDone() const;
    // Blocks the calling thread until the load is done or `seconds` have passed; returns isDone().
    bool waitFor(double seconds) const;
    // Once done: empty on success, otherwise what went wrong (an HTTP status of 400 or more counts).
    std::string error() const;
    // The HTTP status of the response; 0 for file addresses and before a response.
    long responseCode() const;
    // The body, once done (empty before).
    const std::vector<uint8_t>& bytes() const;
    // The body as text, once done; a UTF-8 byte-order mark is dropped.
    std::string text() const;

    // Abandons a pending load and frees the body; safe to call more than once.
    void dispose();
    bool isDisposed() const { return disposed_; }

    struct State;  // shared with the worker thread

  private:
    std::string url_;
    std::shared_ptr<State> state_;
    bool disposed_ = false;
};

}  // namespace engine
