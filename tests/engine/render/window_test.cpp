// The windowed host with the OpenGL device drawing into its window. Needs a display (run under xvfb-run
// where there is none); skips itself otherwise. Events are pushed into SDL's queue as the platform would.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/platform/sdl_host.h"
#include "render_fixture.h"

using namespace engine;

namespace {

class Receiver : public Behaviour {
    ENGINE_COMPONENT(Receiver)
  public:
    std::vector<std::string> got;
    bool callByName(std::string_view name, const std::optional<std::string>&) override {
        got.emplace_back(name);
        return true;
    }
};

class WindowTest : public render_testing::RenderTest {
  protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        if (!(d && *d) && !(w && *w)) GTEST_SKIP() << "no display (run under xvfb-run to test the window)";
        Input::install(*engine_);
        WindowOptions o;
        o.width = 90;
        o.height = 160;
        o.messageReceiver = "Library";
        o.onSuspend = [this](bool suspended) { suspends.push_back(suspended); };
        try {
            host = std::make_unique<SdlHost>(*engine_, o);
        } catch (const WindowOpenError& e) {
            FAIL() << e.what();
        }
        install(RenderConfig::windowed([h = host.get()] {
            ScreenSize s;
            h->drawableSize(s.width, s.height);
            return s;
        }));
        ASSERT_TRUE(render->drawsPixels());
    }
    void TearDown() override {
        render.reset();  // the device goes before its window's context
        host.reset();
    }
    // One frame as the run loop does it; false when the host wants to close.
    bool frame() {
        if (!host->pumpEvents()) return false;
        engine_->step(host->nextFrameDelta());
        return true;
    }
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event key(Uint32 type, SDL_Keycode code) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        return e;
    }

    int drawableWidth() const {
        int w = 0, h = 0;
        host->drawableSize(w, h);
        return w;
    }
    int drawableHeight() const {
        int w = 0, h = 0;
        host->drawableSize(w, h);
        return h;
    }

    std::unique_ptr<SdlHost> host;
    std::vector<bool> suspends;
};

TEST_F(WindowTest, SceneIsDrawnIntoTheWindow) {
    EXPECT_EQ(Application::screenWidth(), drawableWidth());
    EXPECT_EQ(screenSize().width, drawableWidth());
    Camera* cam = makeCamera({0, 0, -3});
    cam->setBackgroundColor({1, 0, 0, 1});
    makeObject("Cube", Mesh::cube(), Material::create("unlit", {0, 0, 1, 1}), {});
    ASSERT_TRUE(frame());
    auto shot = Texture2D::create(drawableWidth(), drawableHeight());
    ASSERT_TRUE(shot->readPixels(0, 0, shot->width(), shot->height()));
    EXPECT_EQ(shot->getPixel32(1, 1), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(shot->getPixel32(shot->width() / 2, shot->height() / 2), (Color32{0, 0, 255, 255}));
    host->endFrame();
}

TEST_F(WindowTest, KeysButtonsTouchesAndControllerReachTheInput) {
    const float w = static_cast<float>(drawableWidth()), h = static_cast<float>(drawableHeight());
    push(key(SDL_KEYDOWN, SDLK_SPACE));
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::getKeyDown(Key::Space));
    EXPECT_TRUE(Input::tapDown());
    push(key(SDL_KEYUP, SDLK_SPACE));
    push(key(SDL_KEYDOWN, SDLK_ESCAPE));
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::backDown());
    EXPECT_FALSE(Input::getKey(Key::Space));
    push(key(SDL_KEYUP, SDLK_ESCAPE));

    // The mouse: window units, origin top-left -> drawable pixels, origin bottom-left.
    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = 30;
    m.button.y = 40;
    push(m);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    const float s = w / 90.0f;
    EXPECT_NEAR(Input::mousePosition().x, 30 * s, 1e-3f);
    EXPECT_NEAR(Input::mousePosition().y, h - 40 * s, 1e-3f);
    m.type = SDL_MOUSEBUTTONUP;
    push(m);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::getMouseButtonUp(0));

    // A finger is pointer 0.
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 7;
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.25f;
    push(f);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::tapDown());
    EXPECT_NEAR(Input::mousePosition().x, 0.5f * w, 1e-3f);
    EXPECT_NEAR(Input::mousePosition().y, 0.75f * h, 1e-3f);
    // A second finger meanwhile is not the pointer: it neither moves it nor lets it go.
    SDL_Event g = f;
    g.tfinger.fingerId = 8;
    g.tfinger.x = 0.1f;
    g.tfinger.y = 0.9f;
    push(g);
    g.type = SDL_FINGERUP;
    push(g);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::getMouseButton(0));
    EXPECT_NEAR(Input::mousePosition().x, 0.5f * w, 1e-3f);
    f.type = SDL_FINGERUP;
    push(f);
    ASSERT_TRUE(frame());
    EXPECT_FALSE(Input::getMouseButton(0));

    // Controller: A taps, B goes back.
    SDL_Event c{};
    c.type = SDL_CONTROLLERBUTTONDOWN;
    c.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    push(c);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::getKeyDown(Key::Space));
    c.type = SDL_CONTROLLERBUTTONUP;
    push(c);
    c.type = SDL_CONTROLLERBUTTONDOWN;
    c.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    push(c);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Input::getKeyDown(Key::Escape));
    EXPECT_FALSE(Input::getKey(Key::Space));
}

TEST_F(WindowTest, MinimiseAndRestoreReachTheLibraryObjectAndClosingEndsTheRun) {
    auto* lib = SceneObject::create("Library")->addComponent<Receiver>();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(e);
    // Minimised, the host waits for the window to come back before the next frame.
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    push(e);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());  // messages arrive at the start of the next frame
    // Restored twice over (restore, then focus) still comes back only once.
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(e);
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_EQ(lib->got,
              (std::vector<std::string>{"ApplicationDidEnterBackground", "ApplicationWillEnterForeground"}));

    // Focus comes and goes without suspending anything; the application knows which it is.
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
    ASSERT_TRUE(frame());
    EXPECT_FALSE(Application::isFocused());
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(e);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(Application::isFocused());
    EXPECT_EQ(suspends, (std::vector<bool>{true, false}));

    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    EXPECT_FALSE(frame());
}

TEST_F(WindowTest, HiddenWindowStopsTheFramesAndTheSoundUntilItIsBack) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(frame());
    const double gameTime = engine_->time().time;
    SDL_HideWindow(window);
    // The window comes back in two seconds (the timer thread may only push events).
    SDL_TimerID timer = SDL_AddTimer(
        2000,
        [](Uint32, void*) -> Uint32 {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_SHOWN;
            SDL_PushEvent(&e);
            return 0;
        },
        nullptr);
    ASSERT_NE(timer, 0) << SDL_GetError();
    const auto before = std::chrono::steady_clock::now();
    // The frames the hide takes to arrive; the one that sees it waits for the window.
    for (int i = 0; i < 60 && suspends.empty(); ++i) ASSERT_TRUE(frame());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ASSERT_EQ(suspends, (std::vector<bool>{true, false}));
    EXPECT_GE(waited, 1.9);
    // Game time moved by the few frames before the hide arrived and one frame after the wait, not by the
    // wait.
    EXPECT_LT(engine_->time().time - gameTime, 0.5);
    SDL_ShowWindow(window);
}

}  // namespace
