// ToolUtils::Md5 against OpenSSL's EVP digest on the same 64 MiB of ASCII text.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "util/ToolUtils.h"

namespace {

// Built on the first call and shared by both benchmarks, which fetch it ahead of their loops so
// that filling it is not timed. The fixed seed gives the same bytes in each run.
const std::string& buffer() {
    static const std::string text = [] {
        std::string s(size_t(64) << 20, '\0');
        std::mt19937 gen(42);
        // The remainder is 0 to 93, so characters run from '!' (33) to '~' (126): printable ASCII
        // without the space.
        for (char& c : s) c = static_cast<char>('!' + gen() % 94);
        return s;
    }();
    return text;
}

void evpDirect(benchmark::State& state) {
    const std::string& text = buffer();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void toolUtilsMd5(benchmark::State& state) {
    const std::string& text = buffer();
    for (auto _ : state) {
        // The result string is created and freed within the timed loop, so its cost counts too.
        std::string hex = ToolUtils::Md5(std::string_view(text));
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(evpDirect)->Name("md5/64MiB/EVP")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(toolUtilsMd5)->Name("md5/64MiB/ToolUtils::Md5")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
