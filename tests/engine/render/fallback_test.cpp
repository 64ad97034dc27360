// Without any OpenGL (no EGL vendor library to be found), the headless mode falls back to the null device,
// saying so in one log line, and the frame goes on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render_fixture.h"

using namespace engine;

namespace {

class FallbackTest : public render_testing::RenderTest {};

TEST_F(FallbackTest, HeadlessWithoutOpenGlUsesTheNullDeviceWithOneLogLine) {
    // Each test runs in a process of its own, so EGL has not been loaded yet: hide its drivers.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", 1);
    install(RenderConfig::headless(32, 32));
    EXPECT_FALSE(render->drawsPixels());
    EXPECT_EQ(logSink->count(LogLevel::Warning, "using the null render device", false), 1);
    int lines = 0;
    for (const auto& e : logSink->entries())
        lines += e.message.rfind("render:", 0) == 0 && e.level != LogLevel::Info;
    EXPECT_EQ(lines, 1);
    makeCamera({})->setBackgroundColor({0, 1, 0, 1});
    frames(2);
    auto t = Texture2D::create(32, 32);
    ASSERT_TRUE(t->readPixels(0, 0, 32, 32));
    EXPECT_EQ(t->getPixel32(5, 5), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(screenSize().width, 32);
}

}  // namespace
