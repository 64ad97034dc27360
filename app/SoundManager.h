#pragma once
// The one component of the game scene that plays music and sound effects: one source for music, one for
// general effects, one for the ball. Each game event has an operation with its own fixed volume.
#include "app/ManagerBase.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"

#include <vector>

class SoundManager : public ManagerBase {
    ENGINE_COMPONENT(SoundManager)
  public:
    engine::Ref<engine::AudioClip> shatterSound;
    engine::Ref<engine::AudioClip> gemCollectSound;
    engine::Ref<engine::AudioClip> fallingSound;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::AudioSource> playerAudioSource;
    engine::Ref<engine::AudioClip> gameMusic;
    engine::Ref<engine::AudioClip> menuMusic;
    engine::Ref<engine::AudioClip> gameOverMusic;
    engine::Ref<engine::AudioSource> musicSource;

    void PlayMenuMusic();
    void PlayMusicGame();
    void PlayGameOverMusic();
    void playFallingSound();
    void playShatterSound();
    void playGemSound();
    void playSound(engine::Ref<engine::AudioClip> audioClip, float volume);
    void playPlayerSound(engine::Ref<engine::AudioClip> audioClip, float volume);

    void start() override;
    void remapReferences(const engine::ObjectMap& map) override;
    void onEnable() override;
    void onDisable() override;
    // The enabled sound managers on active objects, in the order they became so.
    static const std::vector<SoundManager*>& active();

  private:
    void PlayMusic(engine::Ref<engine::AudioClip> a, bool isLooping, float volume);
};
