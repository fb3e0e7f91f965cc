// XXH64 throughput: our streaming hasher against libxxhash's on the same 256 MiB buffer, run side
// by side; the ratio is printed at the end (goal: at least 0.95).

#include "copy/StreamHasher.h"
#include "copy/XXH64.h"

// libxxhash declares a function of the same name as our hasher class.
using StreamXXH64 = XXH64;

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>
#include <xxhash.h>

namespace {

constexpr std::size_t bufferSize = 256u << 20;
constexpr std::size_t chunk = 8u << 20;

const std::vector<std::uint8_t> &buffer()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(bufferSize);
        std::mt19937_64 generator(42);
        for (std::size_t i = 0; i < data.size(); i += 8) {
            const std::uint64_t word = generator();
            for (std::size_t b = 0; b < 8; ++b)
                data[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
        return data;
    }();
    return bytes;
}

void setBytes(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bufferSize));
}

void ourXXH64(benchmark::State &state)
{
    const std::uint8_t *data = buffer().data();
    for (auto _ : state) {
        StreamXXH64 hasher;
        hasher.totalLength += bufferSize;
        hasher.update(data, data + bufferSize);
        benchmark::DoNotOptimize(hasher.digest());
    }
    setBytes(state);
}

void libxxhashXXH64(benchmark::State &state)
{
    const std::uint8_t *data = buffer().data();
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH64(data, bufferSize, 0));
    setBytes(state);
}

// As the copier feeds it: 8 MiB chunks through the stream hasher.
void ourStreamHasherIn8MiBChunks(benchmark::State &state)
{
    const std::uint8_t *data = buffer().data();
    for (auto _ : state) {
        FileCopier::StreamHasher hasher(VerifyMode::xxhash);
        for (std::size_t offset = 0; offset < bufferSize; offset += chunk)
            hasher.update(data + offset, chunk);
        benchmark::DoNotOptimize(hasher.finalize());
    }
    setBytes(state);
}

void sha256In8MiBChunks(benchmark::State &state)
{
    const std::uint8_t *data = buffer().data();
    for (auto _ : state) {
        FileCopier::StreamHasher hasher(VerifyMode::checksum);
        for (std::size_t offset = 0; offset < bufferSize; offset += chunk)
            hasher.update(data + offset, chunk);
        benchmark::DoNotOptimize(hasher.finalize());
    }
    setBytes(state);
}

BENCHMARK(ourXXH64)->Unit(benchmark::kMillisecond);
BENCHMARK(libxxhashXXH64)->Unit(benchmark::kMillisecond);
BENCHMARK(ourStreamHasherIn8MiBChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(sha256In8MiBChunks)->Unit(benchmark::kMillisecond);

template <typename Hash> double secondsFor(Hash hash)
{
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(hash());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ratio comes from runs taken in turns, best of each, so a drift of the machine's speed
// (other work, frequency changes) touches both contenders alike.
double sideBySideRatio(int rounds)
{
    const std::uint8_t *data = buffer().data();
    double ours = 1e9;
    double theirs = 1e9;
    for (int round = 0; round < rounds; ++round) {
        ours = std::min(ours, secondsFor([&] {
                            StreamXXH64 hasher;
                            hasher.totalLength += bufferSize;
                            hasher.update(data, data + bufferSize);
                            return hasher.digest();
                        }));
        theirs = std::min(theirs, secondsFor([&] { return XXH64(data, bufferSize, 0); }));
    }
    std::printf("\nXXH64 on 256 MiB, best of %d turns: ours %.2f GB/s, libxxhash %.2f GB/s\n",
                rounds, bufferSize / ours / 1e9, bufferSize / theirs / 1e9);
    return theirs / ours;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    buffer();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("XXH64 throughput, ours / libxxhash: %.3f (goal >= 0.95)\n", sideBySideRatio(40));
    benchmark::Shutdown();
    return 0;
}
