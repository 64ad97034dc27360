/*
 * Passes the host's foreground and background messages on to the application instance, with
 * callByName mapping the message name to the method. When there is no instance the message is
 * dropped.
 */
#include "app/NativeDelegate.h"

#include "app/BaseApplication.h"

void NativeDelegate::Native_Callback(const std::string& param) {
    (void)param;
}  // accepted and ignored

void NativeDelegate::ApplicationWillEnterForeground() {
    if (auto app = BaseApplication::AppInstance()) app->OnApplicationWillEnterForeground();
}

void NativeDelegate::ApplicationDidEnterBackground() {
    if (auto app = BaseApplication::AppInstance()) app->OnApplicationDidEnterBackground();
}

// Names must match exactly; an unknown one returns false. A missing argument reaches
// Native_Callback as an empty string.
bool NativeDelegate::callByName(std::string_view name, const std::optional<std::string>& arg) {
    if (name == "Native_Callback") {
        Native_Callback(arg.value_or(""));
        return true;
    }
    if (name == "ApplicationWillEnterForeground") {
        ApplicationWillEnterForeground();
        return true;
    }
    if (name == "ApplicationDidEnterBackground") {
        ApplicationDidEnterBackground();
        return true;
    }
    return false;
}
