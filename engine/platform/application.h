#pragma once
// Application services: frame rate, system language, quitting, folders, internet reachability, URL opening,
// screen size and density. Set up once at start-up with configure(); read from anywhere on the main thread.
#include <functional>
#include <optional>
#include <string>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

struct ApplicationConfig {
    std::string
        dataDir;  // writable data folder; empty: $XDG_DATA_HOME/switchback or ~/.local/share/switchback
    std::string assetDir;  // read-only asset folder; empty: the build's or the installed assets/ folder
    bool offline = false;  // forces "not reachable"
};

class Application {
  public:
    // Resolves and creates the folders. Throws std::runtime_error when the data folder cannot be made.
    static void configure(const ApplicationConfig& config);

    static void setTargetFrameRate(int fps);
    static int targetFrameRate();  // -1: as fast as the host likes (vsync in a window)

    // Language of the process locale, named as the engine names languages: "English", "ChineseSimplified",
    // ...
    static std::string systemLanguage();
    // The same mapping for a locale name such as "zh_CN.UTF-8" (exposed for tests).
    static std::string languageFromLocale(const std::string& locale);

    // Asks the running engine to stop after the current frame.
    static void quit();

    // Listeners told on the main thread when the application goes to the background (true) or comes back
    // (false), and once when it ends, after its last frame, whichever way it ends. Progress that must not be
    // lost is saved there.
    using ListenerId = int;
    static ListenerId addPauseListener(std::function<void(bool paused)> listener);
    static ListenerId addQuitListener(std::function<void()> listener);
    static void removeListener(ListenerId id);
    // Called by the hosts and by the program's end.
    static void notifyPause(bool paused);
    static void notifyQuit();

    static const std::string& persistentDataPath();   // writable data folder
    static const std::string& dataPath();             // read-only asset folder
    static const std::string& streamingAssetsPath();  // dataPath() + "/StreamingAssets"
    static const std::string& temporaryCachePath();

    static NetworkReachability internetReachability();
    static void setOffline(bool offline);
    // Reports this reachability whatever the interfaces say (tests; --offline still wins). Empty: look.
    static void overrideReachability(std::optional<NetworkReachability> reachability);

    // Starts the desktop's opener for the address, without a shell. Returns false when none could start.
    static bool openURL(const std::string& url);

    // Screen (window or headless frame) size in pixels and density in dots per inch; set by the host. The
    // one screen record of engine/core/screen.h, seen from here.
    static int screenWidth();
    static int screenHeight();
    static float screenDpi();
    static void setScreen(int width, int height, float dpi);

    // The window has the keyboard focus (always true headless); set by the host.
    static bool isFocused();
    static void setFocused(bool focused);

    // True while a scene is being edited rather than played (layout helpers act only then).
    static bool isEditor();
    static void setEditor(bool editing);
};

}  // namespace engine
