/*
 * Exercises the ToolUtils helpers for file names, folders, texts, property lists, message boxes,
 * native strings, web addresses, time stamps and click throttling. The file cases write known
 * bytes into a fresh temporary folder or serve them from a local web server, read them back
 * through the helper and compare the result. Cases that need engine folders or engine time run in
 * fixtures with a running engine; the others call the static functions directly. Message box
 * presenters and click times are statics shared by the whole process, so the cases that use them
 * have to clear them.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "tests/engine/platform/local_http_server.h"
#include "tests/support/test_support.h"
#include "util/PlatformHelper.h"
#include "util/TextEncoding.h"
#include "util/ToolUtils.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary that is flushed and closed at the end of the statement, so the file is
// complete when the function returns. Binary mode and the string's own length keep zero bytes as
// they are.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A running engine with its folders in a fresh temporary place.
class ToolUtilsFiles : public testing_support::EngineTest {
  protected:
    // The folders are made first and the engine is then pointed at them; the two paths are read
    // back only after configure, since before it they would not lie under this root.
    ToolUtilsFiles() {
        root = testing_support::makeTempDir();
        fs::create_directories(root + "/data");
        fs::create_directories(root + "/assets/StreamingAssets");
        engine::Application::configure({root + "/data", root + "/assets", false});
        data = engine::Application::persistentDataPath();
        assets = engine::Application::streamingAssetsPath();
    }
    // Deleting the tree removes symbolic links without following them, so the shared sample files
    // that a case links to stay untouched.
    ~ToolUtilsFiles() override { fs::remove_all(root); }

    // The root is the temporary folder; the other two are the paths as the engine reports them,
    // which the expected values are built from.
    std::string root, data, assets;
};

TEST(ToolUtilsFileNames, NumbersArePaddedAndTextsTakenLiterally) {
    struct Case {
        std::string path;
        int no;
        std::string suffix;
        // The least number of digits, the sign not counted: -5 with 3 gives "-005". A longer
        // number is never cut, so 1234 with 3 stays "1234", and 0 adds no padding. INT_MIN is
        // among the cases because its absolute value does not fit an int.
        int minDigits;
        std::string expected;
    } cases[] = {
        {"img", 5, "", 3, "img005"},
        {"img", 5, "", 0, "img5"},
        {"img", -5, "", 3, "img-005"},
        {"img", 0, "", 0, "img0"},
        {"shot_", 7, ".png", 3, "shot_007.png"},
        {"shot_", 1234, ".png", 3, "shot_1234.png"},
        {"n", INT_MIN, "", 3, "n-2147483648"},
        {"n", 42, "", 6, "n000042"},
        // Braces are text, never a pattern.
        {"a{0}", 1, "}{1:X}", 2, "a{0}01}{1:X}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolUtils::CreateFileName(c.path, c.no, c.suffix, c.minDigits), c.expected) << c.expected;
    // Left out, the suffix is empty and the number gets at least three digits.
    EXPECT_EQ(ToolUtils::CreateFileName("img", 5), "img005");
    // A minimum of 0 is accepted above; -1 and 100 lie outside the permitted range and throw.
    EXPECT_THROW(ToolUtils::CreateFileName("img", 5, "", -1), std::invalid_argument);
    EXPECT_THROW(ToolUtils::CreateFileName("img", 5, "", 100), std::invalid_argument);
}

// Asking for a folder creates it together with its parents, and asking again returns the same
// path. Names that leave the base folder are refused as bad arguments, while a name that cannot
// become a folder is a file system error.
TEST_F(ToolUtilsFiles, WritableFoldersAreMadeOnFirstUse) {
    EXPECT_FALSE(fs::exists(data + "/shots"));
    EXPECT_EQ(ToolUtils::GetWritableFolderPath("shots"), data + "/shots");
    EXPECT_TRUE(fs::is_directory(data + "/shots"));
    EXPECT_EQ(ToolUtils::GetWritableFolderPath("shots"), data + "/shots");
    // An empty name means the base folder itself, and the path then ends in a slash.
    EXPECT_EQ(ToolUtils::GetWritableFolderPath(), data + "/");
    EXPECT_EQ(ToolUtils::GetCachesFolderPath("a/b/c"), data + "/a/b/c");
    EXPECT_TRUE(fs::is_directory(data + "/a/b/c"));
    EXPECT_EQ(ToolUtils::GetTemporaryFolderPath(), engine::Application::temporaryCachePath());

    // "a/../../x" goes down one level and up two, so it ends outside. "shots/.." only leads back
    // to the base folder and is refused all the same.
    for (const char* outside : {"..", "../x", "a/../../x", "shots/.."}) {
        SCOPED_TRACE(outside);
        EXPECT_THROW(ToolUtils::GetWritableFolderPath(outside), std::invalid_argument);
    }
    writeBytes(data + "/taken", "a file, not a folder");
    // A plain file already has this name, so no folder can be made there.
    EXPECT_THROW(ToolUtils::GetWritableFolderPath("taken"), fs::filesystem_error);
}

// The mark at the start selects the decoding and is dropped from the text; without one the bytes
// are taken as UTF-8. The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer
// one has to be tried first.
TEST_F(ToolUtilsFiles, LocalTextsHonourByteOrderMarks) {
    struct Case {
        const char* name;
        // Texts with zero bytes are given with their length, or they would end at the first zero.
        // Some literals are split in two because a hex escape takes in all the hex digits after
        // it: an A directly behind \xFE would become part of the number.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "caf\xC3\xA9\nline 2", "caf\xC3\xA9\nline 2"},
        {"utf8bom", "\xEF\xBB\xBFmarked", "marked"},
        {"utf16le",
         std::string("\xFF\xFE"
                     "A\0\xE9\0",
                     6),
         "A\xC3\xA9"},
        {"utf16be", std::string("\xFE\xFF\0A\0\xE9", 6), "A\xC3\xA9"},
        {"utf32le",
         std::string("\xFF\xFE\0\0"
                     "A\0\0\0",
                     8),
         "A"},
        {"broken",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},  // invalid UTF-8 becomes U+FFFD
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = root + "/" + c.name;
        writeBytes(path, c.bytes);
        EXPECT_EQ(ToolUtils::ReadFileAllText(path), c.text);
    }
    EXPECT_THROW(ToolUtils::ReadFileAllText(root + "/nothing-here"), fs::filesystem_error);
    // A folder can be opened on some systems though it has no text to read, so it is tested apart
    // from the missing file.
    EXPECT_THROW(ToolUtils::ReadFileAllText(root), fs::filesystem_error);  // a folder
    // File permissions do not stop the root user from reading, so the locked file is tried only
    // under another account.
    if (geteuid() != 0) {
        writeBytes(root + "/locked", "secret");
        ::chmod((root + "/locked").c_str(), 0);
        EXPECT_THROW(ToolUtils::ReadFileAllText(root + "/locked"), fs::filesystem_error);
    }
}

TEST_F(ToolUtilsFiles, AddressesAreReadThroughTheWebLoader) {
    testing_support::LocalHttpServer server;
    server.serve("/notes.txt", "served text");
    // A served UTF-16 text comes out as "hi", so byte order marks are honoured for addresses as
    // well as for local files.
    server.serve("/wide.txt", std::string("\xFF\xFE"
                                          "h\0i\0",
                                          6));
    server.serve("/gone", "not here", 404);
    EXPECT_EQ(ToolUtils::ReadFileAllText(server.url("/notes.txt")), "served text");
    EXPECT_EQ(ToolUtils::ReadFileAllText(server.url("/wide.txt")), "hi");
    writeBytes(root + "/local.txt", "through file://");
    // The prefix turns a local path into an address, which must lead to the same file.
    EXPECT_EQ(ToolUtils::ReadFileAllText("file://" + root + "/local.txt"), "through file://");

    // A failed address gives an empty text and a warning, where a missing local file throws. The
    // body sent along with the 404 is not taken for the text.
    EXPECT_EQ(ToolUtils::ReadFileAllText(server.url("/gone")), "");
    EXPECT_EQ(logSink->count(engine::LogLevel::Warning, "HTTP status 404", false), 1);
}

// The call blocks until its limit of five seconds and then gives up with an empty text. The upper
// bound leaves three seconds for a slow machine.
TEST_F(ToolUtilsFiles, AnAddressThatNeverAnswersGivesEmptyTextAfterFiveSeconds) {
    testing_support::LocalHttpServer server;
    server.silent("/never");
    auto start = std::chrono::steady_clock::now();
    std::string text = ToolUtils::ReadFileAllText(server.url("/never"));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(text, "");
    EXPECT_GE(seconds, 5.0);
    EXPECT_LT(seconds, 8.0);
    EXPECT_EQ(logSink->count(engine::LogLevel::Warning, "took more than 5 seconds", false), 1);
    // The abandoned load is dropped: the server sees its client hang up.
    for (int i = 0; i < 100 && server.abandonedByClient() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above looks up to 100 times, 50 milliseconds apart, so the hang-up may take about
    // five seconds to be noticed before this fails.
    EXPECT_EQ(server.abandonedByClient(), 1);
}

// Reads texts and property lists by names relative to the streaming assets folder. It also tells
// the outcomes apart: an empty list file gives none, a list of the other kind a cast error,
// damaged data a list error and a missing file a file system error.
TEST_F(ToolUtilsFiles, AssetTextsAndPropertyLists) {
    writeBytes(assets + "/notes.txt", "asset text");
    fs::create_directories(assets + "/sub");
    writeBytes(assets + "/sub/deeper.txt", "deeper");
    EXPECT_EQ(ToolUtils::ReadStreamingAssetsFileAllText("notes.txt"), "asset text");
    EXPECT_EQ(ToolUtils::ReadStreamingAssetsFileAllText("sub/deeper.txt"), "deeper");
    // A path that climbs out is refused as an argument, which differs from the file system error
    // for a name that is merely missing.
    EXPECT_THROW(ToolUtils::ReadStreamingAssetsFileAllText("../../etc/passwd"), std::invalid_argument);
    EXPECT_THROW(ToolUtils::ReadStreamingAssetsFileAllText("missing.txt"), fs::filesystem_error);
    // The argument leaves no trace in the result, which is the assets folder.
    EXPECT_EQ(PlatformHelper::GetURL("anything"), assets);
    EXPECT_EQ(PlatformHelper::Version(), "");

    // The samples are linked into the assets folder and not copied, because the readers take only
    // names below it.
    for (const char* name : {"7.plist", "signedunsigned.plist", "data.bplist", "malformed_dict.bplist"})
        fs::create_symlink(testing_support::sharedData(std::string("plist/") + name), assets + "/" + name);
    writeBytes(assets + "/empty.plist", "");
    // The same XML list as UTF-16 text.
    std::string xml = "<plist version=\"1.0\"><dict><key>k</key><string>\xC3\xA9</string></dict></plist>";
    std::string wide = "\xFF\xFE";
    // Writes the low byte of each unit first, as the mark FF FE announces: the letter é, U+00E9,
    // becomes E9 00. The two characters go in as a list, so a zero byte is appended like any
    // other.
    for (char16_t u : TextEncoding::utf8ToUtf16(xml)) wide += std::string{char(u & 0xFF), char(u >> 8)};
    writeBytes(assets + "/wide.plist", wide);

    auto dates = ToolUtils::ReadStreamingAssetsPlist("7.plist");
    ASSERT_TRUE(dates.has_value());
    EXPECT_EQ(dates->size(), 4u);
    EXPECT_TRUE(dates->at("Time3").is<engine::PlistDate>());
    // A binary list arrives intact: it is not passed through text decoding.
    auto binary = ToolUtils::ReadStreamingAssetsPlist("data.bplist");
    ASSERT_TRUE(binary.has_value());
    EXPECT_TRUE(binary->at("Some Data").is<engine::PlistData>());
    auto widePlist = ToolUtils::ReadStreamingAssetsPlist("wide.plist");
    ASSERT_TRUE(widePlist.has_value());
    // The value comes back as UTF-8, although the list was stored as UTF-16.
    EXPECT_EQ(*widePlist->at("k").getIf<std::string>(), "\xC3\xA9");

    auto list = ToolUtils::ReadStreamingAssetsPlistArray("signedunsigned.plist");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 5u);

    // An empty file is no error: both readers answer with none.
    EXPECT_EQ(ToolUtils::ReadStreamingAssetsPlist("empty.plist"), std::nullopt);
    EXPECT_EQ(ToolUtils::ReadStreamingAssetsPlistArray("empty.plist"), std::nullopt);
    // The root of this sample is an array and that of 7.plist a dictionary, so each reader is
    // given the kind that the other one takes.
    EXPECT_THROW(ToolUtils::ReadStreamingAssetsPlist("signedunsigned.plist"), InvalidCastError);
    EXPECT_THROW(ToolUtils::ReadStreamingAssetsPlistArray("7.plist"), InvalidCastError);
    EXPECT_THROW(ToolUtils::ReadStreamingAssetsPlist("malformed_dict.bplist"), engine::PropertyListError);
    EXPECT_THROW(ToolUtils::ReadStreamingAssetsPlist("absent.plist"), fs::filesystem_error);
}

// The boxes are shown by functions attached from outside. The first half runs with none attached
// and expects silence, so it has to come before the presenters are set.
TEST(ToolUtilsMessageBoxes, ShowNothingUntilAPresenterIsAttached) {
    bool called = false;
    auto callback = [&](int, const std::string&) { called = true; };
    ToolUtils::ShowMessageBox("title", "message");
    ToolUtils::ShowMessageBoxYesNo("title", "message", 7, callback);
    EXPECT_FALSE(called);
    // Without a presenter the callback is not stored for later either.
    EXPECT_FALSE(static_cast<bool>(ToolUtils::last_callback_delegate));

    std::vector<std::string> shown;
    int tag = 0;
    ToolUtils::s_messageBoxPresenter = [&](const std::string& text) { shown.push_back(text); };
    // The yes/no presenter receives the joined text, the tag and the callback. This one answers at
    // once with the tag it was given, so the callback runs before ShowMessageBoxYesNo returns.
    ToolUtils::s_messageBoxYesNoPresenter = [&](const std::string& text, int t,
                                                const OnActionCallbackDelegate& cb) {
        shown.push_back(text);
        tag = t;
        cb(t, "yes");
    };
    ToolUtils::ShowMessageBox("title", "message");
    ToolUtils::ShowMessageBox("one|text");
    ToolUtils::ShowMessageBoxYesNo("Quit?", "Really", 7, callback);
    // Title and message are joined by a bar; a single text that already contains one is passed on
    // unchanged.
    EXPECT_EQ(shown, (std::vector<std::string>{"title|message", "one|text", "Quit?|Really"}));
    EXPECT_EQ(tag, 7);
    EXPECT_TRUE(called);
    // Both statics hold lambdas that refer to locals of this test, so they must be detached before
    // those go out of scope.
    ToolUtils::s_messageBoxPresenter = nullptr;
    ToolUtils::s_messageBoxYesNoPresenter = nullptr;
}

// CreateAnsi hands a buffer over to the caller, who gives it back through ReleaseAnsi. The samples
// hold characters of one, two and three UTF-8 bytes, and the empty string still yields a buffer
// with its terminator.
TEST(ToolUtilsNativeStrings, RoundTripThroughANativeBuffer) {
    for (std::string s : {std::string(""), std::string("plain"), std::string("h\xC3\xA9llo \xE4\xB8\xAD")}) {
        char* p = ToolUtils::CreateAnsi(s);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[s.size()], '\0');
        EXPECT_EQ(ToolUtils::AnsiToStr(p), s);
        EXPECT_EQ(ToolUtils::AnsiToStr(p), s);  // reading does not free
        ToolUtils::ReleaseAnsi(p);
    }
    // A native string ends at its first zero byte.
    char* p = ToolUtils::CreateAnsi(std::string("ab\0cd", 5));
    EXPECT_EQ(ToolUtils::AnsiToStr(p), "ab");
    ToolUtils::ReleaseAnsi(p);
    EXPECT_EQ(ToolUtils::AnsiToStr(nullptr), "");
    // Releasing null is allowed and does nothing, just as reading null gives an empty text.
    ToolUtils::ReleaseAnsi(nullptr);
}

TEST(ToolUtilsPlatform, OpenURLPassesTheAddressWithoutAShell) {
    // A stand-in opener on the search path records the one argument it is given.
    std::string dir = testing_support::makeTempDir();
    std::string opener = dir + "/xdg-open";
    // The script writes to a temporary name and then renames it, so the loop below never finds a
    // half-written file. The mv command is called by its full path because the search path is cut
    // down to this one folder.
    writeBytes(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir + "/opened.tmp\"\n/bin/mv \"" + dir +
                           "/opened.tmp\" \"" + dir + "/opened\"\n");
    ::chmod(opener.c_str(), 0755);
    ::setenv("PATH", dir.c_str(), 1);
    // The space, the ampersand, the $( ) and the backquotes would all mean something to a shell.
    // Arriving unchanged as a single argument shows that no shell has read them.
    std::string url = "https://example.com/a b?x=1&y=$(touch " + dir + "/pwned);`id`";
    ToolUtils::OpenURL(url);
    // The opener runs as a process of its own, so its result is awaited for up to about five
    // seconds.
    for (int i = 0; i < 100 && !fs::exists(dir + "/opened"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(dir + "/opened");
    std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, url);
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
    fs::remove_all(dir);
}

// The stamp is in local time, so the zone is set to UTC to agree with timegm, which reads the
// fields as UTC.
TEST(ToolUtilsPlatform, TimeStampHasFourteenDigits) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // Months count from 0 and years from 1900, so this month is written as 01. The hour 9, minute
    // 5 and second 3 need padding to 09, 05 and 03, which keeps the length at fourteen.
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(ToolUtils::GetSystemYMDHMS(timegm(&t)), "20260102090503");
    t = {};
    t.tm_year = 1999 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(ToolUtils::GetSystemYMDHMS(timegm(&t)), "19991231235959");
    std::string now = ToolUtils::GetSystemYMDHMS();
    ASSERT_EQ(now.size(), 14u);
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos);
    // Only the eight digits of the day are compared, since a second may pass between the two
    // calls.
    EXPECT_EQ(now.substr(0, 8), ToolUtils::GetSystemYMDHMS(std::time(nullptr)).substr(0, 8));
}

class ToolUtilsCanClick : public testing_support::EngineTest {
  protected:
    // The click times live in a static map, so entries of an earlier case would refuse the first
    // click of the next.
    ToolUtilsCanClick() { ToolUtils::s_canClickLastTimeMap.clear(); }
    // Runs the engine forward in steps of 0.05 seconds; the throttle reads engine time, not the
    // clock of the machine.
    void advance(double seconds) { runFor(seconds, 0.05); }
};

TEST_F(ToolUtilsCanClick, OncePerIntervalFromTheLastAcceptedClick) {
    EXPECT_TRUE(ToolUtils::CanClick());
    advance(0.3);
    EXPECT_FALSE(ToolUtils::CanClick());  // refused: the stored time stays
    advance(0.3);
    EXPECT_TRUE(ToolUtils::CanClick());  // 0.6 s after the first
    advance(0.3);
    EXPECT_FALSE(ToolUtils::CanClick("_default_"));  // the same entry as the default key
    advance(0.3);
    EXPECT_TRUE(ToolUtils::CanClick("_default_", 0.5f));
}

TEST_F(ToolUtilsCanClick, KeysAreThrottledApartAndRealTimeIgnoresTheTimeScale) {
    EXPECT_TRUE(ToolUtils::CanClick("a", 1.0f));
    EXPECT_TRUE(ToolUtils::CanClick("b", 1.0f));
    EXPECT_FALSE(ToolUtils::CanClick("a", 1.0f));
    engine::Time::setTimeScale(0);  // a paused game still lets time pass for the throttle
    advance(1.2);
    EXPECT_TRUE(ToolUtils::CanClick("a", 1.0f));
    EXPECT_FALSE(ToolUtils::CanClick("a", 1.0f));
    EXPECT_TRUE(ToolUtils::CanClick("b", 1.0f));
    // One entry for each key: repeated clicks overwrite the time and do not add to the map.
    EXPECT_EQ(ToolUtils::s_canClickLastTimeMap.size(), 2u);
}

}  // namespace
