#pragma once
// An EGL context without a window: Mesa's surfaceless platform, a context made without a config, OpenGL
// 3.3 core or later. Internal to engine/render; no EGL types in this header.
#include <memory>
#include <string>

namespace engine {

class EglContext {
  public:
    // nullptr with the reason in why when no such context can be had (no Mesa, no driver, no extension).
    static std::unique_ptr<EglContext> create(std::string& why);
    ~EglContext();
    void makeCurrent();

  private:
    EglContext() = default;
    [[maybe_unused]] void* display_ = nullptr;  // neither is used in the web build
    [[maybe_unused]] void* context_ = nullptr;
};

}  // namespace engine
