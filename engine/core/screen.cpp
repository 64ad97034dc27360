/*
 * Holds the process's one screen record in a function-local static; the getters return copies, so
 * callers must ask again after a change.
 */
#include "engine/core/screen.h"

namespace engine {

namespace {
struct Screen {
    ScreenSize size{540, 960};
    float dpi = 160;
};
Screen& screen() {
    static Screen s;
    return s;
}
}  // namespace

ScreenSize screenSize() {
    return screen().size;
}
float screenDpi() {
    return screen().dpi;
}
void setScreenSize(int width, int height) {
    screen().size = {width, height};
}
void setScreenDpi(float dpi) {
    screen().dpi = dpi;
}

}  // namespace engine
