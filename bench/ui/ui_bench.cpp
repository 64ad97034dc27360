// The cost of the UI in a frame: the draw list of a menu-sized UI, a whole frame with the pointer moving,
// and laying out a paragraph from scratch.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/platform/application.h"
#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text_label.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_system.h"
#include "engine/core/text.h"

using namespace engine;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TextLabel* addLabel(SceneObject& parent, const std::string& text, Vector2 at, float size) {
    SceneObject* o = parent.addChild("label");
    o->addComponent<RectTransform>()->place({0, 0}, at, {400, 60});
    auto* l = o->addComponent<TextLabel>();
    l->setText(text);
    l->setFontSize(size);
    l->setAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
    return l;
}

// A UI the size of the game's: five panels, 25 buttons with captions, 15 more labels; the score label of
// the first panel changes every frame.
struct MenuUi {
    TextLabel* score = nullptr;
    explicit MenuUi() {
        Font::setDefaultFontPaths({kFont});
        Application::setScreen(540, 960, 160);
        Ref<SceneObject> canvas = SceneObject::create("Canvas");
        canvas->addComponent<Canvas>();
        for (int p = 0; p < 5; ++p) {
            SceneObject* panel = canvas->addChild("panel" + std::to_string(p));
            panel->addComponent<RectTransform>()->stretch();
            panel->addComponent<Image>()->setColor({0, 0, 0, 0.5f});
            for (int b = 0; b < 5; ++b) {
                SceneObject* o = panel->addChild("btn");
                o->addComponent<RectTransform>()->place({0, 0}, {270, 150.0f + b * 150}, {300, 100});
                o->addComponent<Image>();
                o->addComponent<Button>()->onClick().addListener([] {});
                addLabel(*o, "X" + std::to_string(50 * (b + 1)), {150, 50}, 36);
            }
            for (int l = 0; l < 3; ++l) addLabel(*panel, "GAMES PLAYED: 12", {270, 900.0f - l * 50}, 28);
        }
        score = addLabel(*canvas, "00000", {270, 40}, 48);
    }
};

void BM_DrawListOfAMenu(benchmark::State& state) {
    log::setStderrEnabled(false);
    Engine engine;
    MenuUi menu;
    int score = 0;
    size_t quads = 0;
    for (auto _ : state) {
        menu.score->setText(std::to_string(100000 + ++score).substr(1));
        auto list = UiSystem::drawList();
        quads = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_DrawListOfAMenu)->Unit(benchmark::kMicrosecond);

// A whole engine frame with the UI installed and nothing else: pointer step, update, draw list to the
// overlay.
void BM_FrameWithMenuAndMovingPointer(benchmark::State& state) {
    log::setStderrEnabled(false);
    Engine engine;
    Input::install(engine);
    auto ui = UiSystem::install(engine);
    MenuUi menu;
    float x = 0;
    for (auto _ : state) {
        x = x > 540 ? 0 : x + 3;
        Input::movePointer({x, 300});
        engine.step(1.0 / 60);
        Overlay::clear();  // no renderer draws (and clears) them here
    }
}
BENCHMARK(BM_FrameWithMenuAndMovingPointer)->Unit(benchmark::kMicrosecond);

void BM_LayoutParagraph(benchmark::State& state) {
    log::setStderrEnabled(false);
    auto font = Font::loadFromFile(kFont);
    if (!font) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    const std::u32string text = decodeUtf8(
        "Tap to turn the ball. Collect gems of five colours to unlock other balls; roll off the path and the "
        "run "
        "is over. The best score, the games played and the gems you collected are kept on this device.");
    TextStyle style;
    style.pixelSize = 28;
    for (auto _ : state) {
        TextLayout l = layoutText(*font, text, {{0, 0}, {480, 600}}, style);
        benchmark::DoNotOptimize(l.glyphs.data());
    }
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LayoutParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace
