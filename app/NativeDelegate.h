#pragma once
// Receiver of the native host's messages, on the library object. Messages arrive by operation name with
// at most one string argument, on the main thread.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"

class NativeDelegate : public engine::Behaviour {
    ENGINE_COMPONENT(NativeDelegate)
  public:
    void Native_Callback(const std::string& param);
    void ApplicationWillEnterForeground();
    void ApplicationDidEnterBackground();

    bool callByName(std::string_view name, const std::optional<std::string>& arg) override;
};
