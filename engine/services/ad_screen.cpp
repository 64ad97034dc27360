/*
 * Shows banners and at most one full-screen ad, and drives the simulated network from the engine's
 * frame. Each frame hostEvents moves the network's clock on, waits for the answers due, then
 * handles the close button, the reward and the timed close of the ad that is up; draw paints the
 * result later from the same state. That state is global to the file and has no lock, so it
 * belongs to the main thread. The ads' hooks are not called directly: they are dispatched to the
 * network's thread, and so are the events they raise.
 */
#include "engine/services/ad_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/render/overlay.h"
#include "engine/services/ad_network.h"
#include "engine/services/ad_sdk.h"

#include "screen_painter.h"

namespace engine::ads {

// The screen reaches the ads' protected hooks through this one door.
struct AdScreenAccess {
    static void opened(Ad& ad) { ad.opened(); }
    static void closed(Ad& ad, bool completed) { ad.closed(completed); }
    static void showFailed(Ad& ad, const AdError& e) { ad.showFailed(e); }
    static void rewardEarned(Ad& ad, const Reward& r) { ad.rewardEarned(r); }
};

namespace {

// Everything below is touched on the main thread only.
std::vector<std::weak_ptr<BannerView>> g_banners;

// State of the full-screen ad that is up. It shares ownership of the ad, so the ad outlives its
// owner's release while on screen, and it keeps the video length and reward that were set when the
// ad was presented.
struct Showing {
    std::shared_ptr<Ad> ad;
    double elapsed = 0;  // real seconds on screen
    double videoSeconds = 0;
    double rewardAmount = 0;
    bool rewarded = false;  // the video ran to its end and granted its reward
    double closeAt = -1;    // a finished video closes by itself a moment after its reward
    // timeScaleBefore means something only when this is true; otherwise the time scale was left
    // alone and must not be restored.
    bool pausedTime = false;
    float timeScaleBefore = 1;
};
std::optional<Showing> g_showing;

// Draw orders above every canvas of the game.
constexpr int kBannerSortOrder = 1000;
// Higher than the banners' order, so that a full-screen ad covers them too.
constexpr int kFullScreenSortOrder = 1100;
// A finished video shows its reward for this long, then closes.
constexpr double kEndCardSeconds = 1.0;

const Color kBannerBack{0.98f, 0.86f, 0.25f, 1};
const Color kBannerInk{0.12f, 0.1f, 0.05f, 1};
const Color kInterstitialBack{0.16f, 0.2f, 0.42f, 1};
const Color kVideoBack{0.06f, 0.06f, 0.08f, 1};
const Color kAccent{0.35f, 0.85f, 0.5f, 1};
const Color kCloseBack{0.9f, 0.9f, 0.92f, 1};

// These formats have a countdown, a reward and a timed close; the other full-screen format stays
// up until it is closed.
bool rewardedFormat(AdFormat f) {
    return f == AdFormat::Rewarded || f == AdFormat::RewardedInterstitial;
}

// Pixels per density-independent pixel, with 160 dpi as one to one: 320 dpi gives 2. An unknown
// density, reported as zero or less, counts as 1.
float densityScale() {
    const float dpi = Application::screenDpi();
    return dpi > 0 ? dpi / 160.0f : 1.0f;
}

// Every way of closing an ad while the screen lives ends here. A second call finds nothing showing
// and does nothing, so the ad is told once.
void close() {
    if (!g_showing) return;
    Showing s = std::move(*g_showing);
    g_showing.reset();
    if (rewardedFormat(s.ad->format()) && !s.rewarded)
        log::info("ad network: video closed before its end: no reward");
    if (s.pausedTime) Time::setTimeScale(s.timeScaleBefore);
    std::shared_ptr<Ad> ad = s.ad;
    // Closing during the end card still counts as completed, since the reward has been granted by
    // then.
    const bool completed = s.rewarded;
    // A reward was dispatched earlier with the same zero delay, so the worker gives it before this
    // closed event.
    AdNetwork::dispatch([ad, completed] { AdScreenAccess::closed(*ad, completed); });
}

}  // namespace

std::unique_ptr<AdScreen> AdScreen::install(Engine& engine) {
    if (engine.module<AdScreen>()) throw std::logic_error("an ad screen is installed already");
    // The constructor is private, which std::make_unique cannot reach. The caller owns the screen,
    // and destroying it uninstalls it.
    return std::unique_ptr<AdScreen>(new AdScreen(engine));
}

AdScreen* AdScreen::current() {
    return Engine::runningModule<AdScreen>();
}

AdScreen::AdScreen(Engine& engine) : engine_(&engine) {
    engine.attachModule(*this);
    systems_.push_back(engine.addSystem(FramePhase::HostEvents, [this](float dt) { hostEvents(dt); }));
    systems_.push_back(
        engine.addSystem(FramePhase::MainThreadQueue, [](float) { MainThreadQueue::drain(); }));
    systems_.push_back(engine.addSystem(FramePhase::PreRender, [this](float) { draw(); }));
}

AdScreen::~AdScreen() {
    // The systems go first, because their callbacks hold this pointer.
    for (auto id : systems_) engine_->removeSystem(id);
    // The answers still owed would reach a game that is gone.
    AdNetwork::shutdown();
    // Not done through close(), which would dispatch a closed event and so start the network's
    // thread again just after shutdown.
    if (g_showing && g_showing->pausedTime) Time::setTimeScale(g_showing->timeScaleBefore);
    g_showing.reset();
    g_banners.clear();
    engine_->detachModule(*this);
}

bool AdScreen::fullScreenAdShowing() {
    return g_showing.has_value();
}

std::optional<AdFormat> AdScreen::showingFormat() {
    if (!g_showing) return std::nullopt;
    return g_showing->ad->format();
}

std::pair<Vector2, Vector2> AdScreen::closeButton() {
    const ScreenSize s = screenSize();
    const float side = std::max(44.0f, 0.09f * static_cast<float>(std::min(s.width, s.height)));
    const float margin = side * 0.3f;
    const Vector2 max{static_cast<float>(s.width) - margin, static_cast<float>(s.height) - margin};
    return {{max.x - side, max.y - side}, max};
}

void AdScreen::closeFullScreenAd() {
    close();
}

int AdScreen::bannersOnScreen() {
    int n = 0;
    for (auto& w : g_banners)
        if (auto b = w.lock(); b && b->onScreen()) ++n;
    return n;
}

// Called at the start of every banner load. A banner that loads again is found in the list and not
// added twice, which would draw and count it twice. The references are weak, so tracking does not
// keep a banner alive.
void AdScreen::trackBanner(std::shared_ptr<BannerView> banner) {
    std::erase_if(g_banners, [](const std::weak_ptr<BannerView>& w) { return w.expired(); });
    for (auto& w : g_banners)
        if (w.lock() == banner) return;
    g_banners.push_back(banner);
}

// Either puts the ad up or dispatches showFailed with the first reason that applies. Interstitials
// don't override that hook, so for them a refusal is silent.
void AdScreen::present(std::shared_ptr<Ad> ad) {
    const AdNetworkSettings settings = AdNetwork::settings();
    std::string refusal;
    if (g_showing)
        refusal = "Another full-screen ad is showing.";
    else if (ad->destroyed())
        refusal = "The ad has been destroyed.";
    else if (!ad->isLoaded())
        refusal = "The ad has not loaded.";
    else if (settings.failShow)
        refusal = "The network could not show the ad.";
    if (!refusal.empty()) {
        AdNetwork::dispatch([ad, refusal] { AdScreenAccess::showFailed(*ad, {refusal}); });
        return;
    }
    Showing s;
    s.ad = ad;
    s.videoSeconds = settings.videoSeconds;
    s.rewardAmount = settings.rewardAmount;
    // The scale is saved before it is set to 0. Because a second ad is refused while one is up,
    // the saved value is not the 0 set for another ad.
    if (MobileAds::iOSAppPauseOnBackground()) {
        s.pausedTime = true;
        s.timeScaleBefore = Time::timeScale();
        Time::setTimeScale(0);
    }
    g_showing = std::move(s);
    AdNetwork::dispatch([ad] { AdScreenAccess::opened(*ad); });
}

// Does nothing unless this very ad is up, so destroying one ad leaves another's showing alone.
void AdScreen::dismiss(const Ad* ad) {
    if (g_showing && g_showing->ad.get() == ad) close();
}

float AdScreen::bannerHeightPixels(const AdSize& size) {
    // A fixed height of 50 at 240 dpi gives 50 * 1.5 = 75 pixels.
    if (!size.smart) return std::round(static_cast<float>(size.height) * densityScale());
    // The smart size: 32, 50 or 90 points high, by the height of the screen in points.
    const float heightDp = static_cast<float>(screenSize().height) / densityScale();
    // A screen 1920 pixels high at 480 dpi is 640 points high, so the banner is 50 points, or 150
    // pixels.
    const float dp = heightDp <= 400 ? 32.0f : heightDp <= 720 ? 50.0f : 90.0f;
    return std::round(dp * densityScale());
}

float AdScreen::bannerWidthPixels(const AdSize& size) {
    if (!size.smart) return std::round(static_cast<float>(size.width) * densityScale());
    return static_cast<float>(screenSize().width);
}

// Order matters: reachability is refreshed before the clock moves, so an initialisation retry that
// falls due in this frame sees the new value. Waiting for the answers blocks the main thread, so
// an answer must not itself wait for the main thread.
void AdScreen::hostEvents(double realDelta) {
    realTime_ += std::max(0.0, realDelta);
    if (realTime_ >= nextReachabilityCheck_) {
        // Looking at the interfaces costs a system call; once a second is plenty.
        AdNetwork::setReachable(Application::internetReachability() != NetworkReachability::NotReachable);
        nextReachabilityCheck_ = realTime_ + 1.0;
    }
    AdNetwork::advanceClock(realTime_);
    // The answers that fell due are given before the frame goes on, so a headless run, which steps faster
    // than real time, sees each answer at the same frame every time. An idle network returns at once.
    AdNetwork::waitIdle();
    if (!g_showing) return;

    Showing& s = *g_showing;
    s.elapsed += std::max(0.0, realDelta);
    // The ad takes the frame's input: its close button and the back key, nothing for the game.
    auto [cmin, cmax] = closeButton();
    // Read before consumeFrame(), which takes the frame's input away from whatever asks later.
    const bool closePressed = (Input::getMouseButtonDown(0) && inBox(Input::mousePosition(), cmin, cmax)) ||
                              Input::getKeyDown(Key::Escape);
    Input::consumeFrame();
    if (closePressed) {
        close();
        // close() has emptied g_showing, so s no longer refers to a live object. A press in the
        // frame where the video would end also wins over the reward.
        return;
    }
    // The rewarded flag makes the grant happen once. With a 5 second video, a frame that brings
    // elapsed to 5.01 grants the reward and sets closeAt to 6.01.
    if (rewardedFormat(s.ad->format()) && !s.rewarded && s.elapsed >= s.videoSeconds) {
        s.rewarded = true;
        s.closeAt = s.elapsed + kEndCardSeconds;
        std::shared_ptr<Ad> ad = s.ad;
        const Reward reward{"coins", s.rewardAmount};
        log::info("ad network: video ran to its end: reward granted");
        AdNetwork::dispatch([ad, reward] { AdScreenAccess::rewardEarned(*ad, reward); });
    }
    // closeAt stays at -1 for interstitials, so they don't close by time. This must remain the
    // last use of s, as close() ends its life.
    if (s.closeAt >= 0 && s.elapsed >= s.closeAt) close();
}

void AdScreen::draw() {
    const ScreenSize screen = screenSize();
    if (screen.width <= 0 || screen.height <= 0) return;
    const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);

    const ScreenPainter banner(kBannerSortOrder);
    for (auto& weak : g_banners) {
        auto b = weak.lock();
        if (!b || !b->onScreen()) continue;
        const float bh = b->getHeightInPixels(), bw = b->getWidthInPixels();
        const float x0 = (w - bw) * 0.5f;
        // The origin is at the bottom left: a 150 pixel banner at the top of a 1920 pixel screen
        // starts at y = 1770.
        const float y0 = b->position() == AdPosition::Top ? h - bh : 0;
        banner.box({x0, y0}, {x0 + bw, y0 + bh}, kBannerBack);
        banner.box({x0 + 8, y0 + bh * 0.2f}, {x0 + 8 + bh * 0.6f, y0 + bh * 0.8f}, kAccent);
        banner.text("TEST AD  -  banner", {x0 + bh, y0}, {x0 + bw - 8, y0 + bh}, bh * 0.38f, kBannerInk);
    }

    if (g_showing) {
        const Showing& s = *g_showing;
        const ScreenPainter full(kFullScreenSortOrder);
        const bool video = rewardedFormat(s.ad->format());
        full.box({0, 0}, {w, h}, video ? kVideoBack : kInterstitialBack);
        // Text sizes are given for a short side of 540 pixels; at 1080 the unit is 2 and the title
        // is 128 high.
        const float unit = std::min(w, h) / 540.0f;
        full.text("TEST AD", {0, h * 0.62f}, {w, h * 0.72f}, 64 * unit, Color::white());
        if (video) {
            full.text(s.ad->format() == AdFormat::Rewarded ? "Rewarded video" : "Rewarded interstitial",
                      {0, h * 0.54f}, {w, h * 0.6f}, 34 * unit, {0.8f, 0.8f, 0.85f, 1});
            // The video's progress and its countdown.
            const float t =
                s.videoSeconds > 0 ? static_cast<float>(std::min(1.0, s.elapsed / s.videoSeconds)) : 1;
            // The bar spans the middle 80 percent of the width. On 1080 pixels it runs from 108 to
            // 972, and halfway through the video the fill ends at 540. A video of zero length
            // shows a full bar, which avoids dividing by zero.
            const Vector2 bmin{w * 0.1f, h * 0.45f}, bmax{w * 0.9f, h * 0.45f + 18 * unit};
            full.box(bmin, bmax, {0.25f, 0.25f, 0.3f, 1});
            full.box(bmin, {bmin.x + (bmax.x - bmin.x) * t, bmax.y}, kAccent);
            // The countdown rounds up: with 4.2 seconds left it says 5, and it doesn't reach 0
            // while time remains.
            char line[64];
            if (s.rewarded)
                std::snprintf(line, sizeof line, "Reward earned!");
            else
                std::snprintf(line, sizeof line, "Reward in %d s",
                              static_cast<int>(std::ceil(std::max(0.0, s.videoSeconds - s.elapsed))));
            full.text(line, {0, h * 0.33f}, {w, h * 0.42f}, 44 * unit, s.rewarded ? kAccent : Color::white());
        } else {
            full.text("Interstitial", {0, h * 0.54f}, {w, h * 0.6f}, 34 * unit, {0.85f, 0.88f, 1, 1});
        }
        auto [cmin, cmax] = closeButton();
        full.box(cmin, cmax, kCloseBack);
        full.text("X", cmin, cmax, (cmax.y - cmin.y) * 0.6f, {0.1f, 0.1f, 0.1f, 1});
    }
}

}  // namespace engine::ads
