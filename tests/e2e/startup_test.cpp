// Start-up of the real executable: headless by itself, the language line, the splash delay.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>

#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"

namespace {

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(StartupTest, HeadlessRunLogsTheLanguageOnceAndLoadsBallAfterThreeSeconds) {
    std::string data = testing_support::makeTempDir();
    GameRun r =
        runGame({"--headless", "--seconds", "4", "--data-dir", data}, {"LANG=en_US.UTF-8", "LC_ALL="});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(countOf(r.err, "当前语言版本：English"), 1) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(scene loaded: Ball \(frame (\d+), ([0-9.]+) s\))")))
        << r.err;
    // The splash root starts in frame 1 (at 1/60 s); "Ball" loads 3 s of game time later, give or take a
    // frame.
    int frame = std::stoi(m[1]);
    EXPECT_NEAR(frame, 181, 1);
    EXPECT_NEAR(std::stod(m[2]) - 1.0 / 60, 3.0, 1.0 / 60 + 1e-6);
}

TEST(StartupTest, WithoutADisplayItRunsHeadlessAndSaysHowToAskForThat) {
    std::string data = testing_support::makeTempDir();
    GameRun r = runGame({"--seconds", "0.5", "--data-dir", data}, {"DISPLAY=", "WAYLAND_DISPLAY="}, 60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no display found: running headless"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST(StartupTest, BadOptionsAreRefusedInOneLineNamingTheOptionWithTheHelpHint) {
    // The last cases ran for ever before their ranges were checked; the timeout bounds the test.
    for (std::vector<std::string> args : {std::vector<std::string>{"--seconds", "abc"},
                                          {"--bogus"},
                                          {"--screenshot", "3"},
                                          {"--fixed-dt", "0"},
                                          {"--seed", "-4"},
                                          {"--width", "1e10"},
                                          {"--fixed-dt", "1e-300", "--seconds", "5"},
                                          {"--seconds", "0"}}) {
        GameRun r = runGame(args, {}, 20);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << r.err;
        EXPECT_EQ(countOf(r.err, "\n"), 1) << r.err;
        EXPECT_EQ(r.err.rfind("switchback: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
}

TEST(StartupTest, HelpExplainsEachOptionAndExitsZero) {
    GameRun r = runGame({"--help"}, {}, 20);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--fixed-dt D "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--replay FILE "), std::string::npos) << r.out;
}

namespace {

// The lines of the run's own (not a library's) messages.
int ownLines(const std::string& err) {
    return countOf("\n" + err, "\nswitchback: ");
}

// Whether an X server takes connections on the display's local socket.
bool answers(int display) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", display);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

// A private X server for the test; nothing when Xvfb is missing. The number is picked from the process id,
// and the server counts as ours only while it runs and answers (another may hold the number already).
class VirtualDisplay {
  public:
    VirtualDisplay() {
        for (int attempt = 0; attempt < 8 && name_.empty(); ++attempt)
            start(300 + (getpid() * 7 + attempt) % 600);
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return name_; }

  private:
    void start(int display) {
        if (access(("/tmp/.X" + std::to_string(display) + "-lock").c_str(), F_OK) == 0) return;
        try {
            process_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"Xvfb", ":" + std::to_string(display), "-screen", "0", "320x240x24",
                                         "-nolisten", "tcp"},
                ChildProcess::Options{.stopSignal = SIGTERM});
        } catch (const std::runtime_error&) {
            return;  // no Xvfb
        }
        for (int i = 0; i < 200; ++i) {
            if (!process_->running()) {  // gone: the number was taken
                process_.reset();
                return;
            }
            if (answers(display)) {
                name_ = ":" + std::to_string(display);
                return;
            }
            usleep(50000);
        }
        stop();
    }
    void stop() { process_.reset(); }
    std::unique_ptr<ChildProcess> process_;
    std::string name_;
};

}  // namespace

TEST(StartupTest, AWindowRunWithoutAUsableDisplaySaysSoAndFails) {
    std::string data = testing_support::makeTempDir();
    // No server answers on :999; the run once went on in an invisible window.
    GameRun r = runGame({"--seconds", "3", "--data-dir", data},
                        {"DISPLAY=:999", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + data}, 30);
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_NE(r.exitCode, kTimedOut);
    EXPECT_EQ(ownLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(":999"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("scene loaded"), std::string::npos) << r.err;
}

TEST(StartupTest, AWindowRunWithABrokenGlDriverSaysSoAndFailsWithoutDyingOnTheXError) {
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb to test a window with";
    std::string data = testing_support::makeTempDir();
    // Mesa finds no driver and GLX context creation fails with an X protocol error.
    GameRun r = runGame({"--seconds", "3", "--data-dir", data},
                        {"DISPLAY=" + display.name(), "WAYLAND_DISPLAY=", "LIBGL_DRIVERS_PATH=/nonexistent",
                         "XDG_RUNTIME_DIR=" + data},
                        30);
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_NE(r.exitCode, kTimedOut);
    EXPECT_EQ(r.err.find("X Error of failed request"), std::string::npos) << r.err;
    EXPECT_EQ(ownLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("OpenGL"), std::string::npos) << r.err;
}

TEST(StartupTest, ThePixelPlayerNeedsDrawing) {
    std::string data = testing_support::makeTempDir();
    GameRun r =
        runGame({"--headless", "--no-render", "--autoplay-pixels", "--seconds", "1", "--data-dir", data});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--autoplay-pixels needs drawing"), std::string::npos) << r.err;
}
