/*
 * Takes a screenshot on request: the run's score is drawn into the watermark, the watermark is
 * handed to ToolUtils for a short time, and the job's callback saves the picture.
 */
#include "game/gameScreenshot.h"

#include "engine/platform/input.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/text_texture.h"
#include "game/gameScript.h"
#include "util/ToolUtils.h"

void gameScreenshot::update() {
    if (engine::Input::getKeyDown(engine::Key::F12)) TakeScreenshot();
}

void gameScreenshot::TakeScreenshot() {
    if (!watermark || ToolUtils::s_watermarkInfo.NeedAppendWatermark) return;  // one at a time
    // The job needs a capture to start; the one that counts is taken while the watermark is shown.
    if (!ToolUtils::CaptureScreen()) return;
    // Must come before the second capture, or the picture would show an older score.
    showScore();
    ToolUtils::AppendWatermarkTemplate(
        watermark.get(), [](engine::Texture2D*) { ToolUtils::SaveLastScreenshotToSystemAlbum(); },
        WATERMARK_TIME);
    ToolUtils::CaptureScreen();
}

void gameScreenshot::showScore() {
    if (!scoreLine) return;
    const int score = game ? game->currentScore() : 0;
    auto text = engine::renderTextTexture("SCORE " + std::to_string(score), 48, {1, 1, 1, 1});
    if (!text) return;
    scoreLine->material()->setMainTexture(text);
    // The quad takes the texture's proportions at a fixed height: a 200 by 50 texture gives a
    // scale of 2.2 by 0.55.
    const float aspect = static_cast<float>(text->width()) / static_cast<float>(text->height());
    scoreLine->transform().setLocalScale({SCORE_LINE_HEIGHT * aspect, SCORE_LINE_HEIGHT, 1});
}
