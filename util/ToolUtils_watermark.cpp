// ToolUtils: the watermark job. A template is shown for a while after a capture, then hidden, and the last
// screenshot goes to the job's callback. The application root advances the job after every frame.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "util/ToolUtils.h"

ToolUtils::AppendWatermarkInfo ToolUtils::s_watermarkInfo;

void ToolUtils::AppendWatermarkTemplate(engine::SceneObject* watermarkTemplate,
                                        EventAppendWatermarkOver callback, float waitTime, int) {
    if (!watermarkTemplate) throw std::invalid_argument("AppendWatermarkTemplate: watermarkTemplate is none");
    AppendWatermarkInfo& info = s_watermarkInfo;
    if (info.CurWatermarkTemp) info.CurWatermarkTemp->setActive(false);
    info.CurWatermarkTemp.reset();
    if (!s_lastCSRender || !s_lastCSTexture) {
        engine::log::error("Please use CaptureScreen before call me!");
        info.WaitTime = 0;
        info.NeedAppendWatermark = false;
        info.OnAppendWatermarkOver = nullptr;
        return;
    }
    info.OnAppendWatermarkOver = std::move(callback);
    info.CurWatermarkTemp = engine::Ref<engine::SceneObject>(watermarkTemplate);
    info.WaitTime = waitTime;
    info.NeedAppendWatermark = true;
    watermarkTemplate->setActive(true);
}

void ToolUtils::LateUpdateAppendWatermark() {
    AppendWatermarkInfo& info = s_watermarkInfo;
    if (!info.NeedAppendWatermark) return;
    if (info.WaitTime < 0) {
        info.NeedAppendWatermark = false;
        if (info.CurWatermarkTemp) info.CurWatermarkTemp->setActive(false);
        if (info.OnAppendWatermarkOver) {
            // The callback may start the next job, replacing the one in the record.
            EventAppendWatermarkOver call = info.OnAppendWatermarkOver;
            call(s_lastCSTexture.get());
        }
        return;
    }
    info.WaitTime -= engine::Engine::get().time().deltaTime;
}

void ToolUtils::LateUpdate() {
    LateUpdateAppendWatermark();
}

engine::Texture2D* ToolUtils::AppendWatermark(engine::SceneObject*) {
    return s_lastCSTexture.get();
}

void ToolUtils::AppendWatermarkBegin(engine::SceneObject*) {}
