#pragma once
// A player that decides from the picture alone, as a person does: it reads the finished frame back from the
// screen, and nothing of the game's state. What it knows beforehand is what anyone who has played knows of
// the view: the camera keeps the ball at one spot of the screen and looks down the path at a fixed angle,
// so one step along either of the path's two directions is one fixed offset on the screen.
//
// Each frame it looks for the big gold buttons of a panel (and presses the one a player would: the largest,
// or the right-hand one of a pair, which answers the exit question with NO); without a panel it steers: the
// colour of the path's top faces is taken from the tile just behind the ball, and when the spot just ahead of
// the ball shows something else while the spot across the corner shows path, it taps.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace cli {

class PixelAutoplay {
  public:
    // Called after each frame; queues the input for the next one. Does nothing without pixels to read.
    void afterFrame();

    long taps() const { return taps_; }
    long clicks() const { return clicks_; }

    // The frame, RGBA rows from the bottom, and its size; exposed for tests.
    struct Frame {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        engine::Color32 at(int x, int y) const;  // (0, 0) the bottom-left pixel; outside: black
    };
    // A panel's button to press: the centre of the largest gold block (the right-hand one of two alike).
    // pair: it is the right-hand one of two alike (the exit question's NO).
    static bool findButton(const Frame& frame, engine::Vector2& centre, bool* pair = nullptr);
    // The path's top face is seen at the spot: close to the reference colour of the top faces.
    static bool isTop(engine::Color32 pixel, engine::Color32 top);

  private:
    void steer();
    // Screen spot of a point on the top faces, `along` steps ahead of the ball's cell centre on the
    // rolling direction and `across` steps on the other one.
    engine::Vector2 spot(float along, float across) const;
    bool pathAt(float along, float across, engine::Color32 top) const;

    Frame frame_;
    bool rollingLeft_ = true;
    bool inRun_ = false;
    bool resume_ = false;  // the last press answered the exit question: the run goes on as it was
    double panelSince_ = -1;
    double lastTap_ = -1;
    long taps_ = 0, clicks_ = 0;
};

}  // namespace cli
