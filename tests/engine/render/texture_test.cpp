// Readable textures: pixel access by format, PNG encoding, decoding PNG and JPEG files (the PngSuite and the
// IJG test image), refusing damaged files, and read-back bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/render/texture.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextureTest : public testing_support::EngineTest {};

TEST_F(TextureTest, PixelsFollowTheRulesOfTheFormat) {
    struct Case {
        TextureFormat format;
        Color32 fresh, written;  // a new texel; {10, 20, 30, 40} after writing it
    };
    const Case cases[] = {
        {TextureFormat::RGBA32, {0, 0, 0, 0}, {10, 20, 30, 40}},
        {TextureFormat::RGB24, {0, 0, 0, 255}, {10, 20, 30, 255}},
        {TextureFormat::Alpha8, {255, 255, 255, 0}, {255, 255, 255, 40}},
    };
    for (const auto& c : cases) {
        Texture2D t(3, 2, c.format);
        EXPECT_EQ(t.getPixel32(2, 1), c.fresh);
        t.setPixel32(2, 1, {10, 20, 30, 40});
        EXPECT_EQ(t.getPixel32(2, 1), c.written);
        t.setPixels32(std::vector<Color32>(6, {10, 20, 30, 40}));
        EXPECT_EQ(t.getPixels32(), std::vector<Color32>(6, c.written));
    }
    Texture2D t(4, 4);
    t.setPixel(1, 2, {1, 0.5f, 0, 0.25f});
    EXPECT_EQ(t.getPixel32(1, 2), (Color32{255, 128, 0, 64}));
    t.setPixel(0, 0, {2, -1, 0.5f, 1});  // out-of-range channels are clamped
    EXPECT_EQ(t.getPixel32(0, 0), (Color32{255, 0, 128, 255}));
    EXPECT_NEAR(t.getPixels()[0].b, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(t.rawData()[(2 * 4 + 1) * 4], 255) << "rows run from the bottom, 4 bytes a texel";
}

TEST_F(TextureTest, BadSizesAndCoordinatesAreRefused) {
    EXPECT_THROW(Texture2D(0, 4), std::invalid_argument);
    EXPECT_THROW(Texture2D(4, -1), std::invalid_argument);
    EXPECT_THROW(Texture2D(20000, 1), std::invalid_argument);
    EXPECT_THROW(RenderTexture(0, 1), std::invalid_argument);
    EXPECT_THROW(RenderTexture(8, 8, 7), std::invalid_argument);
    Texture2D t(4, 3);
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 3}, {0, -1}}) {
        EXPECT_THROW(t.getPixel(x, y), std::out_of_range) << x << "," << y;
        EXPECT_THROW(t.setPixel(x, y, Color::white()), std::out_of_range) << x << "," << y;
    }
    EXPECT_THROW(t.setPixels32(std::vector<Color32>(11)), std::invalid_argument);
    EXPECT_THROW(t.setAlpha8(std::vector<uint8_t>(13)), std::invalid_argument);
}

TEST_F(TextureTest, PngRoundTripKeepsEveryChannelTheFormatHas) {
    Texture2D rgba(5, 3);
    Texture2D rgb(5, 3, TextureFormat::RGB24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            Color32 c{uint8_t(x * 50), uint8_t(y * 100), uint8_t(x * y * 17), uint8_t(40 + x * 40)};
            rgba.setPixel32(x, y, c);
            rgb.setPixel32(x, y, c);
        }
    for (Texture2D* t : {&rgba, &rgb}) {
        auto png = t->encodeToPNG();
        ASSERT_GT(png.size(), 33u);
        // Colour type in the header: 6 = RGBA, 2 = RGB.
        EXPECT_EQ(png[25], t == &rgba ? 6 : 2);
        auto back = Texture2D::fromImage(png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width(), 5);
        EXPECT_EQ(back->height(), 3);
        EXPECT_EQ(back->getPixels32(), t->getPixels32());
    }
    // The PNG's first row is the texture's top row.
    Texture2D marker(1, 2);
    marker.setPixel32(0, 1, {255, 0, 0, 255});
    auto flipped = Texture2D::fromImage(marker.encodeToPNG());
    EXPECT_EQ(flipped->getPixel32(0, 1), (Color32{255, 0, 0, 255}));

    std::string dir = testing_support::makeTempDir();
    EXPECT_TRUE(rgba.savePNG(dir + "/t.png"));
    EXPECT_EQ(readFile(dir + "/t.png"), rgba.encodeToPNG());
    EXPECT_FALSE(rgba.savePNG(dir + "/missing-folder/t.png"));
    EXPECT_EQ(logSink->count(LogLevel::Error, "cannot write the PNG file " + dir + "/missing-folder/t.png"),
              1);
    fs::remove_all(dir);
}

TEST_F(TextureTest, PngSuiteFilesDecodeAndInterlacedMatchesPlain) {
    const std::string suite = testing_support::sharedData("png/pngsuite");
    int loaded = 0;
    for (const auto& entry : fs::directory_iterator(suite)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png" || name[0] == 'x') continue;
        auto t = Texture2D::fromFile(entry.path().string());
        ASSERT_TRUE(t) << name;
        ++loaded;
        EXPECT_GT(t->width(), 0) << name;
        // basi* are the Adam7-interlaced forms of basn*: the same picture.
        if (name.rfind("basi", 0) == 0) {
            auto plain = Texture2D::fromFile(suite + "/basn" + name.substr(4));
            ASSERT_TRUE(plain) << name;
            EXPECT_EQ(t->getPixels32(), plain->getPixels32()) << name;
        }
    }
    EXPECT_GT(loaded, 150);
    // Sizes come from the header: s01n3p01 is 1 x 1, s39n3p04 is 39 x 39.
    EXPECT_EQ(Texture2D::fromFile(suite + "/s01n3p01.png")->width(), 1);
    auto odd = Texture2D::fromFile(suite + "/s39n3p04.png");
    EXPECT_EQ(odd->width(), 39);
    EXPECT_EQ(odd->height(), 39);
    // A grey 1-bit picture decodes to pure black and white only.
    auto bw = Texture2D::fromFile(suite + "/basn0g01.png");
    for (Color32 c : bw->getPixels32()) {
        EXPECT_TRUE(c == (Color32{0, 0, 0, 255}) || c == (Color32{255, 255, 255, 255}));
    }
    // Transparency: tbrn2c08 has a transparent colour key, which becomes alpha 0 somewhere.
    auto tr = Texture2D::fromFile(suite + "/tbrn2c08.png");
    ASSERT_TRUE(tr);
    bool anyClear = false;
    for (Color32 c : tr->getPixels32()) anyClear |= c.a == 0;
    EXPECT_TRUE(anyClear);
}

TEST_F(TextureTest, DamagedPngSuiteFilesAreRefusedAndChangeNothing) {
    const std::string suite = testing_support::sharedData("png/pngsuite");
    int refused = 0;
    for (const auto& entry : fs::directory_iterator(suite)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png" || name[0] != 'x') continue;
        Texture2D t(2, 2);
        t.setPixel32(1, 1, {1, 2, 3, 4});
        logSink->clear();
        EXPECT_FALSE(t.loadImage(readFile(entry.path().string()))) << name;
        EXPECT_EQ(logSink->count(LogLevel::Error, "loadImage:", false), 1) << name;
        EXPECT_EQ(t.width(), 2) << name;
        EXPECT_EQ(t.getPixel32(1, 1), (Color32{1, 2, 3, 4})) << name;
        EXPECT_EQ(Texture2D::fromFile(entry.path().string()), nullptr) << name;
        ++refused;
    }
    EXPECT_GE(refused, 14);
}

TEST_F(TextureTest, OtherBadImageDataIsRefused) {
    auto good = readFile(testing_support::sharedData("png/pngsuite/basn6a08.png"));
    ASSERT_FALSE(good.empty());
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {1, 2, 3, 4, 5},
        std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),  // cut short
        std::vector<uint8_t>(good.begin(), good.begin() + 8),                // signature only
    };
    auto flipped = good;
    flipped[good.size() / 2] ^= 0x40;  // inside the image data: its checksum no longer matches
    bad.push_back(flipped);
    auto jpeg = readFile(testing_support::sharedData("jpeg/testorig.jpg"));
    bad.emplace_back(jpeg.begin(), jpeg.begin() + 200);  // a JPEG header without its scan
    // The whole JPEG claiming 20000 x 20000 pixels: refused from its header, before it is decoded.
    auto huge = jpeg;
    const uint8_t startOfFrame[] = {0xFF, 0xC0};
    auto frame = std::search(huge.begin(), huge.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, huge.end());
    for (int field : {5, 7}) {  // height, then width, after the marker, the length and the precision
        frame[field] = 20000 >> 8;
        frame[field + 1] = 20000 & 0xFF;
    }
    bad.push_back(huge);
    for (size_t i = 0; i < bad.size(); ++i) {
        Texture2D t(1, 1);
        EXPECT_FALSE(t.loadImage(bad[i])) << "case " << i;
    }
    EXPECT_EQ(logSink->count(LogLevel::Error, "image size 20000 x 20000 is out of range", false), 1);
    EXPECT_EQ(Texture2D::fromFile("/nonexistent/picture.png"), nullptr);
    EXPECT_EQ(logSink->count(LogLevel::Error, "cannot open the image file /nonexistent/picture.png"), 1);
}

// Binary PPM (P6, maxval 255) as RGB rows from the top.
std::vector<uint8_t> readPpm(const std::string& path, int& w, int& h) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255) return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return rgb;
}

TEST_F(TextureTest, JpegDecodesCloseToTheReferenceDecoder) {
    int w = 0, h = 0;
    auto ref = readPpm(testing_support::sharedData("jpeg/testimg.ppm"), w, h);
    ASSERT_EQ(ref.size(), 227u * 149u * 3u);
    for (const char* file : {"jpeg/testorig.jpg", "jpeg/testprog.jpg"}) {
        auto t = Texture2D::fromFile(testing_support::sharedData(file));
        ASSERT_TRUE(t) << file;
        ASSERT_EQ(t->width(), w);
        ASSERT_EQ(t->height(), h);
        // Decoders differ in their IDCT and chroma upsampling, so compare within a tolerance.
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Color32 c = t->getPixel32(x, h - 1 - y);
                const uint8_t* r = &ref[(static_cast<size_t>(y) * w + x) * 3];
                for (int k = 0; k < 3; ++k) {
                    int d = std::abs(int((&c.r)[k]) - int(r[k]));
                    sum += d;
                    worst = std::max(worst, d);
                }
                EXPECT_EQ(c.a, 255);
            }
        double mean = sum / (double(w) * h * 3);
        EXPECT_LT(mean, 0.5) << file;
        EXPECT_LE(worst, 8) << file;
    }
}

TEST_F(TextureTest, ReadPixelsRefusesRectanglesOutsideSourceOrDestination) {
    // Without a target the source is the screen: 2 x 2 here, so a 3 x 1 rectangle lies outside it.
    setScreenSize(2, 2);
    Texture2D t(4, 4);
    EXPECT_FALSE(t.readPixels(0, 0, 3, 1));
    EXPECT_EQ(logSink->count(LogLevel::Error, "readPixels: the rectangle", false), 1);
    auto target = RenderTexture::create(8, 8);
    RenderTexture::setActive(target.get());
    struct Case {
        int x, y, w, h, dx, dy;
    };
    for (Case c : {Case{-1, 0, 2, 2, 0, 0}, Case{7, 0, 2, 1, 0, 0}, Case{0, 0, 0, 1, 0, 0},
                   Case{0, 0, 4, 4, 1, 0}, Case{0, 0, 2, 2, 3, 3}, Case{0, 0, 2, 2, -1, 0}}) {
        EXPECT_FALSE(t.readPixels(c.x, c.y, c.w, c.h, c.dx, c.dy))
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    // Inside both, but with no device to read from.
    EXPECT_FALSE(t.readPixels(0, 0, 4, 4));
    EXPECT_EQ(logSink->count(LogLevel::Error, "readPixels: no render device is installed"), 1);
    RenderTexture::setActive(nullptr);
}

TEST_F(TextureTest, DestroyedRenderTargetIsNoLongerActive) {
    auto target = RenderTexture::create(2, 2);
    RenderTexture::setActive(target.get());
    target.reset();
    EXPECT_EQ(RenderTexture::active(), nullptr);
}

}  // namespace

namespace {
// What a device copy lacks: one rectangle while only rectangles were applied since it was made, else all.
TEST_F(TextureTest, ChangedRectanglesAddUpUntilAWholeChange) {
    Texture2D t(16, 8);
    EXPECT_FALSE(t.changedSince(0)) << "a copy never made lacks everything";
    const uint64_t sent = t.revision();
    t.apply(2, 1, 3, 2);
    t.apply(10, 4, 20, 1);  // clipped to the texture
    auto r = t.changedSince(sent);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x, 2);
    EXPECT_EQ(r->y, 1);
    EXPECT_EQ(r->w, 14);
    EXPECT_EQ(r->h, 4);
    const uint64_t later = t.revision();
    t.apply(0, 0, 1, 1);
    r = t.changedSince(later);
    ASSERT_TRUE(r) << "a copy from within the run lacks what came after it";
    EXPECT_EQ(r->w * r->h, 1) << "and only that";
    EXPECT_EQ(t.changedSince(sent)->w, 16) << "an older copy lacks all three";
    t.setFilterMode(FilterMode::Point);
    EXPECT_FALSE(t.changedSince(later)) << "another change ends the run";
    const uint64_t beforeWhole = t.revision();
    t.apply();
    t.apply(1, 1, 1, 1);
    EXPECT_FALSE(t.changedSince(beforeWhole)) << "a copy from before a whole apply lacks everything";
    EXPECT_TRUE(t.changedSince(t.revision() - 1));
}

// An atlas's new device copy takes only the rectangles given since the texture was blank.
TEST_F(TextureTest, AtlasCopiesStartBlankAndTakeOnlyTheRectangles) {
    Texture2D atlas(32, 32, TextureFormat::Alpha8), other(32, 32, TextureFormat::Alpha8);
    atlas.setSampledOnlyWhereApplied(true);
    atlas.apply(4, 4, 8, 8);
    other.apply(4, 4, 8, 8);
    auto r = atlas.changedSince(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x, 4);
    EXPECT_EQ(r->w, 8);
    EXPECT_FALSE(other.changedSince(0)) << "a texture that may be sampled anywhere is sent whole";
    atlas.apply();
    atlas.apply(0, 0, 2, 2);
    EXPECT_FALSE(atlas.changedSince(0)) << "after a whole change, all of it";
    atlas.reinitialize(16, 16);
    atlas.apply(0, 0, 2, 2);
    EXPECT_TRUE(atlas.changedSince(0)) << "blank again";
}

TEST(SmoothEdges, SoftensStairStepsAndLeavesFlatAreasAlone) {
    // A white triangle over black: every row ends in a step.
    engine::Texture2D t(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            t.setPixel32(x, y, x < y ? engine::Color32{255, 255, 255, 255} : engine::Color32{0, 0, 0, 255});
    engine::Texture2D flat(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) flat.setPixel32(x, y, {40, 90, 200, 255});
    const auto flatBefore = flat.getPixels32();
    engine::smoothEdges(t);
    engine::smoothEdges(flat);
    EXPECT_EQ(flat.getPixels32(), flatBefore);
    // Away from the edge, untouched; on it, in between.
    EXPECT_EQ(t.getPixel32(2, 12).r, 255);
    EXPECT_EQ(t.getPixel32(12, 2).r, 0);
    int between = 0;
    for (int i = 1; i < 15; ++i) {
        const int v = t.getPixel32(i, i).r;  // the first black pixel of each row, at the step
        between += v > 0 && v < 255;
    }
    EXPECT_GE(between, 10);
}
}  // namespace
