/*
 * Opens an OpenGL 3.3 core context with no window or surface behind it, so whoever draws with it
 * must supply a framebuffer object. Creation either returns a context already current on the
 * calling thread, or returns null with the reason in `why` after undoing what it had set up. The
 * object then owns the display connection and the context until its destructor runs. In the
 * browser creation just reports failure.
 */
#include "egl_context.h"

#ifdef __EMSCRIPTEN__

// The browser has no EGL: the web build draws only into the page's own WebGL context.
namespace engine {

std::unique_ptr<EglContext> EglContext::create(std::string& why) {
    why = "no offscreen drawing in the browser";
    return nullptr;
}

EglContext::~EglContext() = default;

void EglContext::makeCurrent() {}

}  // namespace engine

#else

#include <epoxy/egl.h>

#include <cstdio>

namespace engine {

namespace {
// Reading the EGL error also resets it, so call this once, straight after the call that failed. A
// bad match, for instance, ends in "(EGL error 0x3009)".
std::string eglErrorText(const char* what) {
    return std::string(what) + " failed (EGL error 0x" + [] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(eglGetError()));
        return std::string(buf);
    }() + ")";
}
}  // namespace

std::unique_ptr<EglContext> EglContext::create(std::string& why) {
    // Client extensions are listed for EGL_NO_DISPLAY; the surfaceless platform is Mesa's.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || std::string(client).find("EGL_MESA_platform_surfaceless") == std::string::npos) {
        why = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return nullptr;
    }
    EGLDisplay dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) {
        why = eglErrorText("eglGetPlatformDisplayEXT");
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) {
        why = eglErrorText("eglInitialize");
        return nullptr;
    }
    // For failures once the display is initialised. The message argument is built before the body
    // runs, so its error code is read before eglTerminate can replace it.
    auto fail = [&](std::string text) -> std::unique_ptr<EglContext> {
        why = std::move(text);
        eglTerminate(dpy);
        return nullptr;
    };
    if (!epoxy_has_egl_extension(dpy, "EGL_KHR_no_config_context") ||
        !epoxy_has_egl_extension(dpy, "EGL_KHR_surfaceless_context"))
        return fail("EGL lacks EGL_KHR_no_config_context or EGL_KHR_surfaceless_context");
    // The bound API is per thread and starts as OpenGL ES; without this, eglCreateContext would
    // not make a desktop OpenGL context.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(eglErrorText("eglBindAPI(OpenGL)"));
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (ctx == EGL_NO_CONTEXT) return fail(eglErrorText("eglCreateContext(OpenGL 3.3 core)"));
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        // Taken before the context is destroyed, since that call sets the error anew.
        std::string text = eglErrorText("eglMakeCurrent");
        eglDestroyContext(dpy, ctx);
        return fail(text);
    }
    auto c = std::unique_ptr<EglContext>(new EglContext());
    c->display_ = dpy;
    c->context_ = ctx;
    return c;
}

EglContext::~EglContext() {
    EGLDisplay dpy = static_cast<EGLDisplay>(display_);
    // A context that is still current is only marked for deletion, so it is released first.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, static_cast<EGLContext>(context_));
    eglTerminate(dpy);
}

void EglContext::makeCurrent() {
    EGLDisplay dpy = static_cast<EGLDisplay>(display_);
    EGLContext ctx = static_cast<EGLContext>(context_);
    if (eglGetCurrentContext() != ctx) eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
}

}  // namespace engine

#endif
