#pragma once
// The summary of a run that --report writes: frames, times, scores, taps, gems, tiles, frame times.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

class RunReport {
  public:
    RunReport();
    // Called after each frame.
    void afterFrame();
    // The JSON text of the report; the saved figures are read from the preferences store.
    std::string json(long frames, double gameSeconds, double wallSeconds) const;

    int bestRunScore() const { return bestRunScore_; }
    // A fingerprint of the state at this moment: equal for two runs that went the same way.
    uint64_t stateHash() const;

  private:
    std::chrono::steady_clock::time_point last_;
    std::vector<double> frameMs_;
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
