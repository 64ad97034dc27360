#pragma once
// Text conversions of the utility library. The engine's strings are UTF-8; the framework's texts count
// 16-bit character units (UTF-16), so positions, lengths and \u escapes are measured in those units.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TextEncoding {
  public:
    // Invalid UTF-8 becomes U+FFFD, one per maximal invalid subsequence (as the Unicode standard advises).
    static std::u16string utf8ToUtf16(std::string_view utf8);
    // A lone surrogate becomes U+FFFD.
    static std::string utf16ToUtf8(std::u16string_view utf16);

    // The bytes of a text file as UTF-8: UTF-8 unless a byte-order mark says UTF-16 or UTF-32 (little or
    // big endian); the mark itself is dropped and invalid sequences become U+FFFD.
    static std::string decodeBytes(std::span<const uint8_t> bytes);

    static bool isAscii(std::string_view text);
};
