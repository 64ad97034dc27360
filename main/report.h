#pragma once
// The summary of a run that --report writes: frames, times, scores, taps, gems, tiles, frame times.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace cli {

class RunReport {
  public:
    // cpuTime: frames are timed by the main thread's CPU time for the counts over 2 ms and 16 ms and the
    // minute means (the percentiles always keep the wall clock).
    explicit RunReport(bool cpuTime = false);
    // Called after each frame.
    void afterFrame();
    // The JSON text of the report; the saved figures are read from the preferences store.
    std::string json(long frames, double gameSeconds, double wallSeconds) const;

    int bestRunScore() const { return bestRunScore_; }
    // A fingerprint of the state at this moment: equal for two runs that went the same way.
    uint64_t stateHash() const;

  private:
    std::chrono::steady_clock::time_point last_;
    std::deque<double> frameMs_;  // in chunks: a long run's list never moves (no stall when it grows)
    // Frames after the game scene came up (its loading frames are not among them) that took longer than 2 ms
    // and than a 60 fps frame, and the mean frame of each minute of game time.
    bool cpuTime_ = false;
    double lastCpuMs_ = 0;
    long framesOver2ms_ = 0, framesOver16ms_ = 0;
    int loadsSeen_ = 0;
    bool loadedLastFrame_ = false;
    std::vector<double> minuteSumsUs_;
    double lateMaxMs_ = 0;  // the longest frame (wall clock) from game second 1 on, and those over 16.7 ms
    long lateOver16ms_ = 0;
    std::vector<std::pair<double, double>> slowest_;  // the longest of those frames: (ms, game time it began)
    std::vector<long> minuteFrames_;
    int bestRunScore_ = 0, lastScore_ = 0, runs_ = 0;
    long taps_ = 0, maxTilesAlive_ = 0;
    double runSeconds_ = 0;
    bool inRun_ = false;
    bool haveStartTotals_ = false;
    int startTotals_[5] = {};  // gem totals when the game scene came up
    int lastTotals_[5] = {};
};

// Writes the report to a file, or to standard output for "-". False, with the reason in why, when not all of
// it reached the target (a full disk, a folder that may not be written, a closed output).
bool writeReport(const std::string& target, const std::string& text, std::string& why);

}  // namespace cli
