/*
 * Counts passes drawn into a render texture and keeps its last solid clear colour.
 */
#include "engine/render/render_device.h"

#include "engine/render/texture.h"

namespace engine {

void RenderDevice::noteTargetDrawn(RenderTexture& target, const CameraPass& pass) {
    if (pass.clearFlags == ClearFlags::SolidColor) target.lastClear_ = pass.background;
    ++target.renders_;
}

}  // namespace engine
