// The overlay's plan draws the same picture as every quad drawn in turn: checked against a reference blend
// of the quads at points all over the screen, for overlays where quads can be folded into the clear colour
// or the quads under them and for overlays where they cannot.
#include "engine/render/overlay_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/texture.h"

using namespace engine;

namespace {

const ScreenSize kScreen{100, 200};

// The colour a texture gives at every texel, for the reference blend: a font atlas is white with coverage,
// a picture has colours of its own.
Color texel(const Texture2D* t) {
    if (!t) return Color::white();
    if (t->format() == TextureFormat::Alpha8) return {1, 1, 1, 0.6f};
    return {0.3f, 0.5f, 0.7f, 0.8f};
}

// What the device's blend makes of the quads at one pixel over a screen of one colour.
Color composite(const std::vector<OverlayQuad>& quads, Color ground, float x, float y) {
    Color c = ground;
    for (const OverlayQuad& q : quads) {
        if (x < q.min.x || x >= q.max.x || y < q.min.y || y >= q.max.y) continue;
        const Color t = texel(q.texture);
        const Color s{q.color.r * t.r, q.color.g * t.g, q.color.b * t.b, q.color.a * t.a};
        c = {s.r * s.a + c.r * (1 - s.a), s.g * s.a + c.g * (1 - s.a), s.b * s.a + c.b * (1 - s.a),
             s.a + c.a * (1 - s.a)};
    }
    return c;
}

OverlayQuad quad(float x0, float y0, float x1, float y1, Color c, const Texture2D* t = nullptr) {
    OverlayQuad q;
    q.min = {x0, y0};
    q.max = {x1, y1};
    q.color = c;
    q.texture = t;
    return q;
}

struct Case {
    std::string name;
    std::vector<OverlayQuad> quads;
    bool groundKnown;  // the screen is still its clear colour
    size_t drawn;      // quads the plan keeps
};

}  // namespace

TEST(OverlayPlan, DrawsTheSamePictureWithFewerQuads) {
    const Texture2D font(8, 8, TextureFormat::Alpha8), picture(8, 8, TextureFormat::RGBA32);
    const Color panel{0.08f, 0.1f, 0.14f, 0.8f}, button{0.96f, 0.74f, 0.2f, 0.6f}, text{0.9f, 0.9f, 0.9f, 1};
    const Color banner{0.98f, 0.86f, 0.25f, 1}, blackFade{0, 0, 0, 0.7f}, whiteFade{1, 1, 1, 0.5f};
    // A menu: a panel over all but the banner's strip at the top, a button, a label, a fade over the panel,
    // the banner and its label.
    auto menu = [&](Color fade, const Texture2D* label) {
        return std::vector<OverlayQuad>{
            quad(0, 0, 100, 180, panel), quad(20, 40, 80, 60, button),   quad(25, 45, 75, 55, text, label),
            quad(0, 0, 100, 180, fade),  quad(0, 180, 100, 200, banner), quad(10, 185, 90, 195, text, &font)};
    };
    const std::vector<Case> cases = {
        // Panel and fade become the clear colour's; the button and label are drawn faded.
        {"menu with a black fade", menu(blackFade, &font), true, 4},
        {"menu with a white fade over a font's label", menu(whiteFade, &font), true, 4},
        // A black fade darkens a picture as it darkens a colour.
        {"menu with a black fade over a picture", menu(blackFade, &picture), true, 4},
        // A coloured fade over a picture cannot be folded into its tint; the panel under both still can.
        {"menu with a white fade over a picture", menu(whiteFade, &picture), true, 5},
        // A camera drew on the screen: nothing under the quads is known, and all of them are drawn.
        {"menu over a drawn scene", menu(blackFade, &font), false, 6},
        // A label that sticks out of the fade is not under it everywhere.
        {"a label out of the fade",
         {quad(0, 0, 100, 200, panel), quad(0, 150, 100, 190, text, &font), quad(0, 0, 100, 160, blackFade),
          quad(0, 160, 100, 200, banner)},
         true,
         2},
        // A fade that leaves a strip uncovered, with nothing opaque over the strip, stays a quad.
        {"a fade short of the screen",
         {quad(20, 40, 80, 60, button), quad(0, 0, 100, 150, blackFade)},
         true,
         2},
        // Quads that cannot show are left out: no alpha, or under an opaque one.
        {"hidden quads",
         {quad(10, 10, 20, 20, Color{1, 0, 0, 0}), quad(30, 30, 40, 40, button), quad(25, 25, 45, 45, text),
          quad(50, 50, 60, 60, text, &font)},
         false,
         2},
    };
    const Color clear{0.2f, 0.3f, 0.4f, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Color> ground = c.groundKnown ? std::optional<Color>(clear) : std::nullopt;
        const OverlayPlan plan = planOverlay(c.quads, kScreen, ground);
        EXPECT_EQ(plan.quads.size(), c.drawn);
        ASSERT_EQ(plan.background.has_value(), c.groundKnown);
        for (float y = 0.5f; y < kScreen.height; y += 2.5f)
            for (float x = 0.5f; x < kScreen.width; x += 2.5f) {
                const Color want = composite(c.quads, clear, x, y);
                const Color got = composite(plan.quads, plan.background.value_or(clear), x, y);
                ASSERT_NEAR(got.r, want.r, 1e-5f) << "at " << x << ", " << y;
                ASSERT_NEAR(got.g, want.g, 1e-5f) << "at " << x << ", " << y;
                ASSERT_NEAR(got.b, want.b, 1e-5f) << "at " << x << ", " << y;
                ASSERT_NEAR(got.a, want.a, 1e-5f) << "at " << x << ", " << y;
            }
    }
}

TEST(OverlayPlan, FoldsNothingIntoAClearThatIsNotOpaque) {
    const std::vector<OverlayQuad> quads{quad(0, 0, 100, 200, Color{0, 0, 0, 0.5f})};
    const OverlayPlan plan = planOverlay(quads, kScreen, Color{0.2f, 0.3f, 0.4f, 0.5f});
    ASSERT_EQ(plan.quads.size(), 1u);
    EXPECT_EQ(plan.background->a, 0.5f);
}
