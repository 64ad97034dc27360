// Writes the game's sounds into the asset folder given as the only argument; a user's own files stay.
#include <cstdio>
#include <exception>

#include "tools/sound_generator/sound_assets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOUNDS_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const auto report = sound_generator::writeSoundAssets(argv[1], sound_generator::allSounds());
        for (const auto& name : report.written) std::printf("sound_generator: wrote %s\n", name.c_str());
        for (const auto& name : report.kept) std::printf("sound_generator: keeping your %s\n", name.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sound_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
