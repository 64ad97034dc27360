#pragma once
// Factories of the OpenGL device. Internal to engine/render; this header carries no GL types.
#include <memory>
#include <string>

#include "engine/render/render_device.h"

namespace engine {

// Draws with the OpenGL 3.3 (or later) core context that is current on this thread (the window's), into
// framebuffer 0. nullptr with the reason in why when the context is unusable.
std::unique_ptr<RenderDevice> createWindowedGlDevice(std::string& why);
// Makes an EGL surfaceless context of its own and draws into an offscreen framebuffer of that size.
std::unique_ptr<RenderDevice> createHeadlessGlDevice(int width, int height, std::string& why);

}  // namespace engine
