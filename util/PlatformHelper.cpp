/*
 * Answers with fixed values: an empty version and the streaming assets path.
 */
#include "util/PlatformHelper.h"

#include "engine/platform/application.h"

std::string PlatformHelper::Version() {
    return "";
}

std::string PlatformHelper::GetURL(const std::string& name) {
    (void)name;
    return engine::Application::streamingAssetsPath();
}
