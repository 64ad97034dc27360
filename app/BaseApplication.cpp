#include "app/BaseApplication.h"

#include <stdexcept>

#include "ads/AdsManager.h"
#include "app/NativeDelegate.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/services/tween.h"
#include "util/ToolUtils.h"

void BaseApplication::SuperOnAwake() {
    // 1. One application instance; a second root is refused and nothing else of this step runs.
    if (s_instance) throw std::logic_error("Library: There can be only one instance for Application.");
    // 2.
    engine::Application::setTargetFrameRate(60);
    // 3.
    s_instance = engine::Ref<BaseApplication>(this);
    // 4. The library object survives every scene load.
    library_ = engine::SceneObject::create(LIBRARY_OBJECT_NAME);
    engine::dontDestroyOnLoad(*library_);
    // 5.
    library_->addComponent<NativeDelegate>();
    // 6. The one ad service, unless the scene object brought its own.
    if (!mAds) mAds = engine::Ref<AdsManager>(library_->addComponent<AdsManager>());
    s_ads = mAds;
    // 7. The first banner request, before the ad service has configured the SDK.
    ToolUtils::ShowBanner();
    // 8.
    engine::log::info("当前语言版本：" + engine::Application::systemLanguage());
    // 9. Tweening: a permanent instance whose name shows the running tweens, no overwrite manager.
    engine::Tweens::init(
        {.permanentInstance = true, .showTweenCountInName = true, .useOverwriteManager = false});
    // 10. Marked once more; no further effect.
    engine::dontDestroyOnLoad(*library_);
}

void BaseApplication::lateUpdate() {
    SuperLateUpdate();
    // Place of the watermark pump.
}
