#pragma once
// The screen: the size in pixels of what frames are drawn into (the window's drawable, or the headless
// frame) and its density in dots per inch. One record for the process: the host sets it at start-up and on
// every resize, the render system for a frame of its own size; whatever lays out or draws reads it here.
namespace engine {

struct ScreenSize {
    int width = 0, height = 0;
};

// 540 x 960 pixels at 160 dots per inch until something sets it (a portrait phone screen).
ScreenSize screenSize();
float screenDpi();
void setScreenSize(int width, int height);
void setScreenDpi(float dpi);

}  // namespace engine
