// Property files of 10^7 cells: float and int properties, binary and text,
// continuous data (one long literal group) and facies-like data (long runs).
// Each library benchmark reports its time against a plain-I/O baseline
// measured in the same run ("x_baseline"):
//   load, write     fread / fwrite of the file (continuous data) or memcpy of
//                   the decoded 4 x 10^7 bytes (run data)
//   fragment        one fread plus one fwrite of the file (continuous data)
//   rewrite         or of the decoded bytes (run data)
// Loads of continuous data also report their time against fread into new
// memory ("x_fread_new_memory"), which the system must first clear, as it
// does for a load's values. Loads also report the peak growth of the heap during a load over the
// size of the values ("peak_over_values", 1.00 meaning nothing beyond them).

#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kNi = 250, kNj = 200, kNk = 200; // 10^7 nodes
constexpr int64_t kCells = int64_t{kNi} * kNj * kNk;
constexpr int64_t kDecodedBytes = kCells * 4;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class F> double Best(int tries, F f) {
    double best = 1e30;
    for (int n = 0; n < tries; ++n) {
        const auto start = Clock::now();
        f();
        best = std::min(best, Seconds(start));
    }
    return best;
}

// The benchmark's files live in a directory of their own.
struct Directory {
    Directory() {
        char pattern[] = "/tmp/vantix-bench-property-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~Directory() {
        std::error_code ignored;
        if (path != "/tmp") std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

Directory& Files() {
    static Directory directory;
    return directory;
}

// --- plain I/O baselines -------------------------------------------------------

std::vector<char>& Scratch() {
    static std::vector<char> scratch(static_cast<size_t>(kDecodedBytes) + (1 << 20));
    return scratch;
}

int64_t FileSize(const std::string& name) {
    std::error_code error;
    const auto size = std::filesystem::file_size(name, error);
    return error ? 0 : static_cast<int64_t>(size);
}

// The scratch buffer holds at least this many bytes.
void EnsureScratch(int64_t bytes) {
    std::vector<char>& buffer = Scratch();
    if (static_cast<int64_t>(buffer.size()) < bytes) buffer.resize(static_cast<size_t>(bytes), 1);
}

// Reads the whole file into memory of its size: into `target` (capacity
// bytes), else into the scratch buffer, whose pages are in place already.
void FreadFile(const std::string& name, char* target = nullptr, size_t capacity = 0) {
    std::vector<char>& buffer = Scratch();
    if (!target) {
        target = buffer.data();
        capacity = buffer.size();
    }
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return;
    size_t total = 0, got;
    while (total < capacity &&
           (got = std::fread(target + total, 1, std::min<size_t>(capacity - total, 1 << 20),
                             file)) > 0)
        total += got;
    benchmark::DoNotOptimize(total);
    std::fclose(file);
}

void FwriteBytes(int64_t bytes) {
    EnsureScratch(bytes);
    std::vector<char>& buffer = Scratch();
    const std::string name = Files().path + "/scratch";
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return;
    for (int64_t done = 0; done < bytes;) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(bytes - done, 1 << 20));
        std::fwrite(buffer.data() + done, 1, part, file);
        done += static_cast<int64_t>(part);
    }
    std::fclose(file);
}

void Memcpy(int64_t bytes) {
    static std::vector<char> from(static_cast<size_t>(kDecodedBytes), 1);
    std::vector<char>& to = Scratch();
    std::memcpy(to.data(), from.data(), static_cast<size_t>(bytes));
    benchmark::ClobberMemory();
}

// --- data sets --------------------------------------------------------------------

enum class Data { Continuous, Runs };

template <class T> std::vector<T> Values(Data data) {
    std::vector<T> values(static_cast<size_t>(kCells));
    if (data == Data::Continuous) {
        // Distinct neighbours everywhere: one literal group.
        for (int64_t i = 0; i < kCells; ++i) values[static_cast<size_t>(i)] = static_cast<T>(i);
        return values;
    }
    // Facies: runs of 100 to 1000 equal codes.
    std::mt19937 random(11);
    for (int64_t i = 0; i < kCells;) {
        const int64_t run = 100 + static_cast<int64_t>(random() % 901);
        const T code = static_cast<T>(random() % 10);
        for (int64_t n = 0; n < run && i < kCells; ++n, ++i) values[static_cast<size_t>(i)] = code;
    }
    return values;
}

// A model, a grid and one array with its property file.
template <class A> struct Property {
    using T = typename A::Element;

    Property(Data data, int16_t binary, int id) : model(context) {
        const std::string base = Files().path + "/model";
        model.SetBasePath(base.c_str());
        model.BinaryFlag = binary;
        context.MakeBackups = 0;
        grid = std::make_unique<RescueGrid>(context, 0, 1, kNi, 1, kNj, 1, kNk);
        array = MakeArray(id);
        array->grid = grid.get();
        array->Relink(&model);
        std::vector<T> values = Values<T>(data);
        array->Value = static_cast<T*>(std::malloc(values.size() * sizeof(T)));
        std::copy(values.begin(), values.end(), array->Value);
        array->ValueLength = static_cast<int>(values.size());
        array->WritePropertyFile();
        name = RescueSideFile::Name(model.BasePath, id);
    }

    std::unique_ptr<A> MakeArray(int id) {
        auto be16 = [](uint16_t v) {
            return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
        };
        auto be32 = [&](uint32_t v) {
            return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v));
        };
        auto str = [&](const std::string& s) {
            return be16(static_cast<uint16_t>(s.size() + 1)) + s + std::string(1, '\0');
        };
        const std::string record = str("Facies") + str("code") + str("none") + be16(0) +
                                   be32(static_cast<uint32_t>(id)) + str("EOD") + be32(0xffffffffu);
        FILE* stream = std::tmpfile();
        std::fwrite(record.data(), 1, record.size(), stream);
        std::rewind(stream);
        context.ReadFileVersion = 37;
        context.BinaryFlag = 1;
        auto made = std::make_unique<A>(context, stream);
        std::fclose(stream);
        context.BinaryFlag = model.BinaryFlag;
        return made;
    }

    RescueIOContext context;
    RescueModel model;
    std::unique_ptr<RescueGrid> grid;
    std::unique_ptr<A> array;
    std::string name;
};

// --- peak memory ----------------------------------------------------------------------

// The heap's net growth while a load runs, from the C allocator's own
// entry points (the program's definitions below stand in front of the C
// library's; new goes through malloc). Counted only while Tracking is on.
bool tracking = false;
int64_t netBytes = 0;
int64_t peakBytes = 0;

void Allocated(void* block) {
    if (!tracking || !block) return;
    netBytes += static_cast<int64_t>(malloc_usable_size(block));
    peakBytes = std::max(peakBytes, netBytes);
}

void Released(void* block) {
    if (tracking && block) netBytes -= static_cast<int64_t>(malloc_usable_size(block));
}

// Peak heap growth of f, in bytes.
template <class F> double PeakOf(F f) {
    netBytes = 0;
    peakBytes = 0;
    tracking = true;
    f();
    tracking = false;
    return static_cast<double>(peakBytes);
}

// --- benchmarks ---------------------------------------------------------------------------

// A file of the decoded size, standing for reading the decoded bytes.
const std::string& DecodedFile() {
    static const std::string name = [] {
        const std::string path = Files().path + "/decoded";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file) {
            std::vector<char>& buffer = Scratch();
            std::fwrite(buffer.data(), 1, static_cast<size_t>(kDecodedBytes), file);
            std::fclose(file);
        }
        return path;
    }();
    return name;
}

template <class A> double Baseline(Property<A>& p, Data data, bool read, bool write) {
    if (data == Data::Runs) {
        if (read && write) {
            const std::string& decoded = DecodedFile();
            return Best(3, [&] {
                FreadFile(decoded);
                FwriteBytes(kDecodedBytes);
            });
        }
        return Best(3, [] { Memcpy(kDecodedBytes); });
    }
    const int64_t bytes = FileSize(p.name);
    EnsureScratch(bytes);
    return Best(3, [&] {
        if (read) FreadFile(p.name);
        if (write) FwriteBytes(bytes);
    });
}

template <class A> void Report(benchmark::State& state, double seconds, double baseline) {
    state.counters["x_baseline"] = seconds / static_cast<double>(state.iterations()) / baseline;
}

template <class A> void BM_Load(benchmark::State& state, Data data, int16_t binary) {
    Property<A> p(data, binary, 101);
    const double baseline = Baseline(p, data, true, false);
    double seconds = 0;
    for (auto _ : state) {
        p.array->ReleaseValues();
        const auto start = Clock::now();
        p.array->LoadValues();
        seconds += Seconds(start);
    }
    Report<A>(state, seconds, baseline);
    if (data == Data::Continuous) {
        // For comparison: fread into memory that is new, as a load's is.
        const int64_t bytes = FileSize(p.name);
        const double fresh = Best(3, [&] {
            char* target = static_cast<char*>(RescueAllocateBulk(static_cast<size_t>(bytes)));
            FreadFile(p.name, target, static_cast<size_t>(bytes));
            std::free(target);
        });
        state.counters["x_fread_new_memory"] =
            seconds / static_cast<double>(state.iterations()) / fresh;
    }
    p.array->ReleaseValues();
    const double peak = PeakOf([&] { p.array->LoadValues(); });
    state.counters["peak_over_values"] = peak / static_cast<double>(kDecodedBytes);
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["file_MB"] = static_cast<double>(FileSize(p.name)) / 1e6;
}

template <class A> void BM_Write(benchmark::State& state, Data data, int16_t binary) {
    Property<A> p(data, binary, 102);
    const double baseline = Baseline(p, data, false, true);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        p.array->WritePropertyFile();
        seconds += Seconds(start);
    }
    Report<A>(state, seconds, baseline);
}

template <class A> void BM_FragmentRewrite(benchmark::State& state, Data data, int16_t binary) {
    Property<A> p(data, binary, 103);
    const double baseline = Baseline(p, data, true, true);
    p.array->ReleaseValues();
    // One box of 10^5 cells, read from the file, every value changed.
    auto* box = static_cast<RescueTypedFragment<typename A::Element>*>(
        p.array->NewFragment3D(51, 100, 51, 100, 51, 10));
    for (int n = 0; n < box->ElementCount; ++n)
        box->values[n] = static_cast<typename A::Element>(n % 7);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        p.array->WritePropertyFile();
        seconds += Seconds(start);
    }
    Report<A>(state, seconds, baseline);
}

void BM_Baseline(benchmark::State& state, int what) {
    Property<RescueArrayFloat> p(Data::Continuous, 1, 104);
    // The buffers are in place before the timing starts.
    EnsureScratch(FileSize(p.name));
    FreadFile(p.name);
    Memcpy(kDecodedBytes);
    for (auto _ : state) {
        if (what == 0) FreadFile(p.name);
        if (what == 1) FwriteBytes(FileSize(p.name));
        if (what == 2) Memcpy(kDecodedBytes);
    }
    state.SetBytesProcessed(state.iterations() * kDecodedBytes);
}

void Register() {
    using F = RescueArrayFloat;
    using I = RescueArrayInt;
    benchmark::RegisterBenchmark("Baseline/fread_binary_float_file", BM_Baseline, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Baseline/fwrite_binary_float_file", BM_Baseline, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Baseline/memcpy_4e7_bytes", BM_Baseline, 2)
        ->Unit(benchmark::kMillisecond);
    struct Kind {
        const char* name;
        Data data;
        int16_t binary;
    };
    for (const Kind k :
         {Kind{"binary/continuous", Data::Continuous, 1}, Kind{"binary/runs", Data::Runs, 1},
          Kind{"text/continuous", Data::Continuous, 0}, Kind{"text/runs", Data::Runs, 0}}) {
        const std::string s = k.name;
        // Text figures are shown without a target; one pass each keeps the
        // run short.
        auto setup = [&](benchmark::internal::Benchmark* b) {
            b->Unit(benchmark::kMillisecond);
            if (!k.binary) b->Iterations(1);
        };
        setup(benchmark::RegisterBenchmark(("Load/float/" + s).c_str(), BM_Load<F>, k.data,
                                           k.binary));
        setup(
            benchmark::RegisterBenchmark(("Load/int/" + s).c_str(), BM_Load<I>, k.data, k.binary));
        setup(benchmark::RegisterBenchmark(("Write/float/" + s).c_str(), BM_Write<F>, k.data,
                                           k.binary));
        setup(benchmark::RegisterBenchmark(("Write/int/" + s).c_str(), BM_Write<I>, k.data,
                                           k.binary));
        setup(benchmark::RegisterBenchmark(("FragmentRewrite/float/" + s).c_str(),
                                           BM_FragmentRewrite<F>, k.data, k.binary));
        setup(benchmark::RegisterBenchmark(("FragmentRewrite/int/" + s).c_str(),
                                           BM_FragmentRewrite<I>, k.data, k.binary));
    }
}

const int registered = (Register(), 0);

} // namespace

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t bytes) {
    void* block = __libc_malloc(bytes);
    Allocated(block);
    return block;
}
void free(void* block) {
    Released(block);
    __libc_free(block);
}
void* calloc(size_t count, size_t bytes) {
    void* block = __libc_calloc(count, bytes);
    Allocated(block);
    return block;
}
void* realloc(void* old, size_t bytes) {
    Released(old);
    void* block = __libc_realloc(old, bytes);
    Allocated(block ? block : old);
    return block;
}
void* aligned_alloc(size_t alignment, size_t bytes) {
    void* block = __libc_memalign(alignment, bytes);
    Allocated(block);
    return block;
}
void* memalign(size_t alignment, size_t bytes) {
    void* block = __libc_memalign(alignment, bytes);
    Allocated(block);
    return block;
}
int posix_memalign(void** out, size_t alignment, size_t bytes) {
    void* block = __libc_memalign(alignment, bytes);
    if (!block) return ENOMEM;
    Allocated(block);
    *out = block;
    return 0;
}
}
