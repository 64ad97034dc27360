#pragma once
// Base of components that exist once per scene: the last one created is the instance of its type.
#include <string>

#include "app/TypeName.h"
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

template <class T>
class SceneSingleton : public engine::Behaviour {
  public:
    // Result of the last set-up: written by the creation step, may be cleared by OnAwake.
    bool InitSucceed = false;

    // The recorded instance; a destroyed one counts as absent through the validity test.
    static engine::Ref<T> Instance() { return instance; }

    void awake() override {
        instance = engine::Ref<T>(sceneObject().template getComponent<T>());
        if (!instance) {
            engine::log::error("instance is null", this);
            InitSucceed = false;
            return;
        }
        InitSucceed = true;
        OnAwake();
        const std::string type = typeNameOf(*instance);
        if (InitSucceed)
            engine::log::info(type + " Init Succeed.");
        else
            engine::log::error(type + " Init Failed!");
    }

  protected:
    virtual void OnAwake() {}

  private:
    static inline engine::Ref<T> instance;
};
