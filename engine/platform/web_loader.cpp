// The loader's side of a load, the same in both builds; the transfer is its backend's.
#include "engine/platform/web_loader.h"

#include <chrono>

#include "web_loader_state.h"

namespace engine {

namespace {
// Gives bytes() something that outlives the call to refer to when there is no body to show.
const std::vector<uint8_t> kNoBytes;
}  // namespace

WebLoader::WebLoader(std::string url, WebLoadOptions options) : url_(std::move(url)) {
    state_ = std::make_shared<State>();
    state_->url = url_;
    state_->options = options;
    // The address and options must be in the state by now: the backend may pass it to another
    // thread or finish the load before this returns.
    web_loader::start(state_);
}

WebLoader::~WebLoader() {
    dispose();
}

bool WebLoader::isDone() const {
    if (disposed_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

bool WebLoader::waitFor(double seconds) const {
    if (disposed_) return false;
    std::unique_lock lock(state_->mutex);
    // The predicate is checked again at each wakeup, so a spurious one does not end the wait
    // early; on a timeout the result is whatever done says then.
    return state_->doneChanged.wait_for(lock, std::chrono::duration<double>(seconds),
                                        [&] { return state_->done; });
}

std::string WebLoader::error() const {
    if (disposed_) return "the loader was disposed";
    std::lock_guard lock(state_->mutex);
    return state_->done ? state_->error : std::string();
}

long WebLoader::responseCode() const {
    if (disposed_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->done ? state_->code : 0;
}

const std::vector<uint8_t>& WebLoader::bytes() const {
    if (!isDone()) return kNoBytes;
    return state_->body;  // the worker no longer touches it
}

std::string WebLoader::text() const {
    const auto& b = bytes();
    // The size test comes first so that a body under three bytes is not indexed past its end. EF
    // BB BF 41 gives "A".
    size_t skip = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return std::string(b.begin() + static_cast<long>(skip), b.end());
}

void WebLoader::dispose() {
    if (disposed_) return;
    disposed_ = true;
    bool pending;
    {
        std::lock_guard lock(state_->mutex);
        pending = !state_->done;
    }
    // A body may be freed here only once the load is done, as a running transfer may still be
    // appending to it.
    if (!pending)
        std::vector<uint8_t>().swap(state_->body);
    else
        web_loader::cancel(state_);
}

}  // namespace engine
