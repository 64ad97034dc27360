#pragma once
// Synthesis of the game's sounds: two seamless music loops, a game-over jingle and five effects.
#include <string>
#include <vector>

namespace sound_generator {

inline constexpr int kSampleRate = 22050;

struct Sound {
    std::string file;            // e.g. "gem.wav"
    std::vector<float> samples;  // mono, in [-1, 1]
    bool loops = false;          // made to be played as a seamless loop
};

Sound menuMusic();
Sound gameMusic();
Sound gameOverMusic();
Sound shatter();
Sound gem();
Sound falling();
Sound click();    // a tap
Sound newBest();  // a beaten best score
std::vector<Sound> allSounds();

}  // namespace sound_generator
