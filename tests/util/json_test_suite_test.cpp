// The reader against the third-party parsing suite: it never crashes or hangs, and whatever it decodes
// encodes to text that decodes to the same value again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/json_compare.h"
#include "tests/support/test_support.h"
#include "util/MyJson.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using testing_support::sameAtWriterPrecision;

struct Outcome {
    bool decoded = false;  // gave a value other than absent
    bool threw = false;
    bool roundTrips = true;
};

Outcome check(std::u16string_view text) {
    Outcome out;
    JsonValue value;
    try {
        value = MyJson::jsonDecode(text);
    } catch (const std::invalid_argument&) {
        out.threw = true;  // a number run the float parser rejects, or one beyond the range of a double
        return out;
    }
    if (value.isAbsent()) return out;
    out.decoded = true;
    auto encoded = MyJson::jsonEncode(value);
    out.roundTrips =
        encoded && sameAtWriterPrecision(value, MyJson::jsonDecode(std::u16string_view(*encoded)));
    return out;
}

TEST(JsonTestSuite, EveryFileDecodesWithoutCrashingAndDecodedValuesRoundTrip) {
    fs::path dir = testing_support::sharedData("json/JSONTestSuite/test_parsing");
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0, decoded = 0;
    std::vector<std::string> acceptedFailing;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = readBytes(entry.path());
        std::string raw(bytes.begin(), bytes.end());
        // Once as the raw bytes taken for UTF-8, once as a text file is read (byte-order marks honoured).
        for (const std::u16string& text :
             {TextEncoding::utf8ToUtf16(raw), TextEncoding::utf8ToUtf16(TextEncoding::decodeBytes(bytes))}) {
            Outcome o = check(text);
            EXPECT_TRUE(o.roundTrips);
            decoded += o.decoded;
            // Files every parser must accept give a value here too, bar the lone null (absent by design).
            if (name.starts_with("y_") && !o.decoded && name != "y_structure_lonely_null.json")
                acceptedFailing.push_back(name);
        }
        ++files;
    }
    EXPECT_EQ(files, 318);
    EXPECT_GT(decoded, 300);
    EXPECT_TRUE(acceptedFailing.empty()) << ::testing::PrintToString(acceptedFailing);
}

TEST(JsonTestSuite, DeepNestingReadsAsAbsentWithoutExhaustingTheStack) {
    fs::path dir = testing_support::sharedData("json/JSONTestSuite/test_parsing");
    for (const char* name :
         {"n_structure_100000_opening_arrays.json", "n_structure_open_array_object.json"}) {
        SCOPED_TRACE(name);
        auto bytes = readBytes(dir / name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(
            MyJson::jsonDecode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                .isAbsent());
    }
    auto bytes = readBytes(dir / "i_structure_500_nested_arrays.json");
    JsonValue v =
        MyJson::jsonDecode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    int depth = 0;
    for (const JsonValue* p = &v; p->kind() == JsonValue::Kind::List; ++depth) {
        const auto& list = p->as<JsonArray>();
        if (list.empty()) {
            ++depth;
            break;
        }
        p = &list[0];
    }
    EXPECT_EQ(depth, 500);
}

}  // namespace
