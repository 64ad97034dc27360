#pragma once
// The ad screen: where the advertising SDK shows its ads. A banner strip at the top (or bottom) of the
// screen, and one full-screen ad at a time over everything: an interstitial with a close button, or a
// rewarded video with a countdown, a close button and its reward at the end. Closing a video before its
// end grants nothing. While a full-screen ad is up it takes every input of the frame (the close button,
// Escape), and with the SDK's pause option game time stands still.
//
// The engine context installs it after the input, so that the screen sees the input first; tests may
// install one of their own:
//     auto ads = engine::ads::AdScreen::install(engine);
// The screen also runs the SDK's main-thread queue (frame phase 9) and moves the network's clock on.
#include <memory>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace engine::ads {

class Ad;
class BannerView;
struct AdSize;
enum class AdFormat;

class AdScreen {
  public:
    // Throws std::logic_error when a screen is installed already.
    static std::unique_ptr<AdScreen> install(Engine& engine);
    static AdScreen* current();
    ~AdScreen();
    AdScreen(const AdScreen&) = delete;
    AdScreen& operator=(const AdScreen&) = delete;

    // The full-screen ad that is up, if any.
    static bool fullScreenAdShowing();
    static std::optional<AdFormat> showingFormat();
    // The close button of the full-screen ad that is up, in pixels (origin bottom left).
    static std::pair<Vector2, Vector2> closeButton();
    // As if the close button were pressed.
    static void closeFullScreenAd();
    // Banners on screen now (loaded, shown, not destroyed).
    static int bannersOnScreen();

    // For the SDK (main thread).
    static void trackBanner(std::shared_ptr<BannerView> banner);
    static void present(std::shared_ptr<Ad> ad);
    static void dismiss(const Ad* ad);
    static float bannerHeightPixels(const AdSize& size);
    static float bannerWidthPixels(const AdSize& size);

  private:
    explicit AdScreen(Engine& engine);
    void hostEvents(double realDelta);
    void draw();

    Engine* engine_;
    std::vector<Engine::SystemId> systems_;
    double realTime_ = 0;
    double nextReachabilityCheck_ = 0;
};

}  // namespace engine::ads
