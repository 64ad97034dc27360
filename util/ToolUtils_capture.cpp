// ToolUtils: screen capture into an off-screen render target, pictures loaded as screenshots, clipping,
// saving and releasing the last screenshot.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/platform/web_loader.h"
#include "engine/render/camera.h"
#include "engine/render/overlay.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "util/ToolUtils.h"

namespace fs = std::filesystem;
using engine::RenderTexture;
using engine::Texture2D;

std::shared_ptr<RenderTexture> ToolUtils::s_lastCSRender;
std::shared_ptr<Texture2D> ToolUtils::s_lastCSTexture;
std::optional<std::string> ToolUtils::s_lastCSFromFileName;

namespace {

constexpr double kFileLoadSeconds = 3.0;

// The body of the last picture loaded from an address other than a local file: what a save copies then.
std::vector<uint8_t>& loadedBytes() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

void dropTexture() {
    if (ToolUtils::s_lastCSTexture) ToolUtils::s_lastCSTexture->destroy();
    ToolUtils::s_lastCSTexture.reset();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw fs::filesystem_error("cannot write the screenshot", fs::path(path),
                                   std::make_error_code(std::errc::io_error));
}

// A free name in the folder: the stamp itself, or the stamp with a number when a shot of the same second
// is there already (two shots in one second must not overwrite each other).
std::string freshPicturePath(const std::string& folder) {
    const std::string stamp = ToolUtils::GetSystemYMDHMS();
    std::string path = folder + "/" + stamp + ".png";
    for (int n = 2; fs::exists(path); ++n) path = folder + "/" + stamp + "-" + std::to_string(n) + ".png";
    return path;
}

}  // namespace

Texture2D* ToolUtils::CaptureScreen(bool isTransparent, int cullingMask) {
    engine::Camera* main = engine::Camera::main();
    if (!main) {
        engine::log::info("ToolUtils CaptureScreen: not found the mainCamera.");
        return nullptr;
    }
    return CaptureScreen(main, isTransparent, cullingMask);
}

Texture2D* ToolUtils::CaptureScreen(engine::Camera* camera, bool isTransparent, int cullingMask) {
    if (!camera) throw std::invalid_argument("CaptureScreen: camera is none");
    s_lastCSFromFileName.reset();
    loadedBytes().clear();
    const int32_t ownMask = camera->cullingMask();
    if (cullingMask != -1) camera->setCullingMask(cullingMask);

    const engine::ScreenSize screen = engine::screenSize();
    // The target follows the screen: a target of an older size would give a picture of the wrong size.
    if (s_lastCSRender &&
        (s_lastCSRender->width() != screen.width || s_lastCSRender->height() != screen.height)) {
        s_lastCSRender->destroy();
        s_lastCSRender.reset();
    }
    if (!s_lastCSRender) {
        s_lastCSRender = RenderTexture::create(screen.width, screen.height, 24);
        s_lastCSRender->setSRGB(true);  // holds what the screen would show
        s_lastCSRender->setName("ToolUtils capture");
    }
    if (s_lastCSTexture &&
        (s_lastCSTexture->width() != screen.width || s_lastCSTexture->height() != screen.height))
        dropTexture();
    if (!s_lastCSTexture) {
        s_lastCSTexture =
            Texture2D::create(screen.width, screen.height,
                              isTransparent ? engine::TextureFormat::RGBA32 : engine::TextureFormat::RGB24);
        s_lastCSTexture->setName("ToolUtils screenshot");
    }

    // Sampled as the screen is, so that the capture's edges are the screen's.
    if (engine::RenderSystem* render = engine::RenderSystem::current())
        s_lastCSRender->setAntiAliasing(render->device().screenSamples());

    // A camera that drew into a target of its own gets it back: left on the screen it would draw over it.
    RenderTexture* ownTarget = camera->targetTexture();
    camera->setTargetTexture(s_lastCSRender.get());
    camera->render();
    camera->setTargetTexture(ownTarget);

    RenderTexture::setActive(s_lastCSRender.get());
    s_lastCSTexture->readPixels(0, 0, s_lastCSRender->width(), s_lastCSRender->height(), 0, 0);
    s_lastCSTexture->apply();
    RenderTexture::setActive(nullptr);

    if (cullingMask != -1) camera->setCullingMask(ownMask);
    return s_lastCSTexture.get();
}

Texture2D* ToolUtils::CaptureScreenFromFile(const std::string& fullPath) {
    ReleaseLastScreenshot();
    s_lastCSFromFileName = fullPath;
    loadedBytes().clear();
    const bool address = fullPath.find("://") != std::string::npos;
    engine::WebLoader loader(address ? fullPath : "file://" + fullPath);
    const auto began = std::chrono::steady_clock::now();
    while (!loader.isDone()) {
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (waited > kFileLoadSeconds) return nullptr;  // abandoned with the loader
        loader.waitFor(std::min(0.01, kFileLoadSeconds + 0.001 - waited));
    }
    if (std::string why = loader.error(); !why.empty()) {
        engine::log::error("ToolUtils CaptureScreenFromFile: cannot load " + fullPath + ": " + why);
        return nullptr;
    }
    auto picture = Texture2D::fromImage(loader.bytes());
    if (!picture) {
        engine::log::error("ToolUtils CaptureScreenFromFile: " + fullPath +
                           " is not a picture that can be read");
        return nullptr;
    }
    if (address && fullPath.rfind("file://", 0) != 0) loadedBytes() = loader.bytes();
    picture->setName(fullPath);
    s_lastCSTexture = std::move(picture);
    return s_lastCSTexture.get();
}

Texture2D* ToolUtils::ClipCaptureScreenTexture(int x, int y, int w, int h) {
    if (!s_lastCSRender || !s_lastCSTexture) {
        engine::log::error("Please use CaptureScreen before call me!");
        return nullptr;
    }
    const int rw = s_lastCSRender->width(), rh = s_lastCSRender->height();
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x > rw - w || y > rh - h) {
        engine::log::error("ToolUtils ClipCaptureScreenTexture: the rectangle (" + std::to_string(x) + ", " +
                           std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) +
                           ") lies outside the " + std::to_string(rw) + " x " + std::to_string(rh) +
                           " capture");
        return nullptr;
    }
    dropTexture();
    s_lastCSTexture = Texture2D::create(w, h, engine::TextureFormat::RGB24);
    s_lastCSTexture->setName("ToolUtils clip");
    RenderTexture::setActive(s_lastCSRender.get());
    s_lastCSTexture->readPixels(x, y, w, h, 0, 0);
    s_lastCSTexture->apply();
    RenderTexture::setActive(nullptr);
    return s_lastCSTexture.get();
}

Texture2D* ToolUtils::GetLastScreenshotTexture() {
    return s_lastCSTexture.get();
}

bool ToolUtils::SaveLastScreenshot(const std::string& toFileNameFullPath, bool) {
    if (s_lastCSFromFileName) {
        const std::string& from = *s_lastCSFromFileName;
        if (from.rfind("file://", 0) == 0) {
            fs::copy_file(from.substr(7), toFileNameFullPath, fs::copy_options::overwrite_existing);
        } else if (from.find("://") == std::string::npos) {
            fs::copy_file(from, toFileNameFullPath, fs::copy_options::overwrite_existing);
        } else {
            // A web address cannot be copied as a file: the bytes it brought are written instead.
            if (loadedBytes().empty())
                throw std::runtime_error("SaveLastScreenshot: nothing was loaded from " + from);
            writeFile(toFileNameFullPath, loadedBytes());
        }
        return true;
    }
    if (s_lastCSTexture) {
        writeFile(toFileNameFullPath, s_lastCSTexture->encodeToPNG());
        return true;
    }
    return false;
}

std::optional<std::string> ToolUtils::SaveLastScreenshot(bool) {
    if (SaveLastScreenshot("screenshot.png", false)) return std::string("screenshot.png");
    return std::nullopt;
}

void ToolUtils::SaveLastScreenshotToSystemAlbum(const std::string&) {
    const std::string path = freshPicturePath(engine::Application::persistentDataPath());
    if (SaveLastScreenshot(path, false))
        ShowMessageBox("Success!|The picture that created has been added into your Photos Album!");
}

void ToolUtils::SaveScreenshotToApplication(const std::function<void(const std::string& path)>& call) {
    if (!call) throw std::invalid_argument("SaveScreenshotToApplication: callback is none");
    const std::string path = freshPicturePath(engine::Application::dataPath());
    if (!SaveLastScreenshot(path, false)) return;
    // After a copy of a source file the picture is written once more, encoded; without a picture (a
    // file whose load timed out) the copy stays.
    if (s_lastCSTexture) writeFile(path, s_lastCSTexture->encodeToPNG());
    call(path);
}

void ToolUtils::ReleaseLastScreenshot() {
    if (s_lastCSRender) {
        s_lastCSRender->destroy();
        s_lastCSRender.reset();  // the device's framebuffer, texture and depth buffer go with it
    }
    dropTexture();
}
