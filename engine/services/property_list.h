#pragma once
// Property lists, binary or XML: the root value with its maps (string keys), lists, strings, integers,
// reals, booleans, dates, byte data and archiver ids, nested as in the file.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDict = std::map<std::string, PlistValue>;
using PlistData = std::vector<uint8_t>;

// A moment, to the microsecond, in the system clock's epoch (1970, UTC).
struct PlistDate {
    std::chrono::sys_time<std::chrono::microseconds> time;
    bool operator==(const PlistDate&) const = default;
};

// An object reference of a keyed archive (binary lists only).
struct PlistUid {
    uint64_t value = 0;
    bool operator==(const PlistUid&) const = default;
};

class PlistValue {
  public:
    // Integers above the signed 64-bit range are kept as unsigned.
    using Storage = std::variant<bool, int64_t, uint64_t, double, std::string, PlistDate, PlistData, PlistUid,
                                 PlistArray, PlistDict>;

    PlistValue() : v_(false) {}
    template <class T, class = std::enable_if_t<std::is_constructible_v<Storage, T&&>>>
    PlistValue(T&& value) : v_(std::forward<T>(value)) {}

    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&v_);
    }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(v_);
    }
    // Integers and reals as a double; nullopt for other kinds.
    std::optional<double> number() const;
    const Storage& storage() const { return v_; }

    bool operator==(const PlistValue& other) const { return v_ == other.v_; }

  private:
    Storage v_;
};

class PropertyListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PropertyList {
  public:
    // Containers nested deeper than this are refused before the parser sees them (its recursion would
    // otherwise exhaust the stack on hostile files).
    static constexpr int kMaxDepth = 512;

    // Detects the binary or the XML form. Empty input (or blanks only) gives nullopt; anything that is not
    // a well-formed property list raises PropertyListError.
    static std::optional<PlistValue> parse(std::span<const uint8_t> bytes);
};

}  // namespace engine
