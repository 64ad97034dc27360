#pragma once
// The framework's application root: makes itself the one application instance, creates the library object
// that survives every scene load (with the native-message receiver), logs the device language, initialises
// the tweening library, and offers life-cycle hooks to its subclass.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

class AdsManager;

class BaseApplication : public engine::Behaviour {
  public:
    enum class MoreGameEvent : int32_t { Show = 0, Close = 1, Selected = 2 };

    // Name of the library object; the native host addresses its messages to it.
    static constexpr const char* LIBRARY_OBJECT_NAME = "ApplicationLibrary";

    bool Sound2dEnabled = true;
    bool SoundListener = true;
    // The ad service; when not set on the scene object, the creation step attaches one to the library object.
    engine::Ref<AdsManager> mAds;

    // The application instance: set by the first root's creation step and never cleared.
    static engine::Ref<BaseApplication> AppInstance() { return s_instance; }
    // Whether a creation step ever made an application instance (it may be gone since).
    static bool HasAppInstance() { return s_instance.raw() != nullptr; }
    // The ad service of the application instance, as its creation step left mAds. The root goes with the
    // splash scene while its ad service lives on the library object, so the ad facade reads it here.
    static engine::Ref<AdsManager> AppAds() { return s_ads; }
    void SetSound2dEnabled(bool enable) { Sound2dEnabled = enable; }

    virtual void OnApplicationStart() {}
    virtual void OnApplicationWillEnterForeground() {}
    virtual void OnApplicationDidEnterBackground() {}
    virtual void OnMoreGameEvent(MoreGameEvent e) { (void)e; }

    // The library object made by the creation step (absent before it, or after a refused second root).
    engine::Ref<engine::SceneObject> libraryObject() const { return library_; }

    void awake() final { SuperOnAwake(); }
    void start() final { SuperOnStart(); }
    void lateUpdate() final;

  protected:
    virtual void SuperOnAwake();
    virtual void SuperOnStart() { OnApplicationStart(); }
    virtual void SuperLateUpdate() {}

  private:
    static inline engine::Ref<BaseApplication> s_instance;
    static inline engine::Ref<AdsManager> s_ads;
    engine::Ref<engine::SceneObject> library_;
};
