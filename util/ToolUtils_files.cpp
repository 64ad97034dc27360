/*
 * Reads files and property lists, builds file and folder names, and holds small platform helpers
 * such as message boxes, C string buffers, timestamps and a click limiter. An asset read checks
 * the name, joins it to the assets folder and lets readBytes choose between the local file and the
 * web loader; the bytes are then decoded as text or parsed as a list. A failed local read throws,
 * while a failed web read logs a warning and yields no bytes. Message boxes go through static
 * presenters, and the click limiter keeps its times in a static map.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/application.h"
#include "engine/platform/web_loader.h"
#include "util/TextEncoding.h"
#include "util/ToolUtils.h"

namespace fs = std::filesystem;

// Time of the last accepted click for each key, shared by both CanClick overloads.
std::unordered_map<std::string, float> ToolUtils::s_canClickLastTimeMap;
OnActionCallbackDelegate ToolUtils::last_callback_delegate;
std::function<void(const std::string&)> ToolUtils::s_messageBoxPresenter;
std::function<void(const std::string&, int, const OnActionCallbackDelegate&)>
    ToolUtils::s_messageBoxYesNoPresenter;

namespace {

// How long a read through the web loader may take before it is given up.
constexpr double kWebReadLimitSeconds = 5.0;

bool isAddress(const std::string& path) {
    return path.find("://") != std::string::npos;
}

// A relative path that climbs out of the folder it is joined to.
void refuseClimbingOut(const std::string& relative, const char* what) {
    // Whole path parts are compared, so "a..b" passes, while "a/../b" is refused even though it
    // would end up inside the folder.
    for (const auto& part : fs::path(relative))
        if (part == "..")
            throw std::invalid_argument(std::string(what) + " may not lead out of its folder: " + relative);
}

std::vector<uint8_t> readLocalBytes(const std::string& path) {
    // The error number comes in as an argument, so errno is read before the path and the exception
    // are built, which could change it.
    auto fail = [&](int err) {
        throw fs::filesystem_error("cannot read the file", fs::path(path),
                                   std::error_code(err, std::generic_category()));
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno);
    // Opening a directory for reading succeeds on POSIX systems, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    std::vector<uint8_t> bytes;
    // The reported size only saves reallocations. The loop reads until read() returns 0, so a file
    // that reports size 0 or grows meanwhile still arrives whole.
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// The address without user name and password, for the log.
std::string shownAddress(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t hostStart = scheme + 3;
    // Only an "@" before the first slash after the scheme ends the user name and password; a later
    // one belongs to the path.
    size_t at = url.find('@', hostStart), slash = url.find('/', hostStart);
    if (at == std::string::npos || (slash != std::string::npos && at > slash)) return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

// The body the web loader brings within the limit, or nothing (with a warning saying why).
std::optional<std::vector<uint8_t>> fetch(const std::string& url) {
    engine::WebLoader loader(url);
    // Waits on the loader rather than spinning: the engine's real-time clock only moves between frames.
    if (!loader.waitFor(kWebReadLimitSeconds)) {
        // The text spells out the limit itself, so it has to change together with
        // kWebReadLimitSeconds.
        engine::log::warning("reading " + shownAddress(url) + " took more than 5 seconds; it was given up");
        return std::nullopt;
    }
    if (std::string error = loader.error(); !error.empty()) {
        engine::log::warning("cannot read " + shownAddress(url) + ": " + error);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes = loader.bytes();
    loader.dispose();
    return bytes;
}

std::vector<uint8_t> readBytes(const std::string& fullPath) {
    if (!isAddress(fullPath)) return readLocalBytes(fullPath);
    auto bytes = fetch(fullPath);
    // An empty result can therefore mean an empty file or a failed web read; callers cannot tell
    // the two apart.
    return bytes ? std::move(*bytes) : std::vector<uint8_t>();
}

std::string assetPath(const std::string& path) {
    refuseClimbingOut(path, "an asset path");
    return engine::Application::streamingAssetsPath() + "/" + path;
}

const char* kindName(const engine::PlistValue& v) {
    // Indexed by the position of the alternative held in the storage, so the names must keep the
    // order of those alternatives. Two of them are integers, hence the repeated name.
    static const char* names[] = {"boolean", "integer", "integer", "real", "string",
                                  "date",    "data",    "uid",     "list", "map"};
    return names[v.storage().index()];
}

// A binary list goes to the reader as it is; any other file is read as text and handed over as UTF-8, so
// an XML list in UTF-16 arrives as well as one in UTF-8.
std::optional<engine::PlistValue> readAssetPlist(const std::string& path) {
    std::vector<uint8_t> bytes = readBytes(assetPath(path));
    static constexpr uint8_t kBinary[] = {'b', 'p', 'l', 'i', 's', 't'};
    // The length is tested first, because std::equal would read past the end of a file shorter
    // than the marker.
    if (bytes.size() >= sizeof kBinary && std::equal(kBinary, kBinary + sizeof kBinary, bytes.begin()))
        return engine::PropertyList::parse(bytes);
    std::string text = TextEncoding::decodeBytes(bytes);
    return engine::PropertyList::parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

// ---- File names and folders ----------------------------------------------------------------------------

std::string ToolUtils::CreateFileName(const std::string& path, int no, const std::string& suffix,
                                      int minDigits) {
    if (minDigits < 0 || minDigits > 99)
        throw std::invalid_argument("minDigits must lie between 0 and 99, not " + std::to_string(minDigits));
    // The number is formatted on its own: path and suffix are never read as a pattern.
    std::string digits = std::to_string(std::llabs(static_cast<long long>(no)));
    // The sign does not count as a digit: path "img", number -7, suffix ".png" and minDigits 3
    // give "img-007.png". A longer number is never cut.
    if (digits.size() < static_cast<size_t>(minDigits)) digits.insert(0, minDigits - digits.size(), '0');
    return path + (no < 0 ? "-" : "") + digits + suffix;
}

std::string ToolUtils::GetWritableFolderPath(const std::string& folder) {
    refuseClimbingOut(folder, "a writable folder");
    std::string path = engine::Application::persistentDataPath() + "/" + folder;
    if (!fs::is_directory(path)) fs::create_directories(path);
    return path;
}

std::string ToolUtils::GetTemporaryFolderPath() {
    return engine::Application::temporaryCachePath();
}

std::string ToolUtils::GetCachesFolderPath(const std::string& folder) {
    // The root is the persistent data folder, not the temporary one, so a name gives the same
    // folder here as in GetWritableFolderPath.
    return GetWritableFolderPath(folder);
}

// ---- Text and property-list files ----------------------------------------------------------------------

std::string ToolUtils::ReadFileAllText(const std::string& fullPath) {
    return TextEncoding::decodeBytes(readBytes(fullPath));
}

std::string ToolUtils::ReadStreamingAssetsFileAllText(const std::string& path) {
    return ReadFileAllText(assetPath(path));
}

std::optional<engine::PlistDict> ToolUtils::ReadStreamingAssetsPlist(const std::string& path) {
    auto root = readAssetPlist(path);
    if (!root) return std::nullopt;
    // The map is copied out because root is local to this call. A root of another kind throws,
    // whereas a list the parser could not deliver gives an empty optional.
    if (const auto* map = root->getIf<engine::PlistDict>()) return *map;
    throw InvalidCastError("the property list " + path + " holds a " + kindName(*root) + ", not a map");
}

std::optional<engine::PlistArray> ToolUtils::ReadStreamingAssetsPlistArray(const std::string& path) {
    auto root = readAssetPlist(path);
    if (!root) return std::nullopt;
    if (const auto* list = root->getIf<engine::PlistArray>()) return *list;
    throw InvalidCastError("the property list " + path + " holds a " + kindName(*root) + ", not a list");
}

// ---- Message boxes -------------------------------------------------------------------------------------

void ToolUtils::ShowMessageBox(const std::string& titleAndMessage) {
    if (s_messageBoxPresenter) s_messageBoxPresenter(titleAndMessage);
}

void ToolUtils::ShowMessageBox(const std::string& title, const std::string& message) {
    ShowMessageBox(title + "|" + message);
}

void ToolUtils::ShowMessageBoxYesNo(const std::string& titleAndMessage, int callbackTag,
                                    OnActionCallbackDelegate callback) {
    // Without a presenter the question is dropped and the callback is not called.
    if (s_messageBoxYesNoPresenter) s_messageBoxYesNoPresenter(titleAndMessage, callbackTag, callback);
}

void ToolUtils::ShowMessageBoxYesNo(const std::string& title, const std::string& message, int callbackTag,
                                    OnActionCallbackDelegate callback) {
    ShowMessageBoxYesNo(title + "|" + message, callbackTag, std::move(callback));
}

// ---- Native strings ------------------------------------------------------------------------------------

char* ToolUtils::CreateAnsi(const std::string& str) {
    // The caller owns this buffer and gives it back through ReleaseAnsi; coming from malloc, it
    // must not go to delete. The extra byte holds the closing zero, so "abc" takes 4 bytes.
    auto* buffer = static_cast<char*>(std::malloc(str.size() + 1));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, str.data(), str.size());
    buffer[str.size()] = '\0';
    return buffer;
}

void ToolUtils::ReleaseAnsi(char* ptr) {
    std::free(ptr);
}

std::string ToolUtils::AnsiToStr(const char* ptr) {
    return ptr ? std::string(ptr) : std::string();
}

// ---- Platform ------------------------------------------------------------------------------------------

void ToolUtils::OpenURL(const std::string& url) {
    engine::Application::openURL(url);
}

std::string ToolUtils::GetSystemYMDHMS() {
    return GetSystemYMDHMS(std::time(nullptr));
}

std::string ToolUtils::GetSystemYMDHMS(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    char out[32];
    // The tm fields count years from 1900 and months from 0, so tm_year 124 with tm_mon 2 prints
    // as "202403".
    std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return out;
}

bool ToolUtils::CanClick(float t) {
    return CanClick("_default_", t);
}

bool ToolUtils::CanClick(const std::string& key, float t) {
    float now = engine::Time::realtimeSinceStartup();
    auto it = s_canClickLastTimeMap.find(key);
    if (it == s_canClickLastTimeMap.end()) {
        s_canClickLastTimeMap.emplace(key, now);
        return true;
    }
    // Only an accepted click moves the stored time, so refused clicks do not lengthen the wait.
    // With t = 0.5 and a click accepted at 10.0, one at 10.3 is refused and one at 10.6 accepted.
    if (now - it->second > t) {
        it->second = now;
        return true;
    }
    return false;
}
