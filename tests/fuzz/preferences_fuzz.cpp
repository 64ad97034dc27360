// The preferences store opened on a file of arbitrary bytes: it reads, writes and closes whatever the
// file held (a damaged one is moved aside and replaced), and a value written reads back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/preferences.h"

namespace {
std::filesystem::path folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::setStderrEnabled(false);
    folder = std::filesystem::temp_directory_path() / ("preferences_fuzz." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    const std::string path = (folder / "preferences.db").string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        engine::PreferencesStore store(path);
        (void)store.hasKey("BestScore");
        (void)store.getInt("BestScore");
        (void)store.getString("Name");
        if (store.setInt("GamesPlayed", 7) && store.getInt("GamesPlayed") != 7) std::abort();
        (void)store.deleteKey("BestScore");
    }
    return 0;
}
