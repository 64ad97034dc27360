#pragma once
// Text helpers that every module shares: UTF-8 decoding and encoding, and the readable name of a run-time
// type. Ill-formed UTF-8 decodes to U+FFFD once per maximal subpart (the Unicode standard's advice): the
// byte that broke a sequence starts the next one, so a bad run never swallows good text after it.
#include <cstddef>
#include <string>
#include <string_view>
#include <typeinfo>

namespace engine {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at text[i] and moves i past it. i must be below text.size().
char32_t nextCodePoint(std::string_view text, size_t& i);

std::u32string decodeUtf8(std::string_view text);

// Appends c as UTF-8; c must be a scalar value (not a surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t c);

// The demangled name of a type ("engine::Camera"); the mangled one if it cannot be demangled.
std::string typeName(const std::type_info& type);

}  // namespace engine
