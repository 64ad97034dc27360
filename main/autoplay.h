#pragma once
// A player made of input only. It looks at the screen the way a person would (which panel is up, where its
// buttons are, where the path goes and where the ball is) and acts through the input state: pointer clicks
// on buttons, and a tap (the space key) when the ball is over the corner tile of the path. After a fall it
// retries. Each time the menu comes up it first presses the video button (+100) and lets the video run out.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/math.h"

namespace cli {

class Autoplay {
  public:
    // loseAfter > 0: steers each run for that many seconds of game time, then lets the ball run off the
    // path (so that runs end and get retried).
    explicit Autoplay(double loseAfter = 0) : loseAfter_(loseAfter) {}
    // Called after each frame; queues the input for the next one.
    void afterFrame();

    long taps() const { return taps_; }
    long clicks() const { return clicks_; }

  private:
    bool clickButton(const char* name);
    void steer();
    bool isPath(int x, int z) const;

    std::optional<engine::Vector3> lastBall_;
    bool rollingLeft_ = true;
    std::optional<std::pair<int, int>> lastTapCell_;
    double panelSince_ = -1;  // real time the current panel has been up, so that clicks look human
    std::string panel_;
    long taps_ = 0, clicks_ = 0;
    double loseAfter_ = 0;
    double runStartedAt_ = 0;
    bool watchedVideo_ = false;  // a rewarded video played during this visit of the menu
    int videoTries_ = 0;
};

}  // namespace cli
