#pragma once
// UTF-8 to code points for the text labels. Malformed input (stray continuation bytes, truncated or overlong
// sequences, surrogates, values above U+10FFFF) becomes U+FFFD, one per bad byte run, and decoding goes on.
#include <string>
#include <string_view>

namespace engine {

inline constexpr char32_t kReplacementChar = 0xFFFD;

std::u32string decodeUtf8(std::string_view text);

}  // namespace engine
