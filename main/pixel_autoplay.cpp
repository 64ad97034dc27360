#include "main/pixel_autoplay.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/time.h"
#include "engine/platform/input.h"
#include "engine/render/render_system.h"

namespace cli {

namespace {

using engine::Color32;
using engine::Vector2;

// The view, as the player knows it: the camera shows 11 units of height whatever the window, keeps the
// ball's centre 1.334 units below the middle of the screen, and looks down at 27 degrees along the
// diagonal of the two directions, which run up the screen to the left and to the right.
constexpr float kUnitsHigh = 11;
constexpr float kBallBelowMiddle = 1.334f;
constexpr float kBallOverTop = 0.25f * 0.891f;  // ball centre over the top face it rolls on, on screen
constexpr float kStepAcross = 0.7071f;          // one step's offset on screen, across
constexpr float kStepUp = 0.321f;               // and up

constexpr double kReactionSeconds = 0.4;
// After a tap, the next corner is a whole step away at the least.
constexpr double kTapRest = 0.2;

const Color32 kButtonGold{245, 189, 51, 255};

bool isGold(Color32 p) {
    return std::abs(p.r - kButtonGold.r) <= 12 && std::abs(p.g - kButtonGold.g) <= 12 &&
           std::abs(p.b - kButtonGold.b) <= 20;
}

}  // namespace

Color32 PixelAutoplay::Frame::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 255};
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool PixelAutoplay::isTop(Color32 p, Color32 top) {
    auto near = [](int a, int b) { return std::abs(a - b) <= std::max(10, b * 15 / 100); };
    return near(p.r, top.r) && near(p.g, top.g) && near(p.b, top.b);
}

bool PixelAutoplay::findButton(const Frame& f, Vector2& centre, bool* pair) {
    // Gold spans per row (gaps of a caption's letters bridged); rows with the same span stack into blocks,
    // which only screen-aligned rectangles (buttons) do: the path's faces are slanted.
    struct Block {
        int x0, x1, y0, y1;
    };
    std::vector<Block> open, done;
    const int minWidth = std::max(40, f.width / 12), maxGap = std::max(12, f.width / 27);
    for (int y = 0; y < f.height; y += 2) {
        std::vector<std::pair<int, int>> spans;
        int start = -1, last = -1;
        for (int x = 0; x < f.width; ++x) {
            if (!isGold(f.at(x, y))) continue;
            if (start >= 0 && x - last > maxGap) {
                if (last - start + 1 >= minWidth) spans.emplace_back(start, last);
                start = -1;
            }
            if (start < 0) start = x;
            last = x;
        }
        if (start >= 0 && last - start + 1 >= minWidth) spans.emplace_back(start, last);
        std::vector<Block> next;
        for (auto [a, b] : spans) {
            bool joined = false;
            for (Block& o : open)
                if (std::abs(o.x0 - a) <= 3 && std::abs(o.x1 - b) <= 3) {
                    next.push_back({o.x0, o.x1, o.y0, y});
                    o.x0 = -1000;  // taken
                    joined = true;
                    break;
                }
            if (!joined) next.push_back({a, b, y, y});
        }
        for (const Block& o : open)
            if (o.x0 != -1000) done.push_back(o);
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    // A caption cuts a button's rows into a part above and a part below it: the parts are one button.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < done.size() && !merged; ++i)
            for (size_t j = 0; j < done.size() && !merged; ++j) {
                Block& lo = done[i];
                const Block& hi = done[j];
                const int gap = hi.y0 - lo.y1;
                if (i == j || gap <= 0 || std::abs(lo.x0 - hi.x0) > 3 || std::abs(lo.x1 - hi.x1) > 3)
                    continue;
                // Beside a caption the button's upright edges go on; between two buttons they do not, nor
                // over a slanted face.
                bool edges = true;
                for (int y = lo.y1 + 1; y < hi.y0 && edges; ++y)
                    edges = isGold(f.at(lo.x0 + 2, y)) && isGold(f.at(lo.x1 - 2, y)) &&
                            !isGold(f.at(lo.x0 - 3, y)) && !isGold(f.at(lo.x1 + 3, y));
                if (!edges) continue;
                lo.y1 = hi.y1;
                done.erase(done.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
    }
    const Block* best = nullptr;
    bool twin = false;
    auto area = [](const Block& b) { return (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1); };
    for (const Block& b : done) {
        if (b.y1 - b.y0 < std::max(16, f.height / 60)) continue;
        // Two alike side by side (YES and NO): the right-hand one.
        const bool rightTwin = best && area(b) * 10 >= area(*best) * 9 && area(b) * 9 <= area(*best) * 10 &&
                               std::abs(b.y0 - best->y0) <= 6 && b.x0 > best->x1;
        if (!best || area(b) > area(*best) * 11 / 10 || rightTwin) {
            twin = rightTwin;
            best = &b;
        }
    }
    if (!best) return false;
    centre = {(best->x0 + best->x1) * 0.5f, (best->y0 + best->y1) * 0.5f};
    if (pair) *pair = twin;
    return true;
}

Vector2 PixelAutoplay::spot(float along, float across) const {
    const float unit = frame_.height / kUnitsHigh;
    // The top face under the ball's centre, then steps on it.
    Vector2 p{frame_.width * 0.5f, frame_.height * 0.5f - (kBallBelowMiddle + kBallOverTop) * unit};
    const Vector2 left{-kStepAcross * unit, kStepUp * unit}, right{kStepAcross * unit, kStepUp * unit};
    const Vector2 a = rollingLeft_ ? left : right, c = rollingLeft_ ? right : left;
    return {p.x + a.x * along + c.x * across, p.y + a.y * along + c.y * across};
}

bool PixelAutoplay::pathAt(float along, float across, Color32 top) const {
    Vector2 s = spot(along, across);
    return isTop(frame_.at(static_cast<int>(s.x), static_cast<int>(s.y)), top);
}

void PixelAutoplay::afterFrame() {
    engine::RenderSystem* render = engine::RenderSystem::current();
    if (!render || !render->drawsPixels()) return;
    engine::ScreenSize screen = engine::screenSize();
    if (screen.width <= 0 || screen.height <= 0) return;
    frame_.width = screen.width;
    frame_.height = screen.height;
    frame_.rgba.resize(static_cast<size_t>(screen.width) * screen.height * 4);
    if (!render->device().readPixels(nullptr, 0, 0, screen.width, screen.height, frame_.rgba.data())) return;

    Vector2 button;
    bool pair = false;
    const double now = engine::Time::realtimeSinceStartup();
    if (findButton(frame_, button, &pair)) {
        if (inRun_ || panelSince_ < 0) {
            inRun_ = false;
            panelSince_ = now;
        }
        if (now - panelSince_ >= kReactionSeconds) {
            engine::Input::click(button);
            ++clicks_;
            panelSince_ = now + 1.0;
            // Two buttons alike side by side are the exit question: its NO goes back into the run as it was.
            resume_ = pair;
        }
        return;
    }
    if (!inRun_) {
        inRun_ = true;
        if (!resume_) rollingLeft_ = true;  // every run starts rolling up to the left
        resume_ = false;
        panelSince_ = -1;
        lastTap_ = -1;
    }
    steer();
}

void PixelAutoplay::steer() {
    const double now = engine::Time::realtimeSinceStartup();
    if (lastTap_ >= 0 && now - lastTap_ < kTapRest) return;
    // The colour of the top faces now: the corner of the ball's tile nearest the camera, clear of the ball.
    const Vector2 ref = spot(-0.35f, -0.35f);
    const Color32 top = frame_.at(static_cast<int>(ref.x), static_cast<int>(ref.y));
    auto any = [&](std::initializer_list<std::pair<float, float>> spots) {
        for (auto [along, across] : spots)
            if (pathAt(along, across, top)) return true;
        return false;
    };
    // Ahead: the near part of the next tile (a gem may hide some of it). Across: the tile round the corner.
    const bool ahead = any({{0.62f, -0.15f}, {0.62f, 0.15f}, {0.8f, 0}, {1.0f, -0.15f}, {1.0f, 0.15f}});
    if (ahead) return;
    const bool across = any({{0, 0.8f}, {0, 1.0f}, {-0.1f, 1.2f}});
    if (!across) return;
    engine::Input::tapKey(engine::Key::Space);
    ++taps_;
    rollingLeft_ = !rollingLeft_;
    lastTap_ = now;
}

}  // namespace cli
