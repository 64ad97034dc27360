/*
 * Exercises the property list reader on XML and binary input, taken from shared sample files or
 * assembled in memory byte by byte. The sample files mostly check that equivalent forms give equal
 * values, while the assembled lists reach nesting, loops and odd keys that need exact control of
 * the bytes. Bad input has to raise PropertyListError, whereas empty or blank input gives no value
 * and no error.
 */
#include "engine/services/property_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "tests/support/test_support.h"

namespace {

using namespace engine;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty vector here,
// not an error.
std::vector<uint8_t> readShared(const std::string& name) {
    std::ifstream in(testing_support::sharedData("plist/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The parser answers empty input with nullopt, so the two checks together tell a missing sample
// from one that did not parse. On failure a default value is returned, and the calling test
// carries on with its other samples.
PlistValue parseShared(const std::string& name) {
    auto bytes = readShared(name);
    EXPECT_FALSE(bytes.empty()) << name;
    auto v = PropertyList::parse(bytes);
    EXPECT_TRUE(v.has_value()) << name;
    return v ? *v : PlistValue();
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// Yields a shared empty value when the key is absent or the value is no dictionary, so lookups can
// be chained without checks between them. Otherwise the reference points into the dictionary
// passed in, which must therefore be held in a variable for as long as the result is used.
const PlistValue& at(const PlistValue& dict, const std::string& key) {
    static const PlistValue none;
    const auto* d = dict.getIf<PlistDict>();
    if (!d) return none;
    auto it = d->find(key);
    return it == d->end() ? none : it->second;
}

TEST(PropertyList, ValidFilesParseAndEquivalentFormsAgree) {
    for (const char* name :
         {"1.plist", "2.plist", "3.plist", "4.plist", "6.plist", "7.plist", "cdata.plist", "empty_keys.plist",
          "entities.plist", "hex.plist", "uid.bplist", "data.bplist"}) {
        SCOPED_TRACE(name);
        // The result is dropped because the checks are made inside the helper.
        parseShared(name);
    }
    // The same dictionary written with offset and reference sizes of 1 to 8 bytes.
    PlistValue expected = parseShared("offxml.plist");
    EXPECT_EQ(expected, PlistValue(PlistDict{{"A", std::string("B")}}));
    // Builds names such as off1byte.bplist and dictref2bytes.bplist, sixteen files in all.
    for (int n = 1; n <= 8; ++n)
        for (std::string stem : {"off", "dictref"}) {
            std::string name = stem + std::to_string(n) + (n == 1 ? "byte" : "bytes") + ".bplist";
            SCOPED_TRACE(name);
            EXPECT_EQ(parseShared(name), expected);
        }
    for (const char* stem : {"order", "signed", "unsigned", "signedunsigned"}) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(parseShared(std::string(stem) + ".bplist"), parseShared(std::string(stem) + ".plist"));
    }
}

TEST(PropertyList, IntegerEdgesKeepTheirSign) {
    // The pairs are chosen to collide: -1 and the largest unsigned value share the same 64 bits,
    // as do the smallest signed value and 2^63. Only the signed or unsigned type of the stored
    // integer tells them apart.
    PlistArray expected{int64_t(-1), std::numeric_limits<uint64_t>::max(),
                        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                        uint64_t(1) << 63};
    for (const char* name : {"signedunsigned.plist", "signedunsigned.bplist"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(parseShared(name), PlistValue(expected));
    }
    EXPECT_EQ(parseShared("signed.plist"), PlistValue(int64_t(-1)));
    EXPECT_EQ(parseShared("unsigned.plist"), PlistValue(std::numeric_limits<uint64_t>::max()));
    EXPECT_EQ(parseShared("hex.plist"), PlistValue(int64_t(0x73709551615)));
}

TEST(PropertyList, ScalarKinds) {
    using namespace std::chrono;
    PlistValue dates = parseShared("7.plist");
    // Takes the fields as UTC and builds the microsecond time point that the reader's dates are
    // compared with.
    auto date = [](int y, unsigned mo, unsigned d, int h, int mi, int s) {
        return PlistValue(PlistDate{time_point_cast<microseconds>(sys_days(year(y) / month(mo) / day(d)) +
                                                                  hours(h) + minutes(mi) + seconds(s))});
    };
    // Far outside the 32-bit second counter around 2001 that the library's getter uses.
    EXPECT_EQ(at(dates, "Time1"), date(2010, 11, 12, 13, 14, 15));
    // A signed 32-bit count of seconds reaches about 68 years either side of 2001, roughly 1933 to
    // 2069, so this date and the next lie beyond it on both sides.
    EXPECT_EQ(at(dates, "Time3"), date(1869, 1, 3, 8, 16, 32));
    EXPECT_EQ(at(dates, "Time4"), date(2199, 8, 20, 1, 10, 11));

    PlistValue entities = parseShared("entities.plist");
    EXPECT_EQ(at(at(entities, "some test entitites"), "copyright"), PlistValue(std::string("\xC2\xA9")));
    EXPECT_EQ(at(at(entities, "four byte utf-8"), "four byte utf-8"),
              PlistValue(std::string("\xF0\x9D\x95\xA2")));

    EXPECT_EQ(parseShared("uid.bplist"), PlistValue(PlistUid{7}));
    PlistValue withData = parseShared("data.bplist");
    const auto* data = at(withData, "Some Data").getIf<PlistData>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data->begin(), data->begin() + 10), "0123456789");

    // Wraps a fragment in the XML header and plist element so that each case states only its own
    // content.
    auto xml = [](const std::string& body) {
        return bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body +
                       "</plist>");
    };
    auto v =
        PropertyList::parse(xml("<dict><key>t</key><true/><key>f</key><false/><key>r</key><real>2.5</real>"
                                "<key>s</key><string>x &lt; y</string><key>l</key><array><integer>3</integer>"
                                "</array></dict>"));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, PlistValue(PlistDict{{"t", true},
                                       {"f", false},
                                       {"r", 2.5},
                                       {"s", std::string("x < y")},
                                       {"l", PlistArray{int64_t(3)}}}));
    EXPECT_EQ(at(*v, "r").number(), 2.5);
    // A string is not converted: asking it for a number gives nothing.
    EXPECT_EQ(at(*v, "s").number(), std::nullopt);
}

TEST(PropertyList, MalformedInputIsRefused) {
    for (const char* name : {"amp.plist", "invalid_tag.plist", "malformed_dict.bplist", "recursion.bplist"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(PropertyList::parse(readShared(name)), PropertyListError);
    }
    // The last two begin with the binary header but are too short to hold the 32-byte trailer that
    // a binary list ends with.
    for (const char* text :
         {"not a plist", "<plist><dict><key>a</key></plist>", "bplist00", "bplist00garbage"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(PropertyList::parse(bytesOf(text)), PropertyListError);
    }
    EXPECT_EQ(PropertyList::parse({}), std::nullopt);
    EXPECT_EQ(PropertyList::parse(bytesOf(" \n\t")), std::nullopt);
}

// A binary list of `count` objects: object i is an array holding `width` references to object i + 1; the
// last is an empty array. With width 2 the tree it stands for doubles at every level.
std::vector<uint8_t> chainedBinary(int count, int width, bool loop = false) {
    std::vector<uint8_t> out = bytesOf("bplist00");
    // Byte positions of the objects, written out after them as the offset table. With count 3 and
    // width 1 the objects start at 8, 13 and 18, and the table at 19.
    std::vector<uint32_t> offsets;
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    for (int i = 0; i < count; ++i) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        bool last = i == count - 1;
        // With loop set, the last object is written like the others but refers back to object 0,
        // which closes a cycle.
        if (last && !loop) {
            out.push_back(0xA0);
            continue;
        }
        // The low four bits of the marker hold the array's length, and 15 there announces a
        // separate length, so width must stay below 15.
        out.push_back(static_cast<uint8_t>(0xA0 | width));
        for (int k = 0; k < width; ++k) be32(last ? 0 : i + 1);
    }
    uint32_t table = static_cast<uint32_t>(out.size());
    for (uint32_t o : offsets) be32(o);
    // The trailer is 32 bytes: six zeros, the sizes of an offset and of a reference, then three
    // big-endian 64-bit numbers for the object count, the root's index and the table's position.
    // Four-byte sizes leave room for the 200000 objects used below.
    for (int i = 0; i < 6; ++i) out.push_back(0);
    out.push_back(4);
    out.push_back(4);
    auto be64 = [&](uint64_t v) {
        for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    be64(count);
    be64(0);
    be64(table);
    return out;
}

TEST(PropertyList, NestingAndExpansionAreBounded) {
    auto nestedXml = [](int depth) {
        std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i) s += "<array>";
        for (int i = 0; i < depth; ++i) s += "</array>";
        return bytesOf(s + "</plist>");
    };
    // The limit itself is still accepted and one level more is refused, which pins the bound
    // exactly.
    EXPECT_TRUE(PropertyList::parse(nestedXml(PropertyList::kMaxDepth)).has_value());
    EXPECT_THROW(PropertyList::parse(nestedXml(PropertyList::kMaxDepth + 1)), PropertyListError);
    EXPECT_THROW(PropertyList::parse(nestedXml(200000)), PropertyListError);  // the parser alone would crash

    auto chain = PropertyList::parse(chainedBinary(PropertyList::kMaxDepth, 1));
    ASSERT_TRUE(chain.has_value());
    EXPECT_THROW(PropertyList::parse(chainedBinary(200000, 1)), PropertyListError);
    // The file itself is tiny, 40 objects of at most nine bytes, and its depth is modest next to
    // the chain above. What has to be bounded is the number of values once shared objects are
    // copied out.
    EXPECT_THROW(PropertyList::parse(chainedBinary(40, 2)), PropertyListError);  // 2^40 values if expanded
    EXPECT_TRUE(PropertyList::parse(chainedBinary(10, 2)).has_value());          // 2^10 values are fine
    // Five objects whose last points back to the first would never end if followed.
    EXPECT_THROW(PropertyList::parse(chainedBinary(5, 1, true)), PropertyListError);
}

// A binary list of the given objects (one-byte offsets and references), the first one the root.
std::vector<uint8_t> binaryOf(const std::vector<std::vector<uint8_t>>& objects) {
    // Offsets and the table's position are cut to one byte, so the header and objects together
    // must stay under 256 bytes.
    std::vector<uint8_t> out = bytesOf("bplist00");
    std::vector<uint8_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(static_cast<uint8_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    uint8_t table = static_cast<uint8_t>(out.size());
    out.insert(out.end(), offsets.begin(), offsets.end());
    std::vector<uint8_t> trailer(32, 0);
    // The trailer's numbers are big-endian, so a value below 256 goes in the last byte of its
    // field: 15 for the object count, 31 for the table's position. The root index in bytes 16 to
    // 23 stays zero.
    trailer[6] = trailer[7] = 1;
    trailer[15] = static_cast<uint8_t>(objects.size());
    trailer[31] = table;
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// A UTF-16 string object; lengths above 14 units take the long form.
std::vector<uint8_t> utf16(std::u16string_view s) {
    std::vector<uint8_t> out;
    if (s.size() < 15) {
        out.push_back(static_cast<uint8_t>(0x60 | s.size()));
    } else {
        // A length nibble of 15 says that an integer object follows with the real length, here one
        // byte wide, so at most 255 units. The 22-unit key below starts 6F 10 16.
        out = {0x6F, 0x10, static_cast<uint8_t>(s.size())};
    }
    for (char16_t c : s) {
        // Binary lists store UTF-16 with the high byte first, whatever the machine's own order.
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

TEST(PropertyList, KeysHoldingUPlus0000AreRefused) {
    using namespace std::string_view_literals;
    // 0xD1 is a dictionary of one pair, followed by the index of its key and then of its value.
    // The helper numbers objects by position, so the key must come second and the value third.
    const std::vector<uint8_t> dict{0xD1, 1, 2}, no{0x08};
    // The sv suffix keeps the length of the literal; going through a plain pointer would cut each
    // key at its zero.
    for (auto key : {u"a\0b"sv, u"\0"sv, u"a long key ending in \0"sv}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(key).size()));
        EXPECT_THROW(PropertyList::parse(binaryOf({dict, utf16(key), no})), PropertyListError);
    }
    // A dictionary that the root never reaches is looked at too.
    EXPECT_THROW(PropertyList::parse(binaryOf({no, {0xD1, 2, 3}, utf16(u"\0"sv), no})), PropertyListError);

    // A key whose offset points into the header, where "bplist00" reads as the start of a UTF-16 string.
    const std::vector<uint8_t> keyInHeader{
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd2, 0x07, 0x05, 0x01, 0x02, 0x51, 0x41, 0x51,
        0x42, 0x00, 0x08, 0x00, 0x00, 0x0d, 0x0b, 0x53, 0x66, 0x6f, 0x6f, 0xa4, 0x06, 0x06, 0x06, 0x06,
        0xa1, 0x03, 0xd1, 0x02, 0x01, 0x08, 0x0d, 0x12, 0x15, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x17,
        0xff, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x25};
    EXPECT_THROW(PropertyList::parse(keyInHeader), PropertyListError);

    // The same character in a value is kept, and ordinary UTF-16 keys read as UTF-8.
    auto v = PropertyList::parse(binaryOf({dict, utf16(u"k\u00e9y"sv), utf16(u"a\0b"sv)}));
    ASSERT_TRUE(v.has_value());
    // The length is given because a string built from the pointer alone would stop after the a.
    EXPECT_EQ(*v, PlistValue(PlistDict{{"k\xc3\xa9y", std::string("a\0b", 3)}}));
}

// A value refused deep inside dictionaries raises the reader's error; under LeakSanitizer this also shows
// that nothing taken from libplist on the way down is left behind.
TEST(PropertyList, AValueRefusedInsideDictionariesRaisesTheError) {
    // A finite double, yet far too large for a date counted in 64-bit microseconds.
    const std::vector<uint8_t> farDate{0x33, 0x7E, 0x37, 0xE4, 0x3C,
                                       0x88, 0x00, 0x75, 0x9C};  // 1e300 seconds
    const std::vector<uint8_t> key{0x51, 'k'};
    // The root's value is a second dictionary, which shares the key object and holds the date, so
    // the refusal happens two levels down.
    EXPECT_THROW(PropertyList::parse(binaryOf({{0xD1, 1, 2}, key, {0xD1, 1, 3}, farDate})),
                 PropertyListError);
}

}  // namespace
