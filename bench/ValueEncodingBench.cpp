// Bulk value encoding of 10^7 floats and 10^7 ints: binary and text
// reading and writing, plain and run-length coded, beside baselines on the
// same data in the same run:
//   binary: fread of the whole file into memory, fwrite of the same bytes;
//   run data: memcpy of the decoded values (the file is far smaller than
//             what must be produced);
//   text:   reading is timed interleaved with three plain readers of the
//           same lines, each iteration running all four in turn: fread of
//           the file into memory and std::from_chars over the whole buffer
//           (the strongest), fgets + strtof/strtol and fgets + sscanf per
//           value. Each ratio ("x_from_chars", "x_fgets_strto",
//           "x_fgets_sscanf") is the library's best over the baseline's
//           best; "_mean" gives the ratio of the means. The reported time
//           is the library's. Writing is beside a per-value fprintf writer.
// "continuous" data has no two equal neighbours, so its run-length coding
// is one literal group; "runs" data consists of runs of 1 to 64 equal
// values. Files live under /tmp and are removed at exit.

#include "core/RescueIOContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCount = 10'000'000;

enum class Shape { Continuous, Runs };

template <typename T> std::vector<T> MakeValues(Shape shape) {
    std::mt19937 random(shape == Shape::Continuous ? 7 : 11);
    std::vector<T> values(kCount);
    if (shape == Shape::Continuous) {
        // No value equals its neighbour: one literal group.
        for (int i = 0; i < kCount; ++i) {
            if constexpr (std::is_same_v<T, float>) {
                float v = 1000.0f + 0.01f * static_cast<float>(i % 100000) +
                          std::uniform_real_distribution<float>(0, 1)(random);
                if (i > 0 && v == values[i - 1]) v = std::nextafter(v, 3000.0f);
                values[i] = v;
            } else {
                values[i] = static_cast<int32_t>(i * 7 + random() % 5);
            }
        }
        return values;
    }
    for (int i = 0; i < kCount;) {
        int run = 1 + static_cast<int>(random() % 64);
        T v;
        if constexpr (std::is_same_v<T, float>) {
            v = std::uniform_real_distribution<float>(-5000, 5000)(random);
        } else {
            v = static_cast<int32_t>(random() % 200000) - 100000;
        }
        for (int k = 0; k < run && i < kCount; ++k) values[i++] = v;
    }
    return values;
}

template <typename T> const std::vector<T>& Values(Shape shape) {
    static const std::vector<T> continuous = MakeValues<T>(Shape::Continuous);
    static const std::vector<T> runs = MakeValues<T>(Shape::Runs);
    return shape == Shape::Continuous ? continuous : runs;
}

std::string TempPath(const std::string& name) {
    return "/tmp/vantix-bench-" + std::to_string(getpid()) + "-" + name;
}

void Write(RescueIOContext& c, const float* v, int runLength, FILE* f) {
    c.WriteFloatArray(v, kCount, runLength, f);
}
void Write(RescueIOContext& c, const int32_t* v, int runLength, FILE* f) {
    c.WriteIntArray(v, kCount, runLength, f);
}
void Read(RescueIOContext& c, float* v, int runLength, FILE* f) {
    c.ReadFloatArray(v, kCount, runLength, f);
}
void Read(RescueIOContext& c, int32_t* v, int runLength, FILE* f) {
    c.ReadIntArray(v, kCount, runLength, f);
}

// Files written once through the library, removed at exit.
class Files {
public:
    ~Files() {
        for (auto& [key, path] : paths_) std::remove(path.c_str());
        std::remove(TempPath("out").c_str());
    }
    template <typename T> const std::string& Get(bool binary, Shape shape, int runLength) {
        std::string key =
            std::string(std::is_same_v<T, float> ? "float" : "int") + (binary ? "-bin" : "-txt") +
            (shape == Shape::Continuous ? "-cont" : "-runs") + (runLength ? "-rl" : "-plain");
        auto found = paths_.find(key);
        if (found != paths_.end()) return found->second;
        std::string path = TempPath(key);
        FILE* f = std::fopen(path.c_str(), "wb");
        RescueIOContext context;
        context.BinaryFlag = binary;
        Write(context, Values<T>(shape).data(), runLength, f);
        std::fclose(f);
        return paths_[key] = path;
    }

private:
    std::map<std::string, std::string> paths_;
};

Files& TheFiles() {
    static Files files;
    return files;
}

long FileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// Each write starts on a new file: truncating the last one is not measured.
void FreshOutput(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
}

void Finish(benchmark::State& state, int64_t bytes) {
    state.SetItemsProcessed(state.iterations() * kCount);
    state.SetBytesProcessed(state.iterations() * bytes);
}

// --- the library -----------------------------------------------------------

template <typename T> void LibraryRead(benchmark::State& state, bool binary, Shape shape, int rl) {
    const std::string& path = TheFiles().Get<T>(binary, shape, rl);
    std::vector<T> values(kCount, T(1));
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        RescueIOContext context;
        context.BinaryFlag = binary;
        context.ReadFileVersion = 37;
        Read(context, values.data(), rl, f);
        std::fclose(f);
        if (context.StreamFailed()) state.SkipWithError("stream failed");
        benchmark::DoNotOptimize(values.data());
    }
    if (values != Values<T>(shape)) state.SkipWithError("values differ");
    Finish(state, FileSize(path));
}

template <typename T> void LibraryWrite(benchmark::State& state, bool binary, Shape shape, int rl) {
    const std::vector<T>& values = Values<T>(shape);
    const std::string path = TempPath("out");
    for (auto _ : state) {
        FreshOutput(state, path);
        FILE* f = std::fopen(path.c_str(), "wb");
        RescueIOContext context;
        context.BinaryFlag = binary;
        Write(context, values.data(), rl, f);
        std::fclose(f);
    }
    Finish(state, FileSize(path));
}

// --- baselines -------------------------------------------------------------

// fread of the whole plain binary file into memory.
template <typename T> void FreadBaseline(benchmark::State& state) {
    const std::string& path = TheFiles().Get<T>(true, Shape::Continuous, 0);
    const long size = FileSize(path);
    std::vector<char> buffer(static_cast<size_t>(size), 1);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    Finish(state, size);
}

// fwrite of the same bytes.
template <typename T> void FwriteBaseline(benchmark::State& state) {
    std::vector<char> buffer(sizeof(T) * kCount);
    std::memcpy(buffer.data(), Values<T>(Shape::Continuous).data(), buffer.size());
    const std::string path = TempPath("out");
    for (auto _ : state) {
        FreshOutput(state, path);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
    }
    Finish(state, static_cast<int64_t>(buffer.size()));
}

// memcpy of the decoded values of the run data.
template <typename T> void MemcpyBaseline(benchmark::State& state) {
    const std::vector<T>& source = Values<T>(Shape::Runs);
    std::vector<T> target(kCount, T(1));
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), sizeof(T) * kCount);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    Finish(state, static_cast<int64_t>(sizeof(T)) * kCount);
}

// --- text reading, interleaved with its plain baselines -----------------------

using Clock = std::chrono::steady_clock;

template <class F> double Timed(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// fread of the whole file into paged-in memory, then std::from_chars line by
// line over the buffer.
template <typename T>
void FromCharsRead(const std::string& path, std::vector<char>& buffer, std::vector<T>& values) {
    FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    const char* p = buffer.data();
    const char* end = p + got;
    for (int i = 0; i < kCount && p < end; ++i) {
        const auto parsed = std::from_chars(p, end, values[i]);
        p = parsed.ptr + 1;
    }
}

// One fgets and one strtof / strtol per value.
template <typename T> void FgetsStrtoRead(const std::string& path, std::vector<T>& values) {
    FILE* f = std::fopen(path.c_str(), "rb");
    char line[50];
    for (int i = 0; i < kCount && std::fgets(line, sizeof line, f); ++i) {
        if constexpr (std::is_same_v<T, float>) {
            values[i] = std::strtof(line, nullptr);
        } else {
            values[i] = static_cast<int32_t>(std::strtol(line, nullptr, 10));
        }
    }
    std::fclose(f);
}

// One fgets and one sscanf per value.
template <typename T> void FgetsSscanfRead(const std::string& path, std::vector<T>& values) {
    FILE* f = std::fopen(path.c_str(), "rb");
    char line[50];
    for (int i = 0; i < kCount && std::fgets(line, sizeof line, f); ++i) {
        if constexpr (std::is_same_v<T, float>) {
            std::sscanf(line, "%g", &values[i]);
        } else {
            std::sscanf(line, "%d", &values[i]);
        }
    }
    std::fclose(f);
}

// The library's plain text read of continuous data and the three baselines
// on the same file, in turn in every iteration.
template <typename T> void TextReadInterleaved(benchmark::State& state) {
    const std::string& path = TheFiles().Get<T>(false, Shape::Continuous, 0);
    const std::vector<T>& expected = Values<T>(Shape::Continuous);
    std::vector<T> values(kCount, T(1)), plain(kCount, T(1));
    std::vector<char> buffer(static_cast<size_t>(FileSize(path)), 1);
    constexpr int kSides = 4; // library, from_chars, fgets+strto, fgets+sscanf
    double best[kSides] = {1e30, 1e30, 1e30, 1e30};
    double total[kSides] = {};
    for (auto _ : state) {
        double t[kSides];
        t[0] = Timed([&] {
            FILE* f = std::fopen(path.c_str(), "rb");
            RescueIOContext context;
            context.BinaryFlag = 0;
            context.ReadFileVersion = 37;
            Read(context, values.data(), 0, f);
            std::fclose(f);
        });
        benchmark::DoNotOptimize(values.data());
        t[1] = Timed([&] { FromCharsRead(path, buffer, plain); });
        benchmark::DoNotOptimize(plain.data());
        t[2] = Timed([&] { FgetsStrtoRead(path, plain); });
        benchmark::DoNotOptimize(plain.data());
        t[3] = Timed([&] { FgetsSscanfRead(path, plain); });
        benchmark::DoNotOptimize(plain.data());
        for (int side = 0; side < kSides; ++side) {
            best[side] = std::min(best[side], t[side]);
            total[side] += t[side];
        }
        state.SetIterationTime(t[0]);
    }
    if (values != expected) state.SkipWithError("values differ");
    const char* names[kSides] = {"", "x_from_chars", "x_fgets_strto", "x_fgets_sscanf"};
    for (int side = 1; side < kSides; ++side) {
        state.counters[names[side]] = best[0] / best[side];
        state.counters[std::string(names[side]) + "_mean"] = total[0] / total[side];
    }
    Finish(state, FileSize(path));
}

// One fprintf per value.
template <typename T> void FprintfBaseline(benchmark::State& state) {
    const std::vector<T>& values = Values<T>(Shape::Continuous);
    const std::string path = TempPath("out");
    for (auto _ : state) {
        FreshOutput(state, path);
        FILE* f = std::fopen(path.c_str(), "wb");
        for (T v : values) {
            if constexpr (std::is_same_v<T, float>) {
                std::fprintf(f, "%.9g\n", static_cast<double>(v));
            } else {
                std::fprintf(f, "%d\n", v);
            }
        }
        std::fclose(f);
    }
    Finish(state, FileSize(path));
}

template <typename T> void RegisterType(const char* type) {
    auto name = [type](const char* what) { return std::string(what) + "/" + type; };
    auto add = [](const std::string& n, auto fn) {
        return benchmark::RegisterBenchmark(n.c_str(), fn)->Unit(benchmark::kMillisecond);
    };
    using S = benchmark::State;
    // Binary reading.
    add(name("BinaryRead/Baseline_fread"), [](S& s) { FreadBaseline<T>(s); });
    add(name("BinaryRead/Plain"), [](S& s) { LibraryRead<T>(s, true, Shape::Continuous, 0); });
    add(name("BinaryRead/RunLengthContinuous"),
        [](S& s) { LibraryRead<T>(s, true, Shape::Continuous, 1); });
    add(name("BinaryRead/Baseline_memcpyDecoded"), [](S& s) { MemcpyBaseline<T>(s); });
    add(name("BinaryRead/RunLengthRuns"), [](S& s) { LibraryRead<T>(s, true, Shape::Runs, 1); });
    // Binary writing.
    add(name("BinaryWrite/Baseline_fwrite"), [](S& s) { FwriteBaseline<T>(s); });
    add(name("BinaryWrite/Plain"), [](S& s) { LibraryWrite<T>(s, true, Shape::Continuous, 0); });
    add(name("BinaryWrite/RunLengthContinuous"),
        [](S& s) { LibraryWrite<T>(s, true, Shape::Continuous, 1); });
    add(name("BinaryWrite/RunLengthRuns"), [](S& s) { LibraryWrite<T>(s, true, Shape::Runs, 1); });
    // Text reading.
    add(name("TextRead/Plain"), [](S& s) { TextReadInterleaved<T>(s); })
        ->Iterations(5)
        ->UseManualTime();
    add(name("TextRead/RunLengthRuns"), [](S& s) { LibraryRead<T>(s, false, Shape::Runs, 1); });
    // Text writing.
    add(name("TextWrite/Baseline_fprintf"), [](S& s) { FprintfBaseline<T>(s); })->Iterations(1);
    add(name("TextWrite/Plain"), [](S& s) {
        LibraryWrite<T>(s, false, Shape::Continuous, 0);
    })->Iterations(2);
    add(name("TextWrite/RunLengthRuns"), [](S& s) { LibraryWrite<T>(s, false, Shape::Runs, 1); });
}

const bool registered = [] {
    RegisterType<float>("float");
    RegisterType<int32_t>("int");
    return true;
}();

} // namespace
