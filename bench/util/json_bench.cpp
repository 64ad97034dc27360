// Decoding and encoding the three benchmark files with MyJson, nlohmann::json and RapidJSON in one run.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "util/MyJson.h"

namespace {

// A non-empty environment variable wins over the path compiled in under the same name; a variable
// set to an empty string counts as unset. A file that does not open throws, and since the caller
// below runs during static initialization, that ends the program before main.
std::string load(const std::string& name) {
    const char* env = std::getenv("SWITCHBACK_SHARED_DATA");
    std::string path = std::string(env && *env ? env : SWITCHBACK_SHARED_DATA) + "/json/bench/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The value is built and destroyed inside the loop, so the time covers freeing the tree as well as
// parsing it.
void decodeMyJson(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        JsonValue v = MyJson::jsonDecode(std::string_view(text));
        if (v.isAbsent()) state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void decodeNlohmann(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // parse throws on malformed text, so no result check is needed here, unlike in the other
        // two decoders.
        auto v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void decodeRapid(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // A new Document each time keeps memory pooled by one parse from making the next one
        // cheaper.
        rapidjson::Document d;
        d.Parse(text.c_str(), text.size());
        if (d.HasParseError()) state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Decoding happens once, ahead of the loop, so only the encoding is timed.
void encodeMyJson(benchmark::State& state, const std::string& text) {
    JsonValue v = MyJson::jsonDecode(std::string_view(text));
    for (auto _ : state) {
        auto out = MyJson::jsonEncode(v);
        if (!out) state.SkipWithError("did not encode");
        benchmark::DoNotOptimize(out);
    }
    // The rate counts the bytes of the source text, not of the output, so the encoders stay
    // comparable even where their outputs differ in length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void encodeNlohmann(benchmark::State& state, const std::string& text) {
    auto v = nlohmann::json::parse(text);
    for (auto _ : state) {
        std::string out = v.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void encodeRapid(benchmark::State& state, const std::string& text) {
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    for (auto _ : state) {
        // Buffer and writer start empty in each pass, so growing the buffer is part of the
        // measured cost.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Initializing this constant registers the benchmarks before main runs, since their names and
// texts are only known at run time.
const bool registered = [] {
    for (const char* name : {"canada.json", "citm_catalog.json", "twitter.json"}) {
        static std::vector<std::string> texts;
        // Room for all three texts up front means push_back never reallocates, so references to
        // earlier texts stay valid. A longer file list needs a larger number here.
        texts.reserve(3);
        texts.push_back(load(name));
        const std::string& text = texts.back();
        std::string n = name;
        // Cuts at the first dot: "citm_catalog.json" becomes "citm_catalog", giving names such as
        // "decode/citm_catalog/MyJson".
        n = n.substr(0, n.find('.'));
        benchmark::RegisterBenchmark(("decode/" + n + "/MyJson").c_str(), decodeMyJson, text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + n + "/nlohmann").c_str(), decodeNlohmann, text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + n + "/RapidJSON").c_str(), decodeRapid, text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("encode/" + n + "/MyJson").c_str(), encodeMyJson, text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("encode/" + n + "/nlohmann").c_str(), encodeNlohmann, text)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("encode/" + n + "/RapidJSON").c_str(), encodeRapid, text)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
