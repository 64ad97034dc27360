#include "engine/audio/audio_system.h"

#include <optional>
#include <stdexcept>

#include "engine/core/log.h"

namespace engine {

namespace {
uint64_t g_nextSerial = 1;
}  // namespace

std::unique_ptr<AudioSystem> AudioSystem::install(Engine& engine, AudioOptions options) {
    if (engine.module<AudioSystem>()) throw std::logic_error("an audio system is installed already");
    return std::unique_ptr<AudioSystem>(new AudioSystem(engine, std::move(options)));
}

AudioSystem* AudioSystem::current() {
    return Engine::runningModule<AudioSystem>();
}

AudioSystem::AudioSystem(Engine& engine, AudioOptions options)
    : engine_(&engine), options_(std::move(options)), serial_(g_nextSerial++) {
    mixer_.setMuted(options_.mute);
    if (options_.forceNull) {
        log::info("audio: no device opened (silent output)");
    } else {
        std::string error;
        device_ = openSdlAudioDevice(mixer_, error);
        if (device_)
            log::info("audio: playing through " + device_->name());
        else
            log::warning("audio: no audio device (" + error + "); playing silently");
    }
    if (!device_) device_ = createNullAudioDevice(mixer_, options_.clock);
    // Early in the frame, so that the behaviours of this frame see playback up to its start.
    frameSystem_ = engine.addSystem(FramePhase::HostEvents, [this](float) { device_->update(); });
    engine.attachModule(*this);
}

AudioSystem::~AudioSystem() {
    // The engine may have gone first (its scenes' sources have left the mixer by then).
    if (Engine::instance() == engine_) {
        engine_->removeSystem(frameSystem_);
        engine_->detachModule(*this);
    }
    device_.reset();
}

std::string AudioSystem::pathOf(const std::string& name) const {
    if (!options_.assetFolder.empty() && !name.empty() && name.front() != '/')
        return options_.assetFolder + "/" + name;
    return name;
}

bool AudioSystem::isLoaded(const std::string& path) const {
    auto it = clips_.find(path);
    return it != clips_.end() && (!it->second || !it->second->isDestroyed());
}

std::shared_ptr<AudioClip> AudioSystem::loadClip(const std::string& name) {
    const std::string path = pathOf(name);
    if (isLoaded(path)) return clips_[path];
    std::optional<DecodedClip> decoded = preloads_.take(path);
    auto clip = AudioClip::fromDecoded(path, decoded ? std::move(*decoded) : AudioClip::decode(path));
    clips_[path] = clip;
    return clip;
}

void AudioSystem::preloadClip(const std::string& name) {
#ifdef __EMSCRIPTEN__
    // A thread asked for by the page starts only once the frame returns to the browser, and the page's
    // pool of workers belongs to the engine's long-lived threads.
    (void)name;
#else
    const std::string path = pathOf(name);
    if (!isLoaded(path)) preloads_.start(path);
#endif
}

}  // namespace engine
