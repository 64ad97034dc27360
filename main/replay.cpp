/*
 * Writes a run's input to a text file as it happens and reads such a file back to drive a later
 * run. The recorder puts the start settings first, then a line for each change of frame time and
 * for each event, and the frame count last; the reader checks the whole file in its constructor,
 * so a replay in progress meets no format errors. Two wrappers tie this to the run loop by the
 * engine's frame count: one hands out the recorded frame times, the other notes the times of the
 * host it wraps. Both sides must agree on line words, event names and frame numbering from 1.
 */
#include "main/replay.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/engine.h"

namespace cli {

namespace {
constexpr const char* kMagic = "switchback-input 1";

struct EventName {
    engine::InputEvent::Type type;
    const char* name;
};
// Shared by writer and reader. The recorder spells "pm" out itself for moves, so that name must be
// changed in both places.
constexpr EventName kEventNames[] = {{engine::InputEvent::KeyDown, "kd"},
                                     {engine::InputEvent::KeyUp, "ku"},
                                     {engine::InputEvent::PointerMove, "pm"},
                                     {engine::InputEvent::PointerDown, "pd"},
                                     {engine::InputEvent::PointerUp, "pu"}};

const char* nameOf(engine::InputEvent::Type t) {
    for (const auto& e : kEventNames)
        if (e.type == t) return e.name;
    return "?";
}
}  // namespace

InputRecorder::InputRecorder(const std::string& path, const RunStart& start)
    : file_(std::fopen(path.c_str(), "w")) {
    if (!file_) throw std::runtime_error("cannot write the recording " + path);
    std::fprintf(file_, "%s\nseed %llu\nsize %d %d\noffline %d\n", kMagic, start.seed, start.width,
                 start.height, start.offline ? 1 : 0);
    std::fflush(file_);
}

InputRecorder::~InputRecorder() {
    if (file_) std::fclose(file_);
}

void InputRecorder::frameTime(int64_t frame, double dt) {
    // Exact comparison is intended: a steady 1/60 gives a single line at frame 1, and the smallest
    // difference gives a new one. %a writes the double without rounding, so the replay gets the
    // same bits.
    if (lastDt_ && *lastDt_ == dt) return;
    lastDt_ = dt;
    std::fprintf(file_, "dt %lld %a\n", static_cast<long long>(frame), dt);
}

void InputRecorder::events(int64_t frame, const std::vector<engine::InputEvent>& events) {
    for (const auto& e : events) {
        if (e.type == engine::InputEvent::PointerMove)
            std::fprintf(file_, "event %lld pm %a %a\n", static_cast<long long>(frame), e.position.x,
                         e.position.y);
        else
            std::fprintf(file_, "event %lld %s %d\n", static_cast<long long>(frame), nameOf(e.type), e.code);
    }
    // Flushing only on frames with input keeps quiet frames cheap, and it also carries out any
    // frame times buffered before.
    if (!events.empty()) std::fflush(file_);
}

bool InputRecorder::finish(int64_t frames) {
    std::fprintf(file_, "frames %lld\n", static_cast<long long>(frames));
    bool ok = std::ferror(file_) == 0;
    // Closing writes out what is still buffered, so its result counts too. It stands before "&&
    // ok" so that the file is closed even after an earlier error.
    ok = std::fclose(file_) == 0 && ok;
    // Keeps the destructor from closing the file a second time. Nothing may be recorded after
    // this.
    file_ = nullptr;
    return ok;
}

InputReplay::InputReplay(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the recording " + path);
    std::string line;
    int lineNo = 0;
    auto bad = [&](const std::string& why) {
        return std::runtime_error("recording " + path + ", line " + std::to_string(lineNo) + ": " + why);
    };
    if (!std::getline(in, line) || line != kMagic) {
        lineNo = 1;
        throw bad("not a switchback input recording");
    }
    lineNo = 1;
    int64_t lastFrame = 0;
    bool haveSeed = false, haveSize = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        if (frames_) throw bad("nothing may follow the number of frames");
        std::istringstream s(line);
        std::string word;
        s >> word;
        // A failed read leaves the stream failed, so one check at the end of a line covers the
        // reads before it, and also rejects extra words.
        auto finished = [&] {
            std::string rest;
            if (s.fail() || (s >> rest)) throw bad("cannot read '" + line + "'");
        };
        // Hexadecimal floats do not go through istream; strtod reads them exactly.
        auto number = [&]() {
            std::string text;
            s >> text;
            char* end = nullptr;
            double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end || !std::isfinite(v)) throw bad("cannot read '" + line + "'");
            return v;
        };
        auto frameNumber = [&] {
            long long f = 0;
            s >> f;
            if (s.fail() || f < 1) throw bad("a frame number starts at 1: '" + line + "'");
            // Frame times and events share this order. Equal numbers pass, since one frame may
            // have a new time and several events.
            if (f < lastFrame)
                throw bad("frame " + std::to_string(f) + " comes after frame " + std::to_string(lastFrame));
            lastFrame = f;
            return static_cast<int64_t>(f);
        };
        if (word == "seed") {
            s >> start_.seed;
            finished();
            haveSeed = true;
        } else if (word == "size") {
            s >> start_.width >> start_.height;
            finished();
            if (start_.width < 64 || start_.height < 64 || start_.width > 16384 || start_.height > 16384)
                throw bad("size out of range");
            haveSize = true;
        } else if (word == "offline") {
            int v = 0;
            s >> v;
            finished();
            start_.offline = v != 0;
        } else if (word == "dt") {
            int64_t f = frameNumber();
            double dt = number();
            finished();
            if (dt < 1e-5 || dt > 1) throw bad("a frame time of " + std::to_string(dt) + " s");
            dt_[f] = dt;
        } else if (word == "event") {
            int64_t f = frameNumber();
            std::string type;
            s >> type;
            engine::InputEvent e{};
            bool known = false;
            for (const auto& n : kEventNames)
                if (type == n.name) {
                    e.type = n.type;
                    known = true;
                }
            if (!known) throw bad("unknown event '" + type + "'");
            if (e.type == engine::InputEvent::PointerMove) {
                e.position.x = static_cast<float>(number());
                e.position.y = static_cast<float>(number());
            } else {
                s >> e.code;
            }
            finished();
            events_[f].push_back(e);
        } else if (word == "frames") {
            long long n = -1;
            s >> n;
            finished();
            if (n < lastFrame) throw bad("fewer frames than the recording holds");
            frames_ = n;
        } else {
            throw bad("unknown line '" + line + "'");
        }
    }
    if (!haveSeed || !haveSize || dt_.empty()) throw bad("the recording lacks its seed, size or frame times");
    // With an entry at frame 1, every later frame has a time to fall back on.
    if (dt_.begin()->first != 1) throw bad("the frame times do not start at frame 1");
}

double InputReplay::frameTime(int64_t frame) const {
    // Finds the last change at or before the frame. With entries at 1 and 100, frame 99 finds 100
    // and steps back to 1, while frame 100 finds the end and steps back to 100.
    auto it = dt_.upper_bound(frame);
    return it == dt_.begin() ? dt_.begin()->second : std::prev(it)->second;
}

std::vector<engine::InputEvent> InputReplay::events(int64_t frame) const {
    auto it = events_.find(frame);
    return it == events_.end() ? std::vector<engine::InputEvent>{} : it->second;
}

bool ReplayHost::pumpEvents() {
    if (!inner_.pumpEvents()) return false;
    // With 2400 frames recorded, a count of 2399 still lets one more frame run and 2400 stops.
    // Without a recorded count only the inner host ends the run.
    return !replay_.frames() || engine_.time().frameCount < *replay_.frames();
}

double ReplayHost::nextFrameDelta() {
    inner_.nextFrameDelta();  // keeps the inner host's clock going
    // The frame about to run is not counted yet, hence the 1 added.
    return replay_.frameTime(engine_.time().frameCount + 1);
}

double RecordingHost::nextFrameDelta() {
    dt_ = inner_.nextFrameDelta();
    return dt_;
}

void RecordingHost::endFrame() {
    // By now the count includes the frame just run, so its time is stored under the number the
    // replay will ask for.
    recorder_.frameTime(engine_.time().frameCount, dt_);
    inner_.endFrame();
}

}  // namespace cli
