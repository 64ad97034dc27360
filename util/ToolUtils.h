#pragma once
// ToolUtils: the framework's static utility class. Its operations are grouped by theme, one source file
// per theme (ToolUtils_<theme>.cpp); every theme declares its operations and static fields here.
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/shared_atomic.h"
#include "engine/services/property_list.h"

// A property list whose root is not of the kind asked for.
class InvalidCastError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Callback of a yes/no message box: the tag given with the box and the answer.
using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;

class ToolUtils {
  public:
    using Vector2 = engine::Vector2;
    using Vector3 = engine::Vector3;
    using Color = engine::Color;

    // ---- Geometry, maths and colour (ToolUtils_maths.cpp) -------------------------------------------

    // One 32-bit cell seen as a float and as an integer; Sqrt reinterprets float bits through it.
    union FloatIntUnion {
        float f;
        int32_t i;
    };

    // sin(k degrees) for k = 0..359, rounded to 5 decimal places: a contract, not an approximation
    // detail (HighPerformanceSin(1) is 0.01745).
    static const std::array<float, 360> s_sin_values;

    // Nearest point of the segment linePt1-linePt2 to point. True when the foot of the perpendicular
    // lies strictly inside the segment (retPoint is the foot, d the distance to the line); otherwise
    // retPoint is the nearer end (linePt2 on a tie) and d the distance to it.
    static bool ClosestPointOnLine(Vector2 linePt1, Vector2 linePt2, Vector2 point, Vector2& retPoint,
                                   float& d);
    // Signed angle in degrees from one vector to the other, -180 to 180; counter-clockwise is positive.
    static float CalcIncludedAngle(Vector2 from, Vector2 to);
    // Even-odd test against the closed polygon through the vertices in order.
    static bool IsPointInPoly(Vector2 testPoint, std::span<const Vector2> poly);
    // value limited to [min, max], but allowed to overshoot by an eased amount that reaches
    // |bufferFactor| x range when the excess reaches damping x range.
    static float Clamp(float value, float min, float max, float bufferFactor, float damping = 2.0f);
    // Table sine and cosine of whole degrees (fractions are dropped toward zero).
    static float HighPerformanceSin(float angle);
    static float HighPerformanceCos(float angle);
    // Square root by one Newton step on the reciprocal square root (about 0.2% low).
    static float Sqrt(float number);
    static Color Hue2RGB(int hue, float alpha = 1.0f);
    static float RGB2Hue(Color color);
    // MD5 (RFC 1321) of the text encoded as ASCII (a character outside ASCII digests as "?"), as 32
    // upper-case hexadecimal digits.
    static std::string Md5(std::string_view input);
    static std::string Md5(std::u16string_view input);
    // Uniform integer in [0, count) from the engine's generator; 0 when count <= 0.
    static int RandomInt(int count);
    // "(x,y)": the characters between the first and the comma, and between the comma and the last.
    // (0, 0) when there is no comma or it comes first; a comma as the last character leaves no room for y
    // and raises std::out_of_range.
    static Vector2 ParsePositionString(std::string_view str);
    // "(x, y)" and "(x, y, z)", as the vectors print themselves. Texts that lack the commas or are too
    // short for the pieces raise std::out_of_range. A piece that is not a number gives 0.
    static Vector2 ParseVector2String(std::string_view str);
    static Vector3 ParseVector3String(std::string_view str);
    // Density-independent pixels (160 per inch) and pixels at the screen's density; unchanged at 0 dpi.
    static float Dp2Pixel(float dp);
    static Vector2 Dp2Pixel(Vector2 dp);
    static Vector3 Dp2Pixel(Vector3 dp);
    static float Pixel2Dp(float pixel);
    static Vector2 Pixel2Dp(Vector2 pixel);

    // ---- Files, paths, text assets and message boxes (ToolUtils_files.cpp) ---------------------------

    // Per key, the real time since start-up (seconds) of the last accepted click.
    static std::unordered_map<std::string, float> s_canClickLastTimeMap;
    // Slot for the callback of a pending yes/no box; no operation of the library sets or calls it.
    static OnActionCallbackDelegate last_callback_delegate;
    // Where a platform offers a dialog it can attach here; while empty, the boxes show nothing and never
    // call back (as on the target phones).
    static std::function<void(const std::string& titleAndMessage)> s_messageBoxPresenter;
    static std::function<void(const std::string& titleAndMessage, int callbackTag,
                              const OnActionCallbackDelegate& callback)>
        s_messageBoxYesNoPresenter;

    // path + no with at least minDigits digits (leading zeros; the sign in front) + suffix. path and
    // suffix are taken literally. minDigits outside 0..99 raises std::invalid_argument.
    static std::string CreateFileName(const std::string& path, int no, const std::string& suffix = "",
                                      int minDigits = 3);
    // The writable data folder + "/" + folder, created with its parents when missing. A folder that would
    // lead out of the data folder ("..") raises std::invalid_argument; one that cannot be made raises
    // std::filesystem::filesystem_error.
    static std::string GetWritableFolderPath(const std::string& folder = "");
    static std::string GetTemporaryFolderPath();
    static std::string GetCachesFolderPath(const std::string& folder = "");
    // A local file's text (UTF-8 unless a byte-order mark says otherwise; a missing or unreadable file
    // raises std::filesystem::filesystem_error), or, for an address ("://"), the text the engine's web
    // loader brings within 5 seconds; "" when it brings nothing in time or the load fails.
    static std::string ReadFileAllText(const std::string& fullPath);
    // A file of the read-only asset folder; a path that would lead out of it raises std::invalid_argument.
    static std::string ReadStreamingAssetsFileAllText(const std::string& path);
    // A property list of the asset folder (XML or binary). None for an empty file; a root of the other
    // kind raises InvalidCastError, a malformed list engine::PropertyListError.
    static std::optional<engine::PlistDict> ReadStreamingAssetsPlist(const std::string& path);
    static std::optional<engine::PlistArray> ReadStreamingAssetsPlistArray(const std::string& path);

    static void ShowMessageBox(const std::string& titleAndMessage);
    static void ShowMessageBox(const std::string& title, const std::string& message);
    static void ShowMessageBoxYesNo(const std::string& titleAndMessage, int callbackTag,
                                    OnActionCallbackDelegate callback);
    static void ShowMessageBoxYesNo(const std::string& title, const std::string& message, int callbackTag,
                                    OnActionCallbackDelegate callback);

    // A zero-terminated copy of str in a native buffer (malloc) that the caller gives back with
    // ReleaseAnsi. The platform's narrow encoding is UTF-8.
    static char* CreateAnsi(const std::string& str);
    static void ReleaseAnsi(char* ptr);
    // The zero-terminated string at ptr ("" for a null pointer); the memory stays the caller's.
    static std::string AnsiToStr(const char* ptr);

    // Asks the desktop to open the address (no shell is involved) and returns at once.
    static void OpenURL(const std::string& url);
    // Local date and time as "yyyyMMddHHmmss"; the second form for a given moment.
    static std::string GetSystemYMDHMS();
    static std::string GetSystemYMDHMS(std::time_t moment);
    // True at most once per t seconds of real time per key, measured from the last accepted call.
    static bool CanClick(float t = 0.5f);
    static bool CanClick(const std::string& key, float t = 0.5f);

    // ---- Ad facade and reward unlocks (ads/ToolUtils_ads.cpp) ------------------------------------------

    // Callback of the reward-video events: the unlock key and the reward value.
    using RewardVideoCallbackDelegate =
        std::function<void(const std::string& getFreeLockKey, int32_t rewarded)>;
    // An event whose subscriber list is swapped as a whole for a new one (compare and swap, retried), so
    // subscribing and unsubscribing are safe from any thread.
    class RewardVideoEvent {
      public:
        using SubscriptionId = uint64_t;
        SubscriptionId subscribe(RewardVideoCallbackDelegate callback);
        // False when the subscription is not (or no longer) there.
        bool unsubscribe(SubscriptionId id);
        size_t subscriberCount() const;
        void raise(const std::string& getFreeLockKey, int32_t rewarded) const;

      private:
        using List = std::vector<std::pair<SubscriptionId, RewardVideoCallbackDelegate>>;
        engine::SharedAtomic<const List> list_{std::make_shared<const List>()};
        std::atomic<SubscriptionId> next_{1};
    };

    static RewardVideoEvent OnGetFreeRewardVideoCallback;
    static RewardVideoEvent OnGetFreeRewardVideoClose;
    static RewardVideoEvent OnGetFreeRewardVideoStart;

    // Show operations go to the ad service only while the device reaches the internet.
    static void ShowBanner();
    static void ShowInterstitial();
    static void ShowAdReward();
    static void HideAds();

    static bool IsGetFreeUnlocked(const std::string& getFreeLockKey);
    static void SetGetFreeUnlocked(const std::string& getFreeLockKey, bool value);
    static void ClearGetFreeUnlocked();
    static bool IsGetFreeRewardVideoReady();
    static std::string GetLastRewardVideoLockKey();

  private:
    static std::unordered_map<std::string, bool> s_getFreeUnlockedMap;
    static std::string s_lastWatchGetFreeLockKey;
};
