#pragma once
// PlatformHelper: what the native host would report about the build.
#include <string>

class PlatformHelper {
  public:
    // The native build's version; this platform has none to report.
    static std::string Version();
    // The read-only asset folder, whatever the name.
    static std::string GetURL(const std::string& name);
};
