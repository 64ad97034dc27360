// Screen captures through the real frame loop and real OpenGL (EGL), pictures loaded as screenshots, clips,
// saves and releases. The GL cases skip themselves where the machine has no OpenGL at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/platform/application.h"
#include "engine/render/overlay.h"
#include "tests/engine/platform/local_http_server.h"
#include "tests/engine/render/render_fixture.h"
#include "util/ToolUtils.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// GTEST_SKIP returns from the function it stands in, so this works only directly in a test body,
// and ahead of any step that needs a device. The arguments go to installGl as they are, here the
// width and height of the screen.
#define REQUIRE_GL(...)          \
    if (!installGl(__VA_ARGS__)) \
    GTEST_SKIP() << "no OpenGL on this machine (EGL surfaceless context unavailable)"

// The clip cases count this exact line in the error log, so rewording it in ToolUtils breaks them.
constexpr const char* kNoCapture = "Please use CaptureScreen before call me!";

// Gives the raw bytes, zeros included. A file that cannot be opened gives an empty vector and no
// error, so the cases first assert that the save succeeded; otherwise two unreadable files would
// compare as equal.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // No byte converts from a stream iterator, so the braces pick the vector's range constructor
    // and not its list of values.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ToolUtils keeps the last picture, its render target and the name of its source file in statics
// that outlive a test. This fixture clears them after each case, so that the next one starts with
// nothing captured.
class CaptureTest : public render_testing::RenderTest {
  protected:
    // A derived destructor runs before its base's, so the capture is released while the render
    // fixture still stands. The file name needs its own reset because releasing the screenshot
    // leaves it in place.
    ~CaptureTest() override {
        ToolUtils::ReleaseLastScreenshot();
        ToolUtils::s_lastCSFromFileName.reset();
    }

    // A camera over three coloured shapes, one of them (the green one) on layer 3.
    Camera* scene() {
        Camera* cam = makeCamera({0, 0, -5});
        cam->setBackgroundColor({0.2f, 0.3f, 0.6f, 1});
        makeObject("Red", Mesh::cube(), Material::create("unlit", {0.9f, 0.1f, 0.1f, 1}), {-1.5f, 0, 0});
        MeshRenderer* green = makeObject("Green", Mesh::sphere(),
                                         Material::create("unlit", {0.1f, 0.8f, 0.2f, 1}), {1.5f, 0, 0});
        // Layer 3 is bit 1 << 3 of a culling mask; the mask test hides or singles out this shape
        // by that bit.
        green->sceneObject().setLayer(3);
        makeObject("Lit", Mesh::cube(), Material::create("lit", {0.8f, 0.7f, 0.2f, 1}), {0, 1.2f, 0});
        // A row of boxes sharing a mesh and a material: a batch the device merges on the CPU.
        auto box = Mesh::cube();
        auto boxMaterial = Material::create("lit", {0.2f, 0.5f, 0.8f, 1});
        // The six boxes stand at x = -2.5 to 2.5, one unit apart, and are 0.8 wide, so gaps of 0.2
        // remain between them.
        for (int i = 0; i < 6; ++i)
            makeObject("Box", box, boxMaterial, {-2.5f + i, -1.5f, 0})
                ->transform()
                .setLocalScale({0.8f, 0.4f, 0.8f});
        RenderSettings::setAmbientLight({0.3f, 0.3f, 0.3f, 1});
        SceneObject::create("Light")->addComponent<Light>();
        return cam;
    }
};

// Runs the ordinary frame loop first, reads the screen back, and then lets CaptureScreen draw the
// same scene into its own target. Nothing moves in between, so the two pictures can be compared
// for equality and not merely for closeness.
TEST_F(CaptureTest, CaptureEqualsTheFrameOnTheScreenPixelForPixel) {
    REQUIRE_GL(96, 64);
    Camera* cam = scene();
    frames(2);
    // The screen is read before the capture, so the reference holds only what the frame loop drew.
    auto screen = render_testing::grabScreen();
    Texture2D* shot = ToolUtils::CaptureScreen();
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->width(), 96);
    ASSERT_EQ(shot->height(), 64);
    EXPECT_EQ(shot->format(), TextureFormat::RGB24);
    EXPECT_TRUE(ToolUtils::s_lastCSRender->sRGB());
    EXPECT_EQ(ToolUtils::s_lastCSRender->depthBits(), 24);
    // The points lie at z = -0.5, half a unit nearer the camera than the centres of the shapes.
    // Checking a few named places first gives a readable failure with its coordinates before the
    // whole pictures are compared.
    for (Vector3 world : {Vector3{-1.5f, 0, -0.5f}, Vector3{1.5f, 0, -0.5f}, Vector3{0, 1.2f, -0.5f}}) {
        Vector3 p = cam->worldToScreenPoint(world);
        int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        EXPECT_EQ(shot->getPixel32(x, y), screen->getPixel32(x, y)) << x << ", " << y;
    }
    EXPECT_EQ(shot->getPixel32(1, 1), screen->getPixel32(1, 1));
    // Not only at those points: the whole picture is the frame (the screen's alpha is opaque too).
    EXPECT_EQ(shot->getPixels32(), screen->getPixels32());
    // The capture must hand the camera back to the screen; with a target left on it, the following
    // frames would go into that target.
    EXPECT_EQ(cam->targetTexture(), nullptr);
}

// Passes a mask for a single capture and checks two things after each one: which shapes appeared,
// and that the camera has its former mask again.
TEST_F(CaptureTest, CullingMaskIsUsedOnceAndTheCamerasOwnMaskComesBack) {
    REQUIRE_GL(96, 64);
    Camera* cam = scene();
    // Clearing bit 5 gives a value that differs from the three masks passed below, so a mask left
    // over from a capture cannot pass for the restored one. The green shape on layer 3 is still
    // visible under it.
    cam->setCullingMask(~(1 << 5));
    frames(1);
    const Vector3 green = cam->worldToScreenPoint({1.5f, 0, -0.5f});
    const int gx = static_cast<int>(green.x), gy = static_cast<int>(green.y);

    struct Case {
        int mask;
        bool greenShown;
    };
    // ~(1 << 3) clears the bit of the green shape alone, so the background shows in its place. 1
    // << 3 is 8 and leaves only that shape. With -1, which has all bits set, it is shown too.
    for (Case c : {Case{-1, true}, Case{~(1 << 3), false}, Case{1 << 3, true}}) {
        Texture2D* shot = ToolUtils::CaptureScreen(false, c.mask);
        ASSERT_NE(shot, nullptr);
        // Pixel (1, 1) in the corner serves as the background: a pixel equal to it means that the
        // green shape was not drawn.
        EXPECT_EQ(shot->getPixel32(gx, gy) != shot->getPixel32(1, 1), c.greenShown) << "mask " << c.mask;
        EXPECT_EQ(cam->cullingMask(), ~(1 << 5)) << "mask " << c.mask;
    }
}

// Warms up with two captures, then notes how many GPU objects were ever made and how many are
// alive. Both numbers are needed: an object made and freed on each capture would leave the live
// count unchanged and show only in the created one.
TEST_F(CaptureTest, RepeatedCapturesReuseTheirGpuObjectsAndRenderTheCameraOnce) {
    REQUIRE_GL(96, 64);
    Camera* cam = scene();
    frames(1);
    ToolUtils::CaptureScreen();
    frames(1);
    ToolUtils::CaptureScreen();  // the texture reaches the device when drawn or read: all made by now
    const long created = render->device().gpuObjectsCreated();
    const long live = render->device().gpuObjectsLive();
    // Kept to compare addresses: later captures must fill this same texture and not hand out a new
    // one.
    Texture2D* first = ToolUtils::GetLastScreenshotTexture();
    for (int i = 0; i < 5; ++i) {
        frames(1);
        // The counts are read after the frame, so the differences below belong to the capture
        // alone. The target and the frame statistics must each rise by one; a higher number would
        // mean that the camera was drawn twice for one picture.
        const int before = ToolUtils::s_lastCSRender->renderCount();
        const int drawnBefore = render->stats().camerasRendered;
        EXPECT_EQ(ToolUtils::CaptureScreen(), first);
        EXPECT_EQ(ToolUtils::s_lastCSRender->renderCount(), before + 1);
        EXPECT_EQ(render->stats().camerasRendered, drawnBefore + 1);
        ASSERT_EQ(render->stats().cameraOrder.back(), cam);
    }
    EXPECT_EQ(render->device().gpuObjectsCreated(), created);
    EXPECT_EQ(render->device().gpuObjectsLive(), live);
    // Nor do captures one after the other with no frame between them.
    for (int i = 0; i < 5; ++i) ToolUtils::CaptureScreen();
    EXPECT_EQ(render->device().gpuObjectsCreated(), created);
    EXPECT_EQ(render->device().gpuObjectsLive(), live);

    // Released, the target's framebuffer, texture and depth buffer go back (drawn multisampled as the screen
    // is: its framebuffer and texture, and the multisampled framebuffer with its colour and depth).
    ToolUtils::ReleaseLastScreenshot();
    EXPECT_EQ(render->device().gpuObjectsLive(), live - (render->device().screenSamples() > 0 ? 5 : 3));
    EXPECT_EQ(ToolUtils::GetLastScreenshotTexture(), nullptr);
}

// The reuse of the target must end when its size no longer fits, or the picture would keep the old
// 96 by 64.
TEST_F(CaptureTest, AfterTheScreenSizeChangesTheCaptureFollowsIt) {
    REQUIRE_GL(96, 64);
    scene();
    frames(1);
    // This capture makes a target of the old size; without it the second one would have nothing
    // outdated to replace.
    ASSERT_NE(ToolUtils::CaptureScreen(), nullptr);
    setScreenSize(120, 80);
    // A frame at the new size has to be drawn before the screen can serve as the reference.
    frames(1);
    auto screen = render_testing::grabScreen();
    Texture2D* shot = ToolUtils::CaptureScreen();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width(), 120);
    EXPECT_EQ(shot->height(), 80);
    EXPECT_EQ(ToolUtils::s_lastCSRender->width(), 120);
    EXPECT_EQ(shot->getPixels32(), screen->getPixels32());
}

// No shapes are made here, so every pixel is the background and its alpha can be foretold.
TEST_F(CaptureTest, TransparentCaptureKeepsItsFormatForTheNextOpaqueOne) {
    REQUIRE_GL(32, 32);
    Camera* cam = makeCamera({0, 0, -5});
    cam->setBackgroundColor({0.5f, 0.5f, 0.5f, 0.25f});
    frames(1);
    Texture2D* shot = ToolUtils::CaptureScreen(true);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->format(), TextureFormat::RGBA32);
    // An alpha of 0.25 is 63.75 of 255, which rounds to 64; the tolerance of 1 allows for a device
    // that rounds otherwise.
    EXPECT_NEAR(shot->getPixel32(3, 3).a, 64, 1);  // the alpha the render produced
    // Asking for an opaque picture does not turn an existing texture back to RGB24: it stays
    // RGBA32 from the capture before.
    EXPECT_EQ(ToolUtils::CaptureScreen(false)->format(), TextureFormat::RGBA32);
}

TEST_F(CaptureTest, WithoutAMainCameraNothingIsCaptured) {
    installNull();
    // The main camera is found by its tag, so a camera tagged otherwise leaves the scene without
    // one.
    makeCamera({0, 0, -5}, {}, "Untagged");
    EXPECT_EQ(ToolUtils::CaptureScreen(), nullptr);
    EXPECT_EQ(logSink->count(LogLevel::Info, "ToolUtils CaptureScreen: not found the mainCamera."), 1);
    // The capture gives up before it makes a render target.
    EXPECT_EQ(ToolUtils::s_lastCSRender, nullptr);
    // A null camera passed on purpose is a caller's error and throws, whereas a scene without a
    // main camera only logs a line and gives none.
    EXPECT_THROW(ToolUtils::CaptureScreen(nullptr), std::invalid_argument);
}

// Each clip becomes the last screenshot, yet the next one must still be cut from the whole
// capture. The cases follow each other without a new capture to show this.
TEST_F(CaptureTest, ClipsAreCutFromTheFullCapture) {
    REQUIRE_GL(96, 64);
    scene();
    frames(1);
    // Before any capture, and after a release: the error line and none.
    EXPECT_EQ(ToolUtils::ClipCaptureScreenTexture(0, 0, 8, 8), nullptr);
    EXPECT_EQ(logSink->count(LogLevel::Error, kNoCapture), 1);

    // Copied by value, because the clips below take the place of the capture as the last
    // screenshot while the comparison still needs all of its pixels.
    auto full = std::make_shared<Texture2D>(*ToolUtils::CaptureScreen());
    struct Rect {
        int x, y, w, h;
    };
    // The second rectangle reaches to x = 90 and y = 60, beyond the 30 by 20 clip before it, and
    // the third is the full 96 by 64. Neither could be cut from the preceding clip. The third also
    // shows that a rectangle may touch the far edges.
    for (Rect r : {Rect{10, 5, 30, 20}, Rect{50, 30, 40, 30}, Rect{0, 0, 96, 64}}) {
        Texture2D* clip = ToolUtils::ClipCaptureScreenTexture(r.x, r.y, r.w, r.h);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->width(), r.w);
        ASSERT_EQ(clip->height(), r.h);
        EXPECT_EQ(clip->format(), TextureFormat::RGB24);
        for (int y = 0; y < r.h; y += 3)
            for (int x = 0; x < r.w; x += 3)
                ASSERT_EQ(clip->getPixel32(x, y), full->getPixel32(r.x + x, r.y + y)) << x << ", " << y;
    }
    // A rectangle outside the capture is refused and the last clip stays.
    Texture2D* last = ToolUtils::GetLastScreenshotTexture();
    // 90 + 10 is 100 and 60 + 10 is 70, past the 96 by 64 capture; the rectangle is refused whole
    // and not trimmed.
    EXPECT_EQ(ToolUtils::ClipCaptureScreenTexture(90, 60, 10, 10), nullptr);
    EXPECT_EQ(ToolUtils::ClipCaptureScreenTexture(0, 0, 0, 4), nullptr);
    EXPECT_EQ(ToolUtils::GetLastScreenshotTexture(), last);

    ToolUtils::ReleaseLastScreenshot();
    EXPECT_EQ(ToolUtils::ClipCaptureScreenTexture(0, 0, 8, 8), nullptr);
    // Still only two: the rectangles refused above did not log this line, which stands for a
    // missing capture alone.
    EXPECT_EQ(logSink->count(LogLevel::Error, kNoCapture), 2);
}

// A picture loaded from a file is saved by copying its source. The pixels are not encoded again,
// so the bytes of the saved file must equal those of the JPEG.
TEST_F(CaptureTest, PicturesFromFilesAreSavedAsByteForByteCopies) {
    installNull();
    const std::string dir = testing_support::makeTempDir();
    const std::string jpeg = testing_support::sharedData("jpeg/testorig.jpg");

    // Nothing yet: false, and none from the short form.
    EXPECT_FALSE(ToolUtils::SaveLastScreenshot(dir + "/none.png"));
    // The form without a path answers with an optional, the form with one with a bool.
    EXPECT_EQ(ToolUtils::SaveLastScreenshot(), std::nullopt);

    for (const std::string& given : {jpeg, "file://" + jpeg}) {
        Texture2D* t = ToolUtils::CaptureScreenFromFile(given);
        ASSERT_NE(t, nullptr) << given;
        EXPECT_EQ(t->width(), 227);
        EXPECT_EQ(t->height(), 149);
        EXPECT_EQ(ToolUtils::s_lastCSFromFileName, given);
        EXPECT_EQ(ToolUtils::s_lastCSRender, nullptr);
        // The target ends in .png and still receives JPEG bytes: the extension does not choose the
        // format. In the second round the file already exists and has to be replaced.
        ASSERT_TRUE(ToolUtils::SaveLastScreenshot(dir + "/copy.png"));
        EXPECT_EQ(fileBytes(dir + "/copy.png"), fileBytes(jpeg)) << given;
    }
    // Released, the file name stays and a save still copies the source.
    ToolUtils::ReleaseLastScreenshot();
    EXPECT_EQ(ToolUtils::GetLastScreenshotTexture(), nullptr);
    // With the earlier copy gone, the comparison below can only pass on a file written after the
    // release.
    fs::remove(dir + "/copy.png");
    ASSERT_TRUE(ToolUtils::SaveLastScreenshot(dir + "/copy.png"));
    EXPECT_EQ(fileBytes(dir + "/copy.png"), fileBytes(jpeg));
    // The watermark job needs a capture: a picture from a file is none.
    EXPECT_EQ(ToolUtils::ClipCaptureScreenTexture(0, 0, 4, 4), nullptr);

    // A missing file: none, said why; a save then fails with the file system's error.
    EXPECT_EQ(ToolUtils::CaptureScreenFromFile(dir + "/missing.jpg"), nullptr);
    EXPECT_GE(logSink->count(LogLevel::Error, "CaptureScreenFromFile: cannot load", false), 1);
    // The failed load has still replaced the stored name, so this save tries to copy the missing
    // file and not the JPEG loaded before.
    EXPECT_THROW(ToolUtils::SaveLastScreenshot(dir + "/again.png"), fs::filesystem_error);
    fs::remove_all(dir);
}

TEST_F(CaptureTest, WebAddressesLoadAndOneThatNeverAnswersGivesNoneAfterThreeSeconds) {
    installNull();
    const std::string dir = testing_support::makeTempDir();
    testing_support::LocalHttpServer server;
    const auto jpeg = fileBytes(testing_support::sharedData("jpeg/testprog.jpg"));
    // Built from a pair of iterators, so zero bytes in the JPEG do not cut the body short.
    server.serve("/shot.jpg", std::string(jpeg.begin(), jpeg.end()));
    server.silent("/never");

    ASSERT_NE(ToolUtils::CaptureScreenFromFile(server.url("/shot.jpg")), nullptr);
    ASSERT_TRUE(ToolUtils::SaveLastScreenshot(dir + "/web.png"));
    EXPECT_EQ(fileBytes(dir + "/web.png"), jpeg);

    // A steady clock does not jump when the system time is set, so the measured wait is real.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(ToolUtils::CaptureScreenFromFile(server.url("/never")), nullptr);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(waited, 3.0);
    // Leaves 1.5 seconds above the limit for a slow machine.
    EXPECT_LT(waited, 4.5);
    // The address is remembered although nothing came, while the picture loaded earlier in this
    // test is gone.
    EXPECT_EQ(ToolUtils::s_lastCSFromFileName, server.url("/never"));
    EXPECT_EQ(ToolUtils::GetLastScreenshotTexture(), nullptr);
    fs::remove_all(dir);
}

// Loads each picture of the folder and sorts it by the first letter of its name: those starting
// with x must be refused with an error in the log, the others must load.
TEST_F(CaptureTest, EveryPngSuiteFileLoadsOrFailsWithAClearError) {
    installNull();
    int loaded = 0, refused = 0;
    for (const auto& entry : fs::directory_iterator(testing_support::sharedData("png/pngsuite"))) {
        if (entry.path().extension() != ".png") continue;
        const std::string name = entry.path().filename().string();
        // Cleared for each file, so that an error found below belongs to this file and not to an
        // earlier one.
        logSink->clear();
        Texture2D* t = ToolUtils::CaptureScreenFromFile(entry.path().string());
        if (name[0] == 'x') {
            EXPECT_EQ(t, nullptr) << name;  // the corrupt files of the suite
        } else {
            EXPECT_NE(t, nullptr) << name;
        }
        if (t) {
            ++loaded;
            EXPECT_GT(t->width(), 0);
        } else {
            ++refused;
            EXPECT_GE(logSink->count(LogLevel::Error, "CaptureScreenFromFile: ", false), 1) << name;
        }
    }
    // The totals, 161 and 14, make 175 files. Without them an empty or incomplete folder would
    // pass, since the loop would have nothing to check.
    EXPECT_EQ(loaded, 161);
    EXPECT_EQ(refused, 14);
}

TEST_F(CaptureTest, CapturesAreSavedAsPngIntoTheDataFolderWithTheMessage) {
    REQUIRE_GL(48, 32);
    const std::string dir = testing_support::makeTempDir();
    // The first folder is the one the pictures are written to, and the listing below looks there.
    Application::configure({dir, "", true});
    std::vector<std::string> shown;
    ToolUtils::s_messageBoxPresenter = [&](const std::string& text) { shown.push_back(text); };

    ToolUtils::SaveLastScreenshotToSystemAlbum();  // nothing to save: nothing shown
    EXPECT_TRUE(shown.empty());

    Camera* cam = makeCamera({0, 0, -5});
    cam->setBackgroundColor({1, 0.5f, 0, 1});
    frames(1);
    ASSERT_NE(ToolUtils::CaptureScreen(), nullptr);
    ToolUtils::SaveLastScreenshotToSystemAlbum();
    ToolUtils::SaveLastScreenshotToSystemAlbum();  // the same second: a second file, not the first
                                                   // overwritten
    ASSERT_EQ(shown.size(), 2u);
    // Title and message reach the presenter as one text with a bar between them.
    EXPECT_EQ(shown[0], "Success!|The picture that created has been added into your Photos Album!");
    std::vector<fs::path> pngs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png") pngs.push_back(e.path());
    ASSERT_EQ(pngs.size(), 2u);
    for (const fs::path& p : pngs) {
        // A name made of a time stamp has fourteen digits; the bound is a minimum because two
        // pictures of the same second need names that differ.
        EXPECT_GE(p.stem().string().size(), 14u);
        auto decoded = Texture2D::fromFile(p.string());
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->width(), 48);
        // The green part, 0.5, is 127.5 of 255 and may be rounded either way, hence the tolerance
        // of 1.
        render_testing::expectNear(decoded->getPixel32(5, 5), toColor32({1, 0.5f, 0, 1}), 1, "saved picture");
    }
    // The presenter is a static that refers to the local vector, so it must not stay attached once
    // the test is over.
    ToolUtils::s_messageBoxPresenter = nullptr;
    fs::remove_all(dir);
}

}  // namespace

namespace {

// Saving into the application folder encodes the pixels of the last screenshot, unlike
// SaveLastScreenshot, which copies the source file. The path of the written file comes back
// through the callback.
TEST_F(CaptureTest, SavesIntoTheApplicationFolderAreEncodedPictures) {
    installNull(40, 30);
    const std::string dir = testing_support::makeTempDir();
    Application::configure({dir + "/data", dir + "/assets", true});
    fs::create_directories(dir + "/assets");
    // The callback is checked before the picture: nothing has been loaded yet, and a null one
    // throws all the same.
    EXPECT_THROW(ToolUtils::SaveScreenshotToApplication(nullptr), std::invalid_argument);
    std::vector<std::string> paths;
    ToolUtils::SaveScreenshotToApplication([&](const std::string& p) { paths.push_back(p); });
    EXPECT_TRUE(paths.empty()) << "nothing to save: no call";

    // A JPEG loaded as the screenshot is written there re-encoded as PNG, not copied.
    ASSERT_NE(ToolUtils::CaptureScreenFromFile(testing_support::sharedData("jpeg/testorig.jpg")), nullptr);
    ToolUtils::SaveScreenshotToApplication([&](const std::string& p) { paths.push_back(p); });
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(fs::path(paths[0]).parent_path(), fs::path(Application::dataPath()));
    const auto bytes = fileBytes(paths[0]);
    // The length is checked first so that the reads below stay inside the vector. A PNG carries
    // the letters P and N as its second and third bytes, which a JPEG does not.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[2], 'N');
    auto decoded = Texture2D::fromFile(paths[0]);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width(), 227);
    fs::remove_all(dir);
}

}  // namespace
