#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace testing_support {

std::string sharedData(const std::string& relative) {
    const char* env = std::getenv("SWITCHBACK_SHARED_DATA");
    std::string base = env && *env ? env : SWITCHBACK_SHARED_DATA;
    return relative.empty() ? base : base + "/" + relative;
}

namespace {
// The folders this process made, removed when it exits.
struct TempDirs {
    std::mutex lock;
    std::vector<std::string> made;
    ~TempDirs() {
        for (const auto& dir : made) {
            std::error_code ec;  // what cannot go (a mount still in place) stays
            std::filesystem::remove_all(dir, ec);
        }
    }
};
TempDirs tempDirs;
}  // namespace

std::string makeTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "switchback-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("cannot make a temporary folder");
    std::lock_guard hold(tempDirs.lock);
    tempDirs.made.emplace_back(made);
    return made;
}

EngineTest::EngineTest() {
    // No test needs a sound card; the audio layer then runs on its null device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::log::setStderrEnabled(false);
    engine::log::addSink(logSink);
    engine_ = std::make_unique<engine::Engine>();
}

EngineTest::~EngineTest() {
    engine_.reset();
    engine::log::removeSink(logSink);
}

void EngineTest::frames(int n, double dt) {
    for (int i = 0; i < n; ++i) engine_->step(dt);
}

void EngineTest::runFor(double seconds, double dt) {
    double t = 0;
    while (t + 1e-9 < seconds) {
        engine_->step(dt);
        t += dt;
    }
}

}  // namespace testing_support
