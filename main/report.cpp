#include "main/report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/state_hash.h"
#include "engine/core/time.h"
#include "engine/platform/preferences.h"
#include "game/gameScript.h"
#include "game/playerController.h"
#include "game/tileScript.h"

namespace cli {

namespace {
// In the order of the gem colour numbers 1 to 5.
constexpr const char* kColours[5] = {"purple", "blue", "red", "yellow", "green"};
constexpr const char* kKeys[5] = {"PurpleScore", "BlueScore", "RedScore", "YellowScore", "GreenScore"};

gameScript* controller() {
    // Looked up again only when the scene changes (the controller goes with its scene).
    static engine::Ref<gameScript> cached;
    if (!cached)
        if (engine::SceneObject* o = engine::SceneObject::find("GameController"))
            cached = engine::Ref<gameScript>(o->getComponent<gameScript>());
    return cached.get();
}

// CPU time of the calling thread, in ms: what a frame's work took, without the time other processes on a
// busy machine had the core.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double percentile(const std::deque<double>& frames, double p) {
    std::vector<double> v(frames.begin(), frames.end());
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * (v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
}  // namespace

RunReport::RunReport(bool cpuTime)
    : last_(std::chrono::steady_clock::now()), cpuTime_(cpuTime), lastCpuMs_(cpuTime ? threadCpuMs() : 0) {}

void RunReport::afterFrame() {
    auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    frameMs_.push_back(ms);
    double workMs = ms;
    if (cpuTime_) {
        const double cpuNow = threadCpuMs();
        workMs = cpuNow - lastCpuMs_;
        lastCpuMs_ = cpuNow;
    }
    // The minute in which the frame began.
    const double began = engine::Time::timeAsDouble() - engine::Time::deltaTime();
    const auto minute = static_cast<size_t>(std::max(0.0, began) / 60);
    if (minute >= minuteSumsUs_.size()) {
        minuteSumsUs_.resize(minute + 1, 0.0);
        minuteFrames_.resize(minute + 1, 0);
    }
    minuteSumsUs_[minute] += workMs * 1000;
    ++minuteFrames_[minute];
    // By the wall clock, from the second second of game time on (what a player sees once the first frames
    // have set up their shaders and textures).
    if (began >= 1) {
        lateMaxMs_ = std::max(lateMaxMs_, ms);
        lateOver16ms_ += ms > 1000.0 / 60;
        constexpr size_t kSlowestKept = 5;
        if (slowest_.size() < kSlowestKept || ms > slowest_.back().first) {
            if (slowest_.size() == kSlowestKept) slowest_.pop_back();
            slowest_.insert(std::upper_bound(slowest_.begin(), slowest_.end(), std::make_pair(ms, began),
                                             [](const auto& a, const auto& b) { return a.first > b.first; }),
                            {ms, began});
        }
    }
    maxTilesAlive_ = std::max(maxTilesAlive_, tileScript::liveCount());
    gameScript* gs = controller();
    // Loading frames do not count: the one that loads a scene and the scene's first (every object starts).
    const int loads = engine::Engine::get().sceneLoadCount();
    if (gs && loads == loadsSeen_ && !loadedLastFrame_) {
        framesOver2ms_ += workMs > 2;
        framesOver16ms_ += workMs > 1000.0 / 60;
    }
    loadedLastFrame_ = loads != loadsSeen_;
    loadsSeen_ = loads;
    if (!gs) return;
    auto totals = gs->gemTotals();
    // The totals count from the store once the controller has loaded them (its start, before the fade ends).
    if (!haveStartTotals_ && gs->gameState != GameState::fadeblackout) {
        std::copy(totals.begin(), totals.end(), startTotals_);
        haveStartTotals_ = true;
    }
    std::copy(totals.begin(), totals.end(), lastTotals_);
    bool running = gs->gameState == GameState::game || gs->gameState == GameState::reward;
    if (running) {
        runSeconds_ += engine::Time::deltaTime();
        if (playerController::tapThisFrame()) ++taps_;
        inRun_ = true;
    }
    if (inRun_ && gs->gameState == GameState::over) {
        inRun_ = false;
        ++runs_;
        lastScore_ = gs->currentScore();
        bestRunScore_ = std::max(bestRunScore_, lastScore_);
    }
    if (running) bestRunScore_ = std::max(bestRunScore_, gs->currentScore());
}

uint64_t RunReport::stateHash() const {
    // The scenes as the engine sees them, and what the game keeps in its own fields.
    engine::StateHash h;
    h.add(static_cast<int64_t>(engine::sceneStateHash()));
    if (gameScript* gs = controller()) {
        h.add(static_cast<int64_t>(gs->gameState));
        h.add(static_cast<int64_t>(gs->currentScore()));
        for (int total : gs->gemTotals()) h.add(static_cast<int64_t>(total));
        h.add(static_cast<int64_t>(gs->tilesLaid()));
    }
    for (long v : {taps_, maxTilesAlive_, static_cast<long>(bestRunScore_), static_cast<long>(runs_)})
        h.add(static_cast<int64_t>(v));
    return h.value();
}

std::string RunReport::json(long frames, double gameSeconds, double wallSeconds) const {
    gameScript* gs = controller();
    std::string out = "{\n";
    char buf[256];
    auto add = [&](const char* fmt, auto... v) {
        std::snprintf(buf, sizeof buf, fmt, v...);
        out += buf;
    };
    add("  \"frames\": %ld,\n", frames);
    add("  \"gameSeconds\": %.3f,\n", gameSeconds);
    add("  \"wallSeconds\": %.3f,\n", wallSeconds);
    add("  \"score\": %d,\n", bestRunScore_);
    add("  \"lastScore\": %d,\n", lastScore_);
    add("  \"runsFinished\": %d,\n", runs_);
    add("  \"bestScore\": %d,\n", engine::Preferences::getInt("HiScore"));
    add("  \"gamesPlayed\": %d,\n", engine::Preferences::getInt("GamesPlayed"));
    add("  \"taps\": %ld,\n", taps_);
    out += "  \"gems\": {";
    for (int i = 0; i < 5; ++i)
        add("%s\"%s\": %d", i ? ", " : "", kColours[i],
            haveStartTotals_ ? lastTotals_[i] - startTotals_[i] : 0);
    out += "},\n  \"gemTotals\": {";
    for (int i = 0; i < 5; ++i)
        add("%s\"%s\": %d", i ? ", " : "", kColours[i], engine::Preferences::getInt(kKeys[i]));
    out += "},\n";
    add("  \"tilesLaid\": %ld,\n", gs ? gs->tilesLaid() : 0L);
    add("  \"runTilesLaid\": %ld,\n", gs ? gs->runTilesLaid() : 0L);
    add("  \"runSeconds\": %.3f,\n", runSeconds_);
    add("  \"maxTilesAlive\": %ld,\n", maxTilesAlive_);
    add("  \"stateHash\": \"%016llx\",\n", static_cast<unsigned long long>(stateHash()));
    add("  \"frameMs\": {\"p50\": %.4f, \"p90\": %.4f, \"p99\": %.4f, \"max\": %.4f},\n",
        percentile(frameMs_, 0.5), percentile(frameMs_, 0.9), percentile(frameMs_, 0.99),
        percentile(frameMs_, 1.0));
    add("  \"framesOver2ms\": %ld,\n", framesOver2ms_);
    add("  \"framesOver16ms\": %ld,\n", framesOver16ms_);
    add("  \"afterFirstSecond\": {\"maxFrameMs\": %.4f, \"framesOver16ms\": %ld, \"slowest\": [", lateMaxMs_,
        lateOver16ms_);
    // Where the longest frames were: game time and length, longest first.
    for (size_t i = 0; i < slowest_.size(); ++i)
        add("%s{\"atSecond\": %.3f, \"ms\": %.3f}", i ? ", " : "", slowest_[i].second, slowest_[i].first);
    out += "]},\n";
    out += "  \"minuteMeansUs\": [";
    for (size_t i = 0; i < minuteSumsUs_.size(); ++i)
        add("%s%.2f", i ? ", " : "", minuteFrames_[i] ? minuteSumsUs_[i] / minuteFrames_[i] : 0.0);
    out += "]\n}\n";
    return out;
}

bool writeReport(const std::string& target, const std::string& text, std::string& why) {
    const bool toStdout = target == "-";
    std::FILE* f = toStdout ? stdout : std::fopen(target.c_str(), "w");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    // A full disk shows only when the buffer goes out: check the flush and the close too.
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    int err = errno;
    if (!toStdout) {
        ok = std::fclose(f) == 0 && ok;
        if (!err) err = errno;
    }
    if (!ok) why = err ? std::strerror(err) : "write error";
    return ok;
}

}  // namespace cli
