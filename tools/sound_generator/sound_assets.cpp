/*
 * Turns sounds into WAV files in a folder and decides for each whether the file already there may
 * be replaced. writeSoundAssets encodes a sound, hashes the bytes and compares that hash with the
 * file on disk and, if they differ, the file's hash with its stamp entry. The stamp is read before
 * anything is written and rewritten last, and sounds and stamp alike go through writeFile.
 */
#include "tools/sound_generator/sound_assets.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace sound_generator {

namespace fs = std::filesystem;

namespace {

// Low byte first, as WAV requires, whatever the host's byte order.
void putU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

std::optional<std::vector<uint8_t>> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty vector, not nullopt, so it still counts as existing.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Through a temporary file and a rename, so that an interrupted build never leaves half a file behind.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    const fs::path tmp = path.string() + ".tmp";
    {
        // The enclosing block closes the stream, so the data is flushed before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, path);
}

// A missing stamp gives an empty map. Names end at the first blank, so a sound's file name must
// not contain one.
std::map<std::string, uint64_t> readStamp(const fs::path& path) {
    std::map<std::string, uint64_t> stamp;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string hash, name;
        if (fields >> hash >> name) {
            try {
                stamp[name] = std::stoull(hash, nullptr, 16);
            } catch (const std::exception&) {
                // A damaged line claims nothing: that file counts as the user's.
            }
        }
    }
    return stamp;
}

}  // namespace

std::vector<uint8_t> encodeWav(const Sound& sound) {
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    std::vector<uint8_t> b;
    b.reserve(44 + dataBytes);
    putTag(b, "RIFF");
    // Counts what follows this field: the 44 header bytes less the first 8, plus the samples.
    putU32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    putU32(b, 16);
    putU16(b, 1);  // PCM
    putU16(b, 1);  // mono
    putU32(b, kSampleRate);
    putU32(b, kSampleRate * 2);
    putU16(b, 2);
    putU16(b, 16);
    putTag(b, "data");
    putU32(b, dataBytes);
    for (float s : sound.samples) {
        // Clamping comes first because a larger value would wrap in 16 bits. 0.5 becomes 16383.5
        // and rounds to 16384; -1 becomes -32767.
        const long v = std::lround(std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767);
        putU16(b, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    return b;
}

// Changing this function would make existing stamps useless: their entries would no longer match,
// and files whose sounds changed would be kept as the user's.
uint64_t hashBytes(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (uint8_t c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

WriteReport writeSoundAssets(const std::string& folder, const std::vector<Sound>& sounds) {
    const fs::path dir(folder);
    fs::create_directories(dir);
    const auto stamp = readStamp(dir / kStampFile);
    std::map<std::string, uint64_t> ours;
    WriteReport report;
    for (const Sound& sound : sounds) {
        const fs::path path = dir / sound.file;
        const auto bytes = encodeWav(sound);
        const uint64_t hash = hashBytes(bytes);
        const auto existing = readFile(path);
        if (!existing) {
            writeFile(path, bytes);
            report.written.push_back(sound.file);
        } else {
            const uint64_t existingHash = hashBytes(*existing);
            const auto listed = stamp.find(sound.file);
            // Tested before the stamp, so a file with the right bytes is listed again even if the
            // stamp was lost.
            if (existingHash == hash) {
                report.unchanged.push_back(sound.file);
            } else if (listed != stamp.end() && listed->second == existingHash) {
                writeFile(path, bytes);
                report.written.push_back(sound.file);
            } else {
                report.kept.push_back(sound.file);
                // Skips the listing below, so a file kept as the user's is not recorded as
                // generated.
                continue;
            }
        }
        ours[sound.file] = hash;
    }
    std::ostringstream text;
    text << "# Sounds written by the sound generator: it replaces these when they change and leaves any "
            "other\n"
            "# file alone. To use a sound of your own, put your file in place of the generated one.\n";
    // The map is sorted by name, so the stamp does not depend on the order of the sounds.
    for (const auto& [name, hash] : ours) text << std::hex << hash << ' ' << name << '\n';
    const std::string s = text.str();
    writeFile(dir / kStampFile, std::vector<uint8_t>(s.begin(), s.end()));
    return report;
}

}  // namespace sound_generator
