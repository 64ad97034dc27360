#include "engine/services/property_list.h"

#include <plist/plist.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace engine {

std::optional<double> PlistValue::number() const {
    if (auto* i = getIf<int64_t>()) return static_cast<double>(*i);
    if (auto* u = getIf<uint64_t>()) return static_cast<double>(*u);
    if (auto* d = getIf<double>()) return *d;
    return std::nullopt;
}

namespace {

constexpr int64_t kSecondsFrom1970To2001 = 978307200;

uint64_t readBigEndian(const uint8_t* p, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

// ---- Guards run before libplist sees the bytes: its parsers recurse once per level and copy shared
// objects of binary lists, so depth and expansion are bounded here. ----

// Nesting of <array> and <dict> elements, skipping comments, CDATA and declarations.
void checkXmlDepth(std::string_view s) {
    int depth = 0;
    size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        if (s[i] != '<') continue;
        std::string_view rest = s.substr(i);
        auto skipTo = [&](std::string_view end) {
            size_t e = s.find(end, i);
            i = e == std::string_view::npos ? n : e + end.size() - 1;
        };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipTo(">");
            continue;
        }
        bool closing = rest.size() > 1 && rest[1] == '/';
        size_t nameStart = closing ? 2 : 1, nameEnd = nameStart;
        while (nameEnd < rest.size() && std::isalpha(static_cast<unsigned char>(rest[nameEnd]))) ++nameEnd;
        std::string_view name = rest.substr(nameStart, nameEnd - nameStart);
        size_t close = rest.find('>');
        bool selfClosing = close != std::string_view::npos && close > 0 && rest[close - 1] == '/';
        if (name == "array" || name == "dict") {
            if (closing)
                --depth;
            else if (!selfClosing && ++depth > PropertyList::kMaxDepth)
                throw PropertyListError("the property list is nested deeper than " +
                                        std::to_string(PropertyList::kMaxDepth) + " levels");
        }
        if (close == std::string_view::npos) return;
        i += close;
    }
}

// Walks the object graph of a binary list: refuses cycles, nesting beyond kMaxDepth and shared objects
// that would expand into more values than the file could reasonably hold. A layout it cannot follow is
// left for libplist to refuse.
void checkBinaryGraph(std::span<const uint8_t> b) {
    const size_t n = b.size();
    if (n < 8 + 32) return;
    const uint8_t* trailer = b.data() + n - 32;
    int offsetSize = trailer[6], refSize = trailer[7];
    uint64_t count = readBigEndian(trailer + 8, 8), top = readBigEndian(trailer + 16, 8),
             tableOffset = readBigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count) return;
    if (tableOffset > n - 32 || count > (n - 32 - tableOffset) / offsetSize) return;

    struct Node {
        uint64_t at = 0, items = 0;  // where the payload starts; its length in items (units for strings)
        uint8_t type = 0;
        bool valid = false;
        uint64_t refs = 0;  // references that follow the marker, for arrays, sets and dictionaries
        bool container = false;
    };
    auto node = [&](uint64_t index) {
        Node out;
        uint64_t off = readBigEndian(b.data() + tableOffset + index * offsetSize, offsetSize);
        if (off >= tableOffset) return out;  // libplist takes any offset before the table, even the header's
        out.type = b[off] >> 4;
        out.valid = true;
        bool container = out.type == 0xA || out.type == 0xC || out.type == 0xD;
        if (!container && out.type != 0x6) return out;
        // A string whose length cannot be read is left for libplist to refuse, with no units to look at; the
        // units of one are looked at as far as the bytes go, whether or not libplist would read that far.
        Node broken = container ? Node{} : out;
        const uint64_t end = container ? tableOffset : n;
        uint64_t items = b[off] & 0xF, at = off + 1;
        if (items == 0xF) {
            if (at >= end || (b[at] >> 4) != 0x1) return broken;
            int size = 1 << (b[at] & 0xF);
            if (size > 8 || at + 1 + size > end) return broken;
            items = readBigEndian(b.data() + at + 1, size);
            at += 1 + size;
        }
        out.at = at;
        out.items = items;
        if (!container) {
            out.items = std::min(items, (end - at) / 2);
            return out;
        }
        uint64_t refs = out.type == 0xD ? items * 2 : items;
        if (items > tableOffset || refs > (tableOffset - at) / refSize) return Node{};
        out.container = true;
        out.refs = refs;
        return out;
    };
    auto ref = [&](const Node& container, uint64_t k) {
        return readBigEndian(b.data() + container.at + k * refSize, refSize);
    };

    // libplist asserts that a key holds no NUL character, which a UTF-16 key can carry as U+0000. Every
    // dictionary of the table is looked at, reachable or not, so that no layout gets one past this.
    for (uint64_t index = 0; index < count; ++index) {
        Node dict = node(index);
        if (!dict.container || dict.type != 0xD) continue;
        for (uint64_t k = 0; k < dict.items; ++k) {
            uint64_t keyIndex = ref(dict, k);
            if (keyIndex >= count) continue;  // a dangling reference: libplist's to refuse
            Node key = node(keyIndex);
            if (!key.valid || key.type != 0x6) continue;
            for (uint64_t u = 0; u < key.items; ++u)
                if (b[key.at + 2 * u] == 0 && b[key.at + 2 * u + 1] == 0)
                    throw PropertyListError("a key of the property list holds the character U+0000");
        }
    }

    // Post-order walk with an explicit stack: height and expanded size of every object, memoised.
    const uint64_t maxValues = std::max<uint64_t>(uint64_t(1) << 20, count * 4);
    std::vector<uint8_t> state(count, 0);  // 0 new, 1 on the path, 2 done
    std::vector<uint32_t> height(count, 0);
    std::vector<uint64_t> values(count, 0);
    struct Frame {
        uint64_t index;
        Node n;
        uint64_t next;
    };
    std::vector<Frame> stack;
    auto push = [&](uint64_t index) {
        Node nd = node(index);
        if (!nd.valid) return false;
        state[index] = 1;
        stack.push_back({index, nd, 0});
        if (stack.size() > static_cast<size_t>(PropertyList::kMaxDepth) + 1)
            throw PropertyListError("the property list is nested deeper than " +
                                    std::to_string(PropertyList::kMaxDepth) + " levels");
        return true;
    };
    if (!push(top)) return;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.n.container && f.next < f.n.refs) {
            uint64_t child = ref(f.n, f.next);
            ++f.next;
            if (child >= count) return;  // a dangling reference: libplist's to refuse
            if (state[child] == 1) throw PropertyListError("the property list refers back to itself");
            if (state[child] == 0 && !push(child)) return;
            continue;
        }
        uint32_t h = 0;
        uint64_t v = 1;
        if (f.n.container)
            for (uint64_t k = 0; k < f.n.refs; ++k) {
                uint64_t child = ref(f.n, k);
                h = std::max(h, height[child] + 1);
                v = std::min(maxValues + 1, v + values[child]);
            }
        if (v > maxValues) throw PropertyListError("the property list expands into too many values");
        height[f.index] = h;
        values[f.index] = v;
        state[f.index] = 2;
        stack.pop_back();
    }
}

// ---- Conversion of libplist's tree ----

struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The node serialised alone as a binary list: its object (marker and payload) starts at offset 8. The
// getters of this libplist version lose the sign of large integers and dates outside 1933..2069.
std::string binaryObject(plist_t node) {
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::string out = bin && length > 8 ? std::string(bin + 8, length - 8) : std::string();
    std::free(bin);
    return out;
}

PlistValue convert(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t v = 0;
            plist_get_bool_val(node, &v);
            return v != 0;
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return static_cast<int64_t>(v);
            // A 16-byte integer object marks the unsigned values above the signed range.
            std::string obj = binaryObject(node);
            if (!obj.empty() && static_cast<uint8_t>(obj[0]) == 0x14) return v;
            return std::bit_cast<int64_t>(v);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return d;
        }
        case PLIST_KEY:
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return std::string(s ? s : "", s ? length : 0);
        }
        case PLIST_DATE: {
            std::string obj = binaryObject(node);
            double seconds;
            if (obj.size() >= 9 && static_cast<uint8_t>(obj[0]) == 0x33) {
                seconds =
                    std::bit_cast<double>(readBigEndian(reinterpret_cast<const uint8_t*>(obj.data() + 1), 8));
            } else {
                int32_t sec = 0, usec = 0;
                plist_get_date_val(node, &sec, &usec);
                seconds = sec + usec / 1e6;
            }
            double micros = std::round((seconds + kSecondsFrom1970To2001) * 1e6);
            if (!std::isfinite(micros) || std::fabs(micros) > 9.2e18)
                throw PropertyListError("a date is out of range");
            return PlistDate{std::chrono::sys_time<std::chrono::microseconds>(
                std::chrono::microseconds(static_cast<int64_t>(micros)))};
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            return PlistData(reinterpret_cast<const uint8_t*>(p),
                             reinterpret_cast<const uint8_t*>(p) + (p ? length : 0));
        }
        case PLIST_UID: {
            uint64_t v = 0;
            plist_get_uid_val(node, &v);
            return PlistUid{v};
        }
        case PLIST_ARRAY: {
            PlistArray out;
            uint32_t size = plist_array_get_size(node);
            out.reserve(size);
            for (uint32_t i = 0; i < size; ++i) out.push_back(convert(plist_array_get_item(node, i)));
            return out;
        }
        case PLIST_DICT: {
            PlistDict out;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            // Freed however the loop ends: a value further in may raise PropertyListError.
            std::unique_ptr<void, decltype(&std::free)> iterOwner(it, &std::free);
            while (true) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                std::string k = key ? key : "";
                std::free(key);
                out.insert_or_assign(std::move(k), convert(value));
            }
            return out;
        }
        default:
            throw PropertyListError("the property list holds a value of an unknown kind");
    }
}

}  // namespace

std::optional<PlistValue> PropertyList::parse(std::span<const uint8_t> bytes) {
    size_t first = 0;
    while (first < bytes.size() &&
           (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\n' || bytes[first] == '\r'))
        ++first;
    if (first == bytes.size()) return std::nullopt;
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        throw PropertyListError("the property list is larger than 4 GiB");
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("bplist00"))
        checkBinaryGraph(bytes);
    else
        checkXmlDepth(text);
    plist_t root = nullptr;
    plist_from_memory(text.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) throw PropertyListError("the data is not a well-formed property list");
    PlistPtr owner(root);
    return convert(root);
}

}  // namespace engine
