/*
 * Plays the game's music and effects through three audio sources and keeps a list of enabled
 * managers. Music requests go through PlayMusic, general effects through playSound and the falling
 * sound through playPlayerSound, so each group interrupts only itself as long as the sources
 * differ.
 */
#include "app/SoundManager.h"

#include "engine/core/registry.h"

namespace {
engine::Registry<SoundManager>& activeManagers() {
    // Built on first use, so it is ready whichever file's statics are initialised first.
    static engine::Registry<SoundManager> list;
    return list;
}
}  // namespace

const std::vector<SoundManager*>& SoundManager::active() {
    return activeManagers().items();
}

void SoundManager::onEnable() {
    activeManagers().add(this);
}

void SoundManager::onDisable() {
    activeManagers().remove(this);
}

void SoundManager::start() {
    PlayMusic(menuMusic, true, 0.175f);
}

void SoundManager::PlayMenuMusic() {
    PlayMusic(menuMusic, true, 0.175f);
}
void SoundManager::PlayMusicGame() {
    PlayMusic(gameMusic, true, 0.15f);
}
void SoundManager::PlayGameOverMusic() {
    PlayMusic(gameOverMusic, false, 0.3f);
}
// The falling sound is meant to be faint: 0.005, not 0.05.
void SoundManager::playFallingSound() {
    playPlayerSound(fallingSound, 0.005f);
}
void SoundManager::playShatterSound() {
    playSound(shatterSound, 0.1f);
}
// Shares its source with the shatter sound, so whichever comes later cuts the other off.
void SoundManager::playGemSound() {
    playSound(gemCollectSound, 0.1f);
}

void SoundManager::PlayMusic(engine::Ref<engine::AudioClip> a, bool isLooping, float volume) {
    if (musicSource && musicSource->clip()) musicSource->stop();
    // Music is replaced, never mixed: the new clip starts from its beginning, also when it is the same one.
    musicSource->setClip(a);
    musicSource->setLoop(isLooping);
    musicSource->setVolume(volume);
    musicSource->play();
}

void SoundManager::playSound(engine::Ref<engine::AudioClip> audioClip, float volume) {
    if (audioSource) audioSource->stop();
    // The volume is set on the source itself and stays there until the next effect sets its own.
    audioSource->setVolume(volume);
    audioSource->playOneShot(audioClip);
}

void SoundManager::playPlayerSound(engine::Ref<engine::AudioClip> audioClip, float volume) {
    if (playerAudioSource) playerAudioSource->stop();
    playerAudioSource->setVolume(volume);
    playerAudioSource->playOneShot(audioClip);
}

// Only the sources follow the map; the clip references keep pointing at the same clips.
void SoundManager::remapReferences(const engine::ObjectMap& map) {
    audioSource.remap(map);
    playerAudioSource.remap(map);
    musicSource.remap(map);
}
