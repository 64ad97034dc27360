// The pixel player's eyes: buttons are told from the path's faces by their upright edges, the exit
// question's NO is the right-hand one of two alike, and the top faces are matched by colour.
#include <gtest/gtest.h>

#include <cmath>

#include "main/pixel_autoplay.h"

using cli::PixelAutoplay;
using engine::Color32;

namespace {

constexpr Color32 kGold{245, 189, 51, 255}, kDark{20, 25, 35, 255};

struct Canvas {
    PixelAutoplay::Frame f;
    Canvas(int w, int h) {
        f.width = w;
        f.height = h;
        f.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        fill(0, 0, w, h, kDark);
    }
    void set(int x, int y, Color32 c) {
        if (x < 0 || y < 0 || x >= f.width || y >= f.height) return;
        uint8_t* p = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
    void fill(int x, int y, int w, int h, Color32 c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) set(i, j, c);
    }
    // A button with a dark caption across its middle.
    void button(int x, int y, int w, int h) {
        fill(x, y, w, h, kGold);
        for (int i = x + w / 4; i < x + 3 * w / 4; i += 14) fill(i, y + h / 3, 8, h / 3, kDark);
    }
    // A slanted face of the gold colour, as the path's faces are on screen.
    void rhombus(int cx, int cy, int halfW, int halfH) {
        for (int j = -halfH; j <= halfH; ++j) {
            int span = halfW * (halfH - std::abs(j)) / halfH;
            for (int i = -span; i <= span; ++i) set(cx + i, cy + j, kGold);
        }
    }
};

TEST(PixelAutoplayEyes, PressesTheLargestButtonNotTheSlantedFaces) {
    Canvas c(540, 960);
    c.rhombus(270, 700, 250, 120);  // bigger than any button, but slanted
    c.button(120, 300, 300, 86);    // PLAY
    c.button(120, 200, 300, 76);    // BALLS
    engine::Vector2 at;
    bool pair = true;
    ASSERT_TRUE(PixelAutoplay::findButton(c.f, at, &pair));
    EXPECT_NEAR(at.x, 270, 3);
    EXPECT_NEAR(at.y, 343, 3);
    EXPECT_FALSE(pair);

    Canvas faces(540, 960);
    faces.rhombus(270, 480, 250, 120);
    EXPECT_FALSE(PixelAutoplay::findButton(faces.f, at)) << "faces alone are no panel";
}

TEST(PixelAutoplayEyes, TwoButtonsAlikeSideBySideMeanTheRightHandOne) {
    Canvas c(540, 960);
    c.button(75, 400, 180, 80);   // YES
    c.button(285, 400, 180, 80);  // NO
    engine::Vector2 at;
    bool pair = false;
    ASSERT_TRUE(PixelAutoplay::findButton(c.f, at, &pair));
    EXPECT_NEAR(at.x, 375, 3);
    EXPECT_TRUE(pair);
}

TEST(PixelAutoplayEyes, TopFacesMatchTheirColourBrightOrDark) {
    struct Case {
        Color32 pixel, top;
        bool match;
    } cases[] = {
        {{14, 178, 255, 255}, {13, 176, 255, 255}, true},    // day top against day top
        {{8, 120, 170, 255}, {13, 176, 255, 255}, false},    // a side face of the same tiles
        {{191, 191, 191, 255}, {13, 176, 255, 255}, false},  // the day sky
        {{40, 56, 80, 255}, {38, 55, 78, 255}, true},        // night top
        {{13, 19, 27, 255}, {38, 55, 78, 255}, false},       // night side
        {{3, 3, 3, 255}, {38, 55, 78, 255}, false},          // night sky
    };
    for (const Case& k : cases)
        EXPECT_EQ(PixelAutoplay::isTop(k.pixel, k.top), k.match)
            << int(k.pixel.r) << "," << int(k.pixel.g) << "," << int(k.pixel.b);
}

}  // namespace
