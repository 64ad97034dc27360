/*
 * Holds process-wide settings in one State object, reached through state(), and answers questions
 * about the platform from it, the environment and system calls. configure() works out the folders
 * and must succeed before a path is handed out, so the path getters run it with defaults if nobody
 * has. Hosts push in focus, pause and screen values, which other code reads back or receives
 * through listeners. Reachability is guarded by atomics and a lock; the other settings are plain
 * data for the main thread.
 */
#include "engine/platform/application.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/screen.h"

#ifndef SWITCHBACK_DEFAULT_ASSET_DIR
#define SWITCHBACK_DEFAULT_ASSET_DIR ""
#endif

extern char** environ;

namespace engine {

namespace fs = std::filesystem;

namespace {
struct State {
    std::string dataDir, assetDir, streamingDir, tempDir;
    std::atomic<bool> offline{false};
    // -1 means no override; anything from 0 up is a NetworkReachability value, so NotReachable (0)
    // can be forced too.
    std::atomic<int> forcedReachability{-1};
    int targetFps = -1;
    bool focused = true;
    bool editor = false;
    bool configured = false;
    // Pause and quit listeners share one list and one id sequence; each entry fills one callback
    // and leaves the other empty.
    struct Listener {
        Application::ListenerId id;
        std::function<void(bool)> pause;
        std::function<void()> quit;
    };
    std::vector<Listener> listeners;
    Application::ListenerId nextListener = 1;
};
// Built on first use, so it is ready even when static initialisers elsewhere call in.
State& state() {
    static State s;
    return s;
}

// An empty variable counts as unset. With neither variable usable the data lands in the system's
// temporary folder, which may not survive a reboot.
std::string defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/switchback";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/switchback";
    return (fs::temp_directory_path() / "switchback").string();
}

std::string defaultAssetDir() {
    if (const char* e = std::getenv("SWITCHBACK_ASSETS"); e && *e) return e;
    // Next to the executable first (an installed or copied game), then the build tree's folder.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/game/bin/play this tries /opt/game/bin/assets, then /opt/game/assets. A folder
        // counts when it holds StreamingAssets, so an unrelated folder named assets is passed
        // over.
        for (fs::path candidate : {exe.parent_path() / "assets", exe.parent_path().parent_path() / "assets"})
            if (fs::is_directory(candidate / "StreamingAssets", ec)) return candidate.string();
    }
    return SWITCHBACK_DEFAULT_ASSET_DIR;
}

void ensureConfigured() {
    if (!state().configured) Application::configure({});
}
}  // namespace

void Application::configure(const ApplicationConfig& config) {
    State& s = state();
    s.dataDir = config.dataDir.empty() ? defaultDataDir() : config.dataDir;
    s.assetDir = config.assetDir.empty() ? defaultAssetDir() : config.assetDir;
    while (s.assetDir.size() > 1 && s.assetDir.back() == '/') s.assetDir.pop_back();
    s.streamingDir = s.assetDir + "/StreamingAssets";
    s.offline = config.offline;
    std::error_code ec;
    fs::create_directories(s.dataDir, ec);
    if (ec || !fs::is_directory(s.dataDir))
        throw std::runtime_error("cannot create the data folder " + s.dataDir + ": " + ec.message());
    // canonical() needs an existing path, hence its place after the creation. It makes a relative
    // folder absolute, so a later change of working directory does not move it.
    s.dataDir = fs::canonical(s.dataDir).string();
    s.tempDir = (fs::temp_directory_path() / "switchback-cache").string();
    fs::create_directories(s.tempDir, ec);
    Resources::setFolder(s.assetDir + "/Resources");
    // Set last: if the data folder fails on a first call, the flag stays false and the next path
    // getter tries again.
    s.configured = true;
}

void Application::setTargetFrameRate(int fps) {
    state().targetFps = fps;
}
int Application::targetFrameRate() {
    return state().targetFps;
}

std::string Application::languageFromLocale(const std::string& locale) {
    std::string l = locale;
    // Drops encoding and modifier: "pt_BR.UTF-8" becomes "pt_BR", and "C.UTF-8" becomes "C", which
    // the next line reads as English.
    if (auto dot = l.find_first_of(".@"); dot != std::string::npos) l = l.substr(0, dot);
    if (l.empty() || l == "C" || l == "POSIX") return "English";
    std::string lang = l.substr(0, l.find('_'));
    std::string region = l.find('_') != std::string::npos ? l.substr(l.find('_') + 1) : "";
    // Chinese is the one language where the region decides: "zh_TW" is Traditional, while "zh_CN"
    // and a bare "zh" are Simplified.
    if (lang == "zh") {
        if (region == "TW" || region == "HK" || region == "MO") return "ChineseTraditional";
        return "ChineseSimplified";
    }
    static const std::pair<const char*, const char*> names[] = {
        {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},    {"be", "Belarusian"},
        {"bg", "Bulgarian"},     {"ca", "Catalan"},       {"cs", "Czech"},     {"da", "Danish"},
        {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},  {"fo", "Faroese"},
        {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},    {"el", "Greek"},
        {"he", "Hebrew"},        {"hu", "Hungarian"},     {"is", "Icelandic"}, {"id", "Indonesian"},
        {"it", "Italian"},       {"ja", "Japanese"},      {"ko", "Korean"},    {"lv", "Latvian"},
        {"lt", "Lithuanian"},    {"nb", "Norwegian"},     {"no", "Norwegian"}, {"nn", "Norwegian"},
        {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},  {"ru", "Russian"},
        {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"sk", "Slovak"},    {"sl", "Slovenian"},
        {"es", "Spanish"},       {"sv", "Swedish"},       {"th", "Thai"},      {"tr", "Turkish"},
        {"uk", "Ukrainian"},     {"vi", "Vietnamese"},    {"hi", "Hindi"}};
    for (auto& [code, name] : names)
        if (lang == code) return name;
    return "Unknown";
}

std::string Application::systemLanguage() {
    // The first of the usual variables that is set decides, as setlocale would.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return languageFromLocale(v);
    return "English";
}

void Application::quit() {
    if (Engine* e = Engine::instance()) e->requestQuit();
}

Application::ListenerId Application::addPauseListener(std::function<void(bool)> listener) {
    // The entry takes the current number and the return below moves it on, so ids start at 1 and
    // are not reused after a removal.
    state().listeners.push_back({state().nextListener, std::move(listener), nullptr});
    return state().nextListener++;
}

Application::ListenerId Application::addQuitListener(std::function<void()> listener) {
    state().listeners.push_back({state().nextListener, nullptr, std::move(listener)});
    return state().nextListener++;
}

void Application::removeListener(ListenerId id) {
    std::erase_if(state().listeners, [id](const State::Listener& l) { return l.id == id; });
}

// A listener may add or remove listeners: the walk goes over a copy.
void Application::notifyPause(bool paused) {
    // Because of the copy, a listener removed during the walk is still called this time, and one
    // added waits for the next notice.
    auto listeners = state().listeners;
    for (auto& l : listeners)
        if (l.pause) l.pause(paused);
}

void Application::notifyQuit() {
    auto listeners = state().listeners;
    for (auto& l : listeners)
        if (l.quit) l.quit();
}

const std::string& Application::persistentDataPath() {
    ensureConfigured();
    return state().dataDir;
}
const std::string& Application::dataPath() {
    ensureConfigured();
    return state().assetDir;
}
const std::string& Application::streamingAssetsPath() {
    ensureConfigured();
    return state().streamingDir;
}
const std::string& Application::temporaryCachePath() {
    ensureConfigured();
    return state().tempDir;
}

NetworkReachability Application::internetReachability() {
    if (state().offline) return NetworkReachability::NotReachable;
    if (int forced = state().forcedReachability; forced >= 0) return static_cast<NetworkReachability>(forced);
    // A non-loopback interface that is up and has an address counts as a local network. The interfaces are
    // read at most once a second: callers ask every frame, and each reading is a round of system calls.
    static std::mutex lock;
    static std::chrono::steady_clock::time_point readAt;
    // The flag forces the first reading, since a default readAt says nothing about when one was
    // made.
    static bool haveReading = false, found = false;
    std::lock_guard hold(lock);
    const auto now = std::chrono::steady_clock::now();
    if (!haveReading || now - readAt >= std::chrono::seconds(1)) {
        ifaddrs* list = nullptr;
        // Cleared first, so a failed getifaddrs() reports no network until the next reading.
        found = false;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
                // ifa_addr can be null for an interface without an address, so it is tested before
                // its family is read.
                if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
                int family = a->ifa_addr->sa_family;
                // Linux also lists link-level entries (AF_PACKET) for interfaces without an IP
                // address; those do not count.
                if (family == AF_INET || family == AF_INET6) found = true;
            }
            freeifaddrs(list);
        }
        readAt = now;
        haveReading = true;
    }
    // The interface check does not tell a carrier connection apart: that value comes only from an
    // override.
    return found ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void Application::setOffline(bool offline) {
    state().offline = offline;
}

void Application::overrideReachability(std::optional<NetworkReachability> reachability) {
    state().forcedReachability = reachability ? static_cast<int>(*reachability) : -1;
}

bool Application::openURL(const std::string& url) {
    if (url.empty()) return false;
    // The address is one argument of the opener; it never passes through a shell.
    const char* opener = "xdg-open";
    // argv wants writable characters, so the address is copied; arg must live until the spawn call
    // returns.
    std::string arg = url;
    char* argv[] = {const_cast<char*>(opener), arg.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Searches PATH for the opener and returns the error number itself rather than setting errno.
    // Zero means the opener started, not that it could show the address.
    int rc = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        log::warning(std::string("cannot open the address: no ") + opener + " could start");
        return false;
    }
    // Reap the opener in the background so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        // Blocks until the opener exits, which may take long; hence a detached thread with its own
        // copy of pid.
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

int Application::screenWidth() {
    return screenSize().width;
}
int Application::screenHeight() {
    return screenSize().height;
}
float Application::screenDpi() {
    // The engine:: prefix is needed: a bare screenDpi() would find this member and call itself
    // without end.
    return engine::screenDpi();
}
void Application::setScreen(int width, int height, float dpi) {
    setScreenSize(width, height);
    setScreenDpi(dpi);
}

bool Application::isFocused() {
    return state().focused;
}
void Application::setFocused(bool focused) {
    state().focused = focused;
}

bool Application::isEditor() {
    return state().editor;
}
void Application::setEditor(bool editing) {
    state().editor = editing;
}

}  // namespace engine
