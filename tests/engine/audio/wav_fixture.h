#pragma once
// WAV bytes for the tests: PCM of 8 or 16 bits, any channel count and rate, and ways to damage them; and
// named pipes, which tell the test when some thread opens the file to read it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace audio_test {

inline void putU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// `samples` are interleaved, in [-1, 1].
inline std::vector<uint8_t> makeWav(int bits, int channels, int rate, const std::vector<double>& samples,
                                    uint16_t formatTag = 1) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * (bits / 8));
    std::vector<uint8_t> b;
    putTag(b, "RIFF");
    putU32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    putU32(b, 16);
    putU16(b, formatTag);
    putU16(b, static_cast<uint16_t>(channels));
    putU32(b, static_cast<uint32_t>(rate));
    putU32(b, static_cast<uint32_t>(rate * channels * bits / 8));
    putU16(b, static_cast<uint16_t>(channels * bits / 8));
    putU16(b, static_cast<uint16_t>(bits));
    putTag(b, "data");
    putU32(b, dataBytes);
    for (double s : samples) {
        if (bits == 8) {
            b.push_back(static_cast<uint8_t>(std::lround(128 + std::clamp(s, -1.0, 1.0) * 127)));
        } else {
            putU16(b, static_cast<uint16_t>(
                          static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767))));
        }
    }
    return b;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Opens a named pipe for writing, which succeeds only once a reader has opened it; -1 after 10 s.
inline int openWriterOnceRead(const std::string& fifo) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);  // blocking writes from here on
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

inline bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace audio_test

#include "engine/audio/audio_system.h"

namespace audio_test {
inline engine::AudioOptions options(bool mute, bool forceNull, std::string assetFolder = {},
                                    engine::AudioClock clock = {}) {
    engine::AudioOptions o;
    o.mute = mute;
    o.forceNull = forceNull;
    o.assetFolder = std::move(assetFolder);
    o.clock = std::move(clock);
    return o;
}
}  // namespace audio_test
