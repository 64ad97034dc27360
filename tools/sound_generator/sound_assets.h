#pragma once
// Writing the sounds into the asset folder without overwriting a user's own files. A stamp file in the
// folder lists each file this generator wrote, with a hash of its bytes: a file that is listed and
// unchanged is ours and is rewritten when its sound changes; any other file of the same name is the
// user's and is left alone.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/sound_generator/synth.h"

namespace sound_generator {

inline constexpr const char* kStampFile = ".generated";

// 16-bit PCM mono WAV bytes.
std::vector<uint8_t> encodeWav(const Sound& sound);
uint64_t hashBytes(const std::vector<uint8_t>& bytes);

struct WriteReport {
    std::vector<std::string> written;    // new or regenerated
    std::vector<std::string> unchanged;  // ours, already up to date
    std::vector<std::string> kept;       // the user's, left as they are
};

// Throws std::runtime_error when the folder or a file cannot be written.
WriteReport writeSoundAssets(const std::string& folder, const std::vector<Sound>& sounds);

}  // namespace sound_generator
