#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "engine/core/log.h"

namespace engine {

namespace {

// Converts interleaved samples of any SDL format to the mixer's format. The result holds exactly
// round(frames x kMixRate / rate) frames, so a clip's length does not depend on the resampler's edges.
std::optional<std::vector<float>> convert(SDL_AudioFormat format, int channels, int rate, const Uint8* bytes,
                                          size_t size, std::string& error) {
    // SDL's resampler sizes its buffers from the rate; far beyond any real one those sizes overflow.
    constexpr int kMaxRate = 768000;
    if (channels < 1 || rate < 1 || rate > kMaxRate) {
        error = "unsupported layout (" + std::to_string(channels) + " channels at " + std::to_string(rate) +
                " Hz)";
        return std::nullopt;
    }
    const size_t frameBytes = static_cast<size_t>(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    const size_t inFrames = frameBytes ? size / frameBytes : 0;
    const size_t outFrames =
        static_cast<size_t>((static_cast<unsigned long long>(inFrames) * kMixRate + rate / 2) / rate);
    std::vector<float> out(outFrames * kMixChannels, 0.0f);
    if (inFrames == 0) return out;

    // SDL picks its sample converters on its first conversion, without a lock. Clips are also converted
    // on a worker thread, so that first pick is made once, here, before any stream is built.
    static std::once_flag convertersChosen;
    std::call_once(convertersChosen, [] {
        SDL_AudioCVT cvt;
        SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, 22050, AUDIO_F32SYS, kMixChannels, kMixRate);
    });

    SDL_AudioStream* stream =
        SDL_NewAudioStream(format, static_cast<Uint8>(channels), rate, AUDIO_F32SYS, kMixChannels, kMixRate);
    if (!stream) {
        error = std::string("cannot convert: ") + SDL_GetError();
        return std::nullopt;
    }
    // SDL takes at most an int's worth of bytes per call.
    const size_t chunk = (static_cast<size_t>(1) << 24) / frameBytes * frameBytes;
    bool ok = true;
    for (size_t at = 0; ok && at < inFrames * frameBytes; at += chunk) {
        const size_t n = std::min(chunk, inFrames * frameBytes - at);
        ok = SDL_AudioStreamPut(stream, bytes + at, static_cast<int>(n)) == 0;
    }
    ok = ok && SDL_AudioStreamFlush(stream) == 0;
    if (!ok) {
        error = std::string("cannot convert: ") + SDL_GetError();
        SDL_FreeAudioStream(stream);
        return std::nullopt;
    }
    size_t got = 0;
    const size_t want = out.size() * sizeof(float);
    while (got < want) {
        const int n = SDL_AudioStreamGet(stream, reinterpret_cast<Uint8*>(out.data()) + got,
                                         static_cast<int>(std::min(want - got, chunk)));
        if (n <= 0) break;  // the resampler gave a few frames less: the rest stays silent
        got += static_cast<size_t>(n);
    }
    SDL_FreeAudioStream(stream);
    return out;
}

uint32_t readU32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void writeU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// SDL allocates a chunk's declared length before it reads the chunk, so a few bytes that claim a chunk of
// 4 GiB would take 4 GiB. Lengths are cut to what the bytes hold; a data chunk cut short this way plays as
// far as it goes, as a truncated file does anyway.
// SDL also reads the chunks of a bare WAVE form without its RIFF header.
void cutChunksToSize(std::vector<uint8_t>& b) {
    size_t first = 0;
    if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
        std::memcmp(b.data() + 8, "WAVE", 4) == 0) {
        writeU32(b, 4, static_cast<uint32_t>(std::min<uint64_t>(readU32(b, 4), b.size() - 8)));
        first = 12;
    } else if (b.size() >= 4 && std::memcmp(b.data(), "WAVE", 4) == 0) {
        first = 4;
    } else {
        return;  // not a WAV file: SDL says so
    }
    for (size_t at = first; at + 8 <= b.size();) {
        const uint64_t room = b.size() - (at + 8), length = readU32(b, at + 4);
        if (length > room) {
            writeU32(b, at + 4, static_cast<uint32_t>(room));
            return;
        }
        at += 8 + length + (length & 1);
    }
}

// The samples of WAV bytes, or the error line that names them as `what`.
DecodedClip decodeWav(std::vector<uint8_t> bytes, const std::string& what) {
    const auto failed = [&what](const std::string& reason) {
        return DecodedClip{nullptr, "cannot load audio clip " + what + ": " + reason};
    };
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return failed("too large");
    cutChunksToSize(bytes);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return failed(SDL_GetError());
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 size = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &size)) return failed(SDL_GetError());
    std::string error;
    auto samples = convert(spec.format, spec.channels, spec.freq, buffer, size, error);
    SDL_FreeWAV(buffer);
    if (!samples) return failed(error);
    auto data = std::make_shared<ClipData>();
    data->samples = std::move(*samples);
    return DecodedClip{std::move(data), {}};
}

std::shared_ptr<AudioClip> makeClip(std::string name, DecodedClip decoded) {
    if (!decoded.data) {
        log::error(decoded.error);
        return nullptr;
    }
    return std::make_shared<AudioClip>(std::move(name), std::move(decoded.data));
}

std::string clipName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

AudioClip::AudioClip(std::string name, std::shared_ptr<const ClipData> data)
    : Object(std::move(name)), data_(data ? std::move(data) : std::make_shared<const ClipData>()) {}

DecodedClip AudioClip::decode(const std::string& path) {
    const std::string what = "'" + path + "'";
    std::ifstream in(path, std::ios::binary);
    if (!in) return {nullptr, "cannot load audio clip " + what + ": the file cannot be opened"};
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return {nullptr, "cannot load audio clip " + what + ": the file cannot be read"};
    return decodeWav(std::move(bytes), what);
}

std::shared_ptr<AudioClip> AudioClip::fromDecoded(const std::string& path, DecodedClip decoded) {
    return makeClip(clipName(path), std::move(decoded));
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path) {
    return fromDecoded(path, decode(path));
}

std::shared_ptr<AudioClip> AudioClip::loadFromMemory(std::string name, const void* bytes, size_t size) {
    const std::string what = "'" + name + "'";
    if (size > static_cast<size_t>(INT32_MAX)) {
        log::error("cannot load audio clip " + what + ": too large");
        return nullptr;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    auto decoded = decodeWav(std::vector<uint8_t>(first, first + size), what);
    return makeClip(std::move(name), std::move(decoded));
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, const float* samples, size_t frames,
                                                  int channels, int rate) {
    std::string error;
    auto out = convert(AUDIO_F32SYS, channels, rate, reinterpret_cast<const Uint8*>(samples),
                       frames * sizeof(float) * std::max(channels, 0), error);
    if (!out) {
        log::error("cannot make audio clip '" + name + "': " + error);
        return nullptr;
    }
    auto data = std::make_shared<ClipData>();
    data->samples = std::move(*out);
    return std::make_shared<AudioClip>(std::move(name), std::move(data));
}

}  // namespace engine
