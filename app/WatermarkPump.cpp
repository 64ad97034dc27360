#include "app/WatermarkPump.h"

#include "app/BaseApplication.h"
#include "util/ToolUtils.h"

void WatermarkPump::lateUpdate() {
    if (!BaseApplication::AppInstance()) ToolUtils::LateUpdate();  // while the root lives, it pumps
}
