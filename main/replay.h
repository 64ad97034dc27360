#pragma once
// Recording a run's input and playing it back. A recording is a text file: what the run was started with
// (seed, screen size, network), the frame time of every frame (a line where it changes), each input event
// with the frame it was applied in, and at the end the number of frames. Played back on the same start
// (the same saved progress), the run goes exactly the same way.
//
//   switchback-input 1
//   seed 7
//   size 540 960
//   offline 0
//   dt 1 0x1.1111111111111p-6        from frame 1 on, frames last this long (hexadecimal, exact)
//   event 183 pm 0x1.0ep+8 0x1.2cp+7  pointer moved (x, y); pd/pu B: pointer button; kd/ku K: key
//   frames 2400
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/host.h"
#include "engine/platform/input.h"

namespace engine {
class Engine;
}

namespace cli {

struct RunStart {
    unsigned long long seed = 0;
    int width = 540, height = 960;
    bool offline = false;
};

// Writes the recording as the run goes, so that a run that ends badly still leaves its input behind.
class InputRecorder {
  public:
    // Throws std::runtime_error when the file cannot be written.
    InputRecorder(const std::string& path, const RunStart& start);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    void frameTime(int64_t frame, double dt);
    void events(int64_t frame, const std::vector<engine::InputEvent>& events);
    // Writes the number of frames; false when the file could not be written in full.
    bool finish(int64_t frames);

  private:
    std::FILE* file_;
    std::optional<double> lastDt_;
};

class InputReplay {
  public:
    // Reads a recording; throws std::runtime_error naming the file and the line of what is wrong.
    explicit InputReplay(const std::string& path);

    const RunStart& start() const { return start_; }
    std::optional<int64_t> frames() const { return frames_; }
    // The frame time of a frame, and the events applied in it.
    double frameTime(int64_t frame) const;
    std::vector<engine::InputEvent> events(int64_t frame) const;

  private:
    RunStart start_;
    std::optional<int64_t> frames_;
    std::map<int64_t, double> dt_;  // from the frame on
    std::map<int64_t, std::vector<engine::InputEvent>> events_;
};

// Runs the frames of a replay on another host (which still shows them and may be closed): the frame times
// are the recording's, and the run ends after its last frame.
class ReplayHost final : public engine::Host {
  public:
    ReplayHost(engine::Engine& engine, engine::Host& inner, const InputReplay& replay)
        : engine_(engine), inner_(inner), replay_(replay) {}
    const char* name() const override { return inner_.name(); }
    bool pumpEvents() override;
    double nextFrameDelta() override;
    void endFrame() override { inner_.endFrame(); }
    bool headless() const override { return inner_.headless(); }

  private:
    engine::Engine& engine_;
    engine::Host& inner_;
    const InputReplay& replay_;
};

// Notes the frame time of every frame of another host in a recording, once the frame has run (the run loop
// asks for the time of a frame that it may then not run).
class RecordingHost final : public engine::Host {
  public:
    RecordingHost(engine::Engine& engine, engine::Host& inner, InputRecorder& recorder)
        : engine_(engine), inner_(inner), recorder_(recorder) {}
    const char* name() const override { return inner_.name(); }
    bool pumpEvents() override { return inner_.pumpEvents(); }
    double nextFrameDelta() override;
    void endFrame() override;
    bool headless() const override { return inner_.headless(); }

  private:
    engine::Engine& engine_;
    engine::Host& inner_;
    InputRecorder& recorder_;
    double dt_ = 0;
};

}  // namespace cli
