// Tried as a player would: in a real window (on a virtual X server of the test's own), F12 writes a PNG with
// the watermark into the data folder and the message box comes up; the file decodes as a picture. Input
// goes through xdotool and the window is photographed with ImageMagick's import.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/texture.h"
#include "tests/e2e/run_game.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

bool onPath(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

bool run(const std::string& display, const std::string& command) {
    return std::system(("DISPLAY=" + display + " " + command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<fs::path> pngsIn(const std::string& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") out.push_back(e.path());
    return out;
}

TEST(ScreenshotKeyTest, F12InAWindowSavesAWatermarkedPngAndShowsTheMessage) {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string dir = testing_support::makeTempDir();
    const std::string data = dir + "/data";
    fs::create_directories(data);
    // The server picks a free display itself and writes its number to descriptor 3 (-displayfd).
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ChildProcess x({"Xvfb", "-displayfd", "3", "-screen", "0", "720x1100x24", "-nolisten", "tcp"},
                   {.passFd = fds[1], .stopSignal = SIGTERM});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) GTEST_SKIP() << "the virtual X server did not start";
    const std::string display = ":" + number;

    ChildProcess game({SWITCHBACK_EXE, "--data-dir", data, "--seconds", "30", "--mute"},
                      {.env = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"},
                       .errorToOutput = true,
                       .stopSignal = SIGTERM});
    // The game scene comes 3 s after start-up; its fade-in follows.
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::FILE* p =
                popen(("DISPLAY=" + display + " xdotool search --onlyvisible --class . 2>/dev/null").c_str(),
                      "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, p)) window = std::string(line, std::strcspn(line, "\n"));
            pclose(p);
        }
    }
    auto gameLog = [&] { return game.out(); };
    ASSERT_FALSE(window.empty()) << "no window appeared: " << gameLog();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_TRUE(game.running()) << gameLog();
    EXPECT_TRUE(pngsIn(data).empty());
    ASSERT_TRUE(run(display, "xdotool key --window " + window + " F12"));

    std::vector<fs::path> shots;
    for (int i = 0; i < 150 && shots.empty(); ++i) {  // up to 15 s on a slow machine
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shots = pngsIn(data);
    }
    ASSERT_EQ(shots.size(), 1u) << "F12 wrote no picture into the data folder";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(run(display, "import -window root " + dir + "/screen.png"));

    // The file is a 540 x 960 PNG whose bottom shows the white watermark text, and nothing white above it.
    auto picture = engine::Texture2D::fromFile(shots[0].string());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 540);
    EXPECT_EQ(picture->height(), 960);
    auto whiteIn = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < picture->width(); ++x) {
                engine::Color32 c = picture->getPixel32(x, y);
                n += c.r > 245 && c.g > 245 && c.b > 245;
            }
        return n;
    };
    EXPECT_GT(whiteIn(0, 150), 2000) << "the watermark lines at the bottom";
    EXPECT_EQ(whiteIn(300, 960), 0) << "nothing of the watermark higher up";

    // The message box over the game: its dark card at the window's centre, its gold title above.
    auto screen = engine::Texture2D::fromFile(dir + "/screen.png");
    ASSERT_NE(screen, nullptr);
    engine::Color32 centre = screen->getPixel32(screen->width() / 2, screen->height() / 2 - 60);
    EXPECT_NEAR(centre.r, 28, 6);
    EXPECT_NEAR(centre.g, 33, 6);
    EXPECT_NEAR(centre.b, 51, 6);
    int gold = 0;
    for (int y = screen->height() / 2; y < screen->height() / 2 + 200; ++y)
        for (int x = screen->width() / 4; x < screen->width() * 3 / 4; ++x) {
            engine::Color32 c = screen->getPixel32(x, y);
            gold += c.r > 220 && c.g > 170 && c.g < 230 && c.b < 120;
        }
    EXPECT_GT(gold, 100) << "the title \"Success!\"";
    game.signal(SIGTERM);
    game.wait();
    fs::remove_all(dir);
}

}  // namespace
