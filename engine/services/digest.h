#pragma once
// Message digests for content code: MD5 (RFC 1321) over bytes.
#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

using Md5Digest = std::array<uint8_t, 16>;

// Throws std::runtime_error when the crypto library offers no MD5 (a build without legacy digests).
Md5Digest md5(const void* data, size_t size);

}  // namespace engine
