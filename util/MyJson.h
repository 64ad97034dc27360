#pragma once
// MyJson: the framework's small JSON codec. A lenient recursive-descent reader with one token of
// look-ahead turns text into a tree of JsonValue (maps, lists, texts, numbers, booleans, absent); a writer
// turns such a tree back into text. Texts are UTF-16: positions, lengths and \u escapes count 16-bit units,
// also for text handed over as UTF-8.
//
// The codec keeps the last decoded text and an error position as shared static state: use it from one
// thread at a time.
#include <algorithm>
#include <any>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/TextEncoding.h"

class JsonValue;
using JsonArray = std::vector<JsonValue>;

// The reader's map. Members keep the order in which their keys first arrived (a repeated key replaces the
// value in place); lookups go through a hash index once the map holds more than a few members.
class JsonObject {
  public:
    using Entry = std::pair<std::u16string, JsonValue>;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = std::vector<Entry>::iterator;

    JsonObject() = default;
    JsonObject(std::initializer_list<std::pair<std::u16string_view, JsonValue>> entries);

    size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();

    // The value under the key, or nullptr.
    const JsonValue* find(std::u16string_view key) const;
    JsonValue* find(std::u16string_view key);
    const JsonValue* find(std::string_view utf8Key) const;
    bool contains(std::u16string_view key) const { return find(key) != nullptr; }
    // Stores the value under the key, replacing an earlier value of the same key.
    JsonValue& set(std::u16string key, JsonValue value);
    JsonValue& set(std::string_view utf8Key, JsonValue value);

    // Room for n members: they then go in without moving the ones already there or rehashing the index.
    void reserve(size_t n);

    // Same keys with equal values, in any order.
    bool operator==(const JsonObject& other) const;

  private:
    friend class MyJson;
    // Takes the members in [first, last) by moving them, when no two of them share a key; returns false
    // and takes nothing otherwise.
    bool adoptDistinct(Entry* first, Entry* last);
    long indexOf(std::u16string_view key) const;
    void rebuildIndex(size_t room = 0);  // sized for at least `room` members
    void indexInsert(uint32_t position);

    std::vector<Entry> entries_;
    // The hash index, one pointer wide so that a map (and so every value) stays small: open addressing,
    // entry position + 1, 0 for a free slot. The block holds the slot count first.
    class Slots {
      public:
        Slots() = default;
        Slots(const Slots& o) {
            if (o.data_) {
                data_ = new uint32_t[o.size() + 1];
                std::copy(o.data_, o.data_ + o.size() + 1, data_);
            }
        }
        Slots(Slots&& o) noexcept : data_(std::exchange(o.data_, nullptr)) {}
        Slots& operator=(Slots o) noexcept {
            std::swap(data_, o.data_);
            return *this;
        }
        ~Slots() { delete[] data_; }

        bool empty() const { return !data_; }
        size_t size() const { return data_ ? data_[0] : 0; }
        uint32_t& operator[](size_t i) { return data_[i + 1]; }
        uint32_t operator[](size_t i) const { return data_[i + 1]; }
        // n free slots.
        void reset(size_t n) {
            Slots fresh;
            fresh.data_ = new uint32_t[n + 1]();
            fresh.data_[0] = static_cast<uint32_t>(n);
            std::swap(data_, fresh.data_);
        }
        void clear() { Slots().swap(*this); }
        void swap(Slots& o) noexcept { std::swap(data_, o.data_); }

      private:
        uint32_t* data_ = nullptr;
    };
    Slots index_;
};

// One value of a JSON tree. The reader produces absent, boolean, number (64-bit float), text, list and
// map. For writing, the other kinds the writer accepts convert on construction: every arithmetic type to a
// number, a character to a one-character text, a native array or vector to a list, a dictionary from text
// to text to a map. Anything else can be held as Other (a std::any); the writer tries the same kinds on it
// and fails for a kind it cannot write.
class JsonValue {
  public:
    enum class Kind { Absent, Boolean, Number, Text, List, Map, Other };

    JsonValue() {}
    JsonValue(std::nullptr_t) {}
    JsonValue(std::nullopt_t) {}
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    JsonValue(B b) : boolean_(b), kind_(Kind::Boolean) {}
    template <class N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool> &&
                                            !std::is_same_v<N, char> && !std::is_same_v<N, wchar_t> &&
                                            !std::is_same_v<N, char8_t> && !std::is_same_v<N, char16_t> &&
                                            !std::is_same_v<N, char32_t>,
                                        int> = 0>
    JsonValue(N n) : number_(static_cast<double>(n)), kind_(Kind::Number) {}
    JsonValue(char c) : JsonValue(TextEncoding::utf8ToUtf16(std::string_view(&c, 1))) {}
    JsonValue(char16_t c) : JsonValue(std::u16string(1, c)) {}
    JsonValue(char32_t c);
    JsonValue(std::u16string s) : text_(std::move(s)), kind_(Kind::Text) {}
    JsonValue(std::u16string_view s) : JsonValue(std::u16string(s)) {}
    JsonValue(const char16_t* s) : JsonValue(std::u16string(s)) {}
    JsonValue(std::string_view utf8) : JsonValue(TextEncoding::utf8ToUtf16(utf8)) {}
    JsonValue(const std::string& utf8) : JsonValue(std::string_view(utf8)) {}
    JsonValue(const char* utf8) : JsonValue(std::string_view(utf8)) {}
    JsonValue(JsonArray list) : list_(std::move(list)), kind_(Kind::List) {}
    JsonValue(JsonObject map) : map_(std::move(map)), kind_(Kind::Map) {}
    template <class T, std::enable_if_t<!std::is_same_v<T, JsonValue>, int> = 0>
    JsonValue(const std::vector<T>& items) : JsonValue(listOf(items)) {}
    template <class T, size_t N>
    JsonValue(const std::array<T, N>& items) : JsonValue(listOf(items)) {}
    template <class K, class V>
    JsonValue(const std::map<K, V>& dictionary) : JsonValue(mapOf(dictionary)) {}
    template <class K, class V>
    JsonValue(const std::unordered_map<K, V>& dictionary) : JsonValue(mapOf(dictionary)) {}
    // A value of any kind, kept as it is (a factory: a constructor from std::any would take every type).
    static JsonValue other(std::any value) {
        JsonValue v;
        ::new (&v.other_) std::any(std::move(value));
        v.kind_ = Kind::Other;
        return v;
    }

    JsonValue(const JsonValue& o) : kind_(o.kind_) { copyFrom(o); }
    // A moved-from value keeps its kind, emptied as its kind's own move leaves it.
    JsonValue(JsonValue&& o) noexcept : kind_(o.kind_) { moveFrom(o); }
    JsonValue& operator=(const JsonValue& o) {
        if (this != &o) *this = JsonValue(o);
        return *this;
    }
    JsonValue& operator=(JsonValue&& o) noexcept {
        if (this != &o) {
            // Taken first: the value given may live inside this one.
            JsonValue taken(std::move(o));
            destroy();
            kind_ = taken.kind_;
            moveFrom(taken);
        }
        return *this;
    }
    ~JsonValue() { destroy(); }

    Kind kind() const { return kind_; }
    bool isAbsent() const { return kind() == Kind::Absent; }

    // The value as one of bool, double, std::u16string, JsonArray, JsonObject or std::any; nullptr when it
    // is of another kind.
    template <class T>
    const T* getIf() const {
        return kind_ == kindOf<T>() ? &member<T>() : nullptr;
    }
    template <class T>
    T* getIf() {
        return kind_ == kindOf<T>() ? const_cast<T*>(&member<T>()) : nullptr;
    }
    // The same, throwing std::logic_error for a value of another kind.
    template <class T>
    const T& as() const {
        if (const T* p = getIf<T>()) return *p;
        throwKind();
    }
    // A text as UTF-8.
    std::string text() const { return TextEncoding::utf16ToUtf8(as<std::u16string>()); }

    // Deep equality. Other values are equal only when both are empty.
    bool operator==(const JsonValue& other) const;

  private:
    template <class T>
    static constexpr Kind kindOf() {
        if constexpr (std::is_same_v<T, bool>)
            return Kind::Boolean;
        else if constexpr (std::is_same_v<T, double>)
            return Kind::Number;
        else if constexpr (std::is_same_v<T, std::u16string>)
            return Kind::Text;
        else if constexpr (std::is_same_v<T, JsonArray>)
            return Kind::List;
        else if constexpr (std::is_same_v<T, JsonObject>)
            return Kind::Map;
        else {
            static_assert(
                std::is_same_v<T, std::any>,
                "a JSON value holds bool, double, std::u16string, JsonArray, JsonObject or std::any");
            return Kind::Other;
        }
    }
    template <class T>
    const T& member() const {
        if constexpr (std::is_same_v<T, bool>)
            return boolean_;
        else if constexpr (std::is_same_v<T, double>)
            return number_;
        else if constexpr (std::is_same_v<T, std::u16string>)
            return text_;
        else if constexpr (std::is_same_v<T, JsonArray>)
            return list_;
        else if constexpr (std::is_same_v<T, JsonObject>)
            return map_;
        else
            return other_;
    }
    // Construct the member of this value's kind from the one of o (of the same kind).
    void copyFrom(const JsonValue& o);
    // Numbers and booleans are copied here; texts, lists, maps and others move out of line.
    void moveFrom(JsonValue& o) noexcept {
        if (kind_ == Kind::Number)
            number_ = o.number_;
        else if (kind_ == Kind::Boolean)
            boolean_ = o.boolean_;
        else if (kind_ != Kind::Absent)
            moveHeld(o);
    }
    void moveHeld(JsonValue& o) noexcept;
    void destroy() noexcept {
        if (kind_ >= Kind::Text) destroyHeld();
    }
    void destroyHeld() noexcept;
    [[noreturn]] void throwKind() const;
    template <class C>
    static JsonArray listOf(const C& items) {
        JsonArray out;
        out.reserve(items.size());
        for (const auto& item : items) out.emplace_back(item);
        return out;
    }
    template <class M>
    static JsonObject mapOf(const M& dictionary) {
        JsonObject out;
        for (const auto& [k, v] : dictionary) out.set(JsonValue(k).as<std::u16string>(), JsonValue(v));
        return out;
    }

    // The member of the value's kind; no member is alive for an absent value.
    union {
        bool boolean_;
        double number_;
        std::u16string text_;
        JsonArray list_;
        JsonObject map_;
        std::any other_;
    };
    Kind kind_ = Kind::Absent;
};

// JsonObject's members that need a complete JsonValue.
inline size_t JsonObject::size() const {
    return entries_.size();
}
inline bool JsonObject::empty() const {
    return entries_.empty();
}
inline JsonObject::const_iterator JsonObject::begin() const {
    return entries_.begin();
}
inline JsonObject::const_iterator JsonObject::end() const {
    return entries_.end();
}
inline JsonObject::iterator JsonObject::begin() {
    return entries_.begin();
}
inline JsonObject::iterator JsonObject::end() {
    return entries_.end();
}

class MyJson {
  public:
    // Containers nested deeper than this are not descended into: the reader returns absent for the whole
    // text and the writer fails, so that no input can exhaust the stack.
    static constexpr int MAX_DEPTH = 512;

    // Decodes a text. Malformed structure anywhere gives absent for that container; only a text whose
    // first token cannot begin a value counts as failed (lastErrorIndex 0). A number that cannot be read
    // raises std::invalid_argument, and so does one beyond the largest 64-bit float by more than the
    // writer's rounding of it (up to that, it reads as the largest float); a tiny one reads as 0.
    static JsonValue jsonDecode(std::u16string_view json);
    static JsonValue jsonDecode(std::string_view utf8);
    static JsonValue jsonDecode(const char* utf8) { return jsonDecode(std::string_view(utf8)); }
    static JsonValue jsonDecode(std::nullopt_t);  // absent text: absent, error index kept

    // The JSON text of a value, or absent when it holds something that cannot be written.
    static std::optional<std::u16string> jsonEncode(const JsonValue& json);
    static std::optional<std::string> jsonEncodeUtf8(const JsonValue& json);

    static bool lastDecodeSuccessful() { return lastErrorIndex == -1; }
    static int getLastErrorIndex() { return lastErrorIndex; }
    // Up to 5 units before the error position and 15 after it; empty after a successful decode.
    static std::u16string getLastErrorSnippet();

  protected:
    using Chars = std::u16string_view;

    static JsonValue parseValue(Chars json, int& index, bool& success, int depth = 0);
    static JsonValue parseObject(Chars json, int& index, int depth = 0);
    static JsonValue parseArray(Chars json, int& index, int depth = 0);
    static std::optional<std::u16string> parseString(Chars json, int& index);
    static double parseNumber(Chars json, int& index);
    static int getLastIndexOfNumber(Chars json, int index);
    static void eatWhitespace(Chars json, int& index);
    static int lookAhead(Chars json, int index);
    static int nextToken(Chars json, int& index);

    static bool serializeObjectOrArray(const JsonValue& value, std::u16string& builder);
    static bool serializeObject(const JsonObject& map, std::u16string& builder, int depth = 0);
    template <class Dictionary>
    static bool serializeDictionary(const Dictionary& dictionary, std::u16string& builder);
    static bool serializeArray(std::span<const JsonValue> list, std::u16string& builder, int depth = 0);
    static bool serializeValue(const JsonValue& value, std::u16string& builder, int depth = 0);
    static bool serializeOther(const std::any& value, std::u16string& builder, int depth);
    static void serializeString(std::u16string_view text, std::u16string& builder);
    static void serializeNumber(double number, std::u16string& builder);

    static int lastErrorIndex;
    static std::optional<std::u16string> lastDecode;

  private:
    struct Reader;                    // the reader's state for one text
    static JsonValue decodeStored();  // decodes lastDecode

    static constexpr int TOKEN_NONE = 0;
    static constexpr int TOKEN_CURLY_OPEN = 1;
    static constexpr int TOKEN_CURLY_CLOSE = 2;
    static constexpr int TOKEN_SQUARED_OPEN = 3;
    static constexpr int TOKEN_SQUARED_CLOSE = 4;
    static constexpr int TOKEN_COLON = 5;
    static constexpr int TOKEN_COMMA = 6;
    static constexpr int TOKEN_STRING = 7;
    static constexpr int TOKEN_NUMBER = 8;
    static constexpr int TOKEN_TRUE = 9;
    static constexpr int TOKEN_FALSE = 10;
    static constexpr int TOKEN_NULL = 11;
    static constexpr int BUILDER_CAPACITY = 2000;
};
