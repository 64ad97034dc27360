// The null render device: the bookkeeping of a real device without pixels. Render textures remember what
// they were cleared with and reading back gives that background colour, so captures and screenshots work.
#include <algorithm>

#include "engine/render/render_device.h"
#include "engine/render/texture.h"

namespace engine {

namespace {

class NullDevice final : public RenderDevice {
  public:
    const char* name() const override { return "null device (no GPU)"; }
    bool drawsPixels() const override { return false; }

    void beginFrame(ScreenSize) override { screenClear_ = Color::black(); }
    void drawPass(const CameraPass& pass) override {
        if (pass.target)
            noteTargetDrawn(*pass.target, pass);
        else if (pass.clearFlags == ClearFlags::SolidColor)
            screenClear_ = pass.background;
    }
    void drawOverlay(const std::vector<OverlayQuad>&, ScreenSize) override {}
    bool readPixels(RenderTexture* source, int, int, int w, int h, uint8_t* out) override {
        Color32 c = toColor32(source ? source->lastClearColor() : screenClear_);
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            out[i * 4] = c.r;
            out[i * 4 + 1] = c.g;
            out[i * 4 + 2] = c.b;
            out[i * 4 + 3] = c.a;
        }
        return true;
    }

  private:
    Color screenClear_ = Color::black();
};

}  // namespace

std::unique_ptr<RenderDevice> createNullDevice() {
    return std::make_unique<NullDevice>();
}

}  // namespace engine
