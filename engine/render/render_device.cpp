#include "engine/render/render_device.h"

#include "engine/render/texture.h"

namespace engine {

namespace {
RenderDevice* g_device = nullptr;
}

RenderDevice* RenderDevice::current() {
    return g_device;
}
void RenderDevice::setCurrent(RenderDevice* device) {
    g_device = device;
}

void RenderDevice::noteTargetDrawn(RenderTexture& target, const CameraPass& pass) {
    if (pass.clearFlags == ClearFlags::SolidColor) target.lastClear_ = pass.background;
    ++target.renders_;
}

}  // namespace engine
