// Property files of 10^7 cells (and 10^5 and 10^6 for the load's scaling): float and
// int properties, binary and text, continuous data (one long literal group)
// and facies-like data (long runs).
//
// Every library benchmark times its baselines interleaved with it: each
// iteration runs the library's operation and then each baseline once, on
// the same data. A ratio "x_<baseline>" is the library's best over the
// baseline's best; "x_<baseline>_mean" the ratio of the means. The reported
// time is the library's.
//   Load        fread: the file read into memory that is paged in already
//               (as repeated loads find it: value blocks of 32 MB and more
//               are kept for reuse); fread_new_memory: into memory that is
//               new, as the first load of a process finds it (continuous
//               data); memcpy_decoded: copying the decoded 4 x 10^7 bytes
//               (run data, whose file is far smaller than its values).
//   Write       fwrite_fresh: fwrite of the file's bytes to a new file (the
//               old one deleted first, outside the timing; the library writes
//               a new file beside the old one rather than truncate it); memcpy_decoded
//               for run data.
//   Fragment    fread_fwrite: fread of the file and fwrite of its bytes to a
//   rewrite     new file; load_write: the library's own load of the whole
//               array plus its write of the values from memory (same data,
//               a property of its own); run data also decoded_read_write:
//               fread of 4 x 10^7 bytes and fwrite of them to a new file.
// Loads also report the peak growth of the heap during a load over the size
// of the values ("peak_over_values", 1.00 meaning nothing beyond them; the
// block kept for reuse is given back first, so the load allocates), and
// "ns_per_cell" for the scaling from 10^5 to 10^7 cells.

#include "BenchSupport.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

using vbench::Interleaved;
using vbench::PeakOf;

constexpr int kNi = 250, kNj = 200, kNk = 200; // 10^7 nodes
constexpr int64_t kCells = int64_t{kNi} * kNj * kNk;
constexpr int64_t kDecodedBytes = kCells * 4;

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
    static std::vector<char> scratch(static_cast<size_t>(kDecodedBytes) + (1 << 20), 1);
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

// The fresh-file write baseline's target; deleted before each timing.
std::string FreshName() {
    return Files().path + "/fresh";
}

void DeleteFresh() {
    std::remove(FreshName().c_str());
}

// fwrite of the scratch buffer's first bytes to a new file.
void FwriteFresh(int64_t bytes) {
    EnsureScratch(bytes);
    std::vector<char>& buffer = Scratch();
    FILE* file = std::fopen(FreshName().c_str(), "wb");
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

// Memory that is new to the process, asked for as a load asks for its
// value block (2 MB aligned, huge pages hinted from 2 MB), never reused.
char* NewMemory(size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block && bytes >= kHugePage) madvise(block, rounded, MADV_HUGEPAGE);
    return static_cast<char*>(block);
}

// --- data sets --------------------------------------------------------------------

enum class Data { Continuous, Runs };

template <class T> std::vector<T> Values(Data data, int64_t cells) {
    std::vector<T> values(static_cast<size_t>(cells));
    if (data == Data::Continuous) {
        // Distinct neighbours everywhere: one literal group.
        for (int64_t i = 0; i < cells; ++i) values[static_cast<size_t>(i)] = static_cast<T>(i);
        return values;
    }
    // Facies: runs of 100 to 1000 equal codes.
    std::mt19937 random(11);
    for (int64_t i = 0; i < cells;) {
        const int64_t run = 100 + static_cast<int64_t>(random() % 901);
        const T code = static_cast<T>(random() % 10);
        for (int64_t n = 0; n < run && i < cells; ++n, ++i) values[static_cast<size_t>(i)] = code;
    }
    return values;
}

// A model, a grid and one array with its property file.
template <class A> struct Property {
    using T = typename A::Element;

    Property(Data data, int16_t binary, int id, int nk = kNk) : model(context) {
        const std::string base = Files().path + "/model";
        model.SetBasePath(base.c_str());
        model.BinaryFlag = binary;
        context.MakeBackups = 0;
        grid = std::make_unique<RescueGrid>(context, 0, 1, kNi, 1, kNj, 1, nk);
        array = MakeArray(id);
        array->grid = grid.get();
        array->Relink(&model);
        std::vector<T> values = Values<T>(data, int64_t{kNi} * kNj * nk);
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

template <class A> void BM_Load(benchmark::State& state, Data data, int16_t binary, int nk) {
    Property<A> p(data, binary, 101, nk);
    const int64_t cells = int64_t{kNi} * kNj * nk;
    const int64_t bytes = FileSize(p.name);
    EnsureScratch(bytes);
    Interleaved timing;
    timing.Add(
        "library", [&] { p.array->LoadValues(); }, [&] { p.array->ReleaseValues(); });
    if (data == Data::Continuous) {
        timing.Add("fread", [&] { FreadFile(p.name); });
        char* fresh = nullptr;
        timing.Add(
            "fread_new_memory",
            [&] {
                fresh = NewMemory(static_cast<size_t>(bytes));
                FreadFile(p.name, fresh, static_cast<size_t>(bytes));
            },
            [&] {
                std::free(fresh);
                fresh = nullptr;
            });
        timing.Run(state);
        std::free(fresh);
    } else {
        timing.Add("memcpy_decoded", [&] { Memcpy(cells * 4); });
        timing.Run(state);
    }
    state.counters["ns_per_cell"] = timing.sides[0].best * 1e9 / static_cast<double>(cells);
    p.array->ReleaseValues();
    RescueReleaseKeptBulk();
    const double peak = PeakOf([&] { p.array->LoadValues(); });
    state.counters["peak_over_values"] = peak / static_cast<double>(cells * 4);
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

template <class A> void BM_Write(benchmark::State& state, Data data, int16_t binary) {
    Property<A> p(data, binary, 102);
    const int64_t bytes = FileSize(p.name);
    Interleaved timing;
    timing.Add("library", [&] { p.array->WritePropertyFile(); });
    timing.Add(
        "fwrite_fresh", [&] { FwriteFresh(bytes); }, DeleteFresh);
    if (data == Data::Runs) timing.Add("memcpy_decoded", [] { Memcpy(kDecodedBytes); });
    timing.Run(state);
}

template <class A> void BM_FragmentRewrite(benchmark::State& state, Data data, int16_t binary) {
    Property<A> p(data, binary, 103);
    // The same data in a property of its own, for the library's load and
    // write of the whole array.
    Property<A> whole(data, binary, 105);
    whole.array->ReleaseValues();
    const int64_t bytes = FileSize(p.name);
    EnsureScratch(bytes);
    p.array->ReleaseValues();
    // One box of 10^5 cells, read from the file, every value changed.
    auto* box = static_cast<RescueTypedFragment<typename A::Element>*>(
        p.array->NewFragment3D(51, 100, 51, 100, 51, 10));
    for (int n = 0; n < box->ElementCount; ++n)
        box->values[n] = static_cast<typename A::Element>(n % 7);
    Interleaved timing;
    timing.Add("library", [&] { p.array->WritePropertyFile(); });
    timing.Add(
        "fread_fwrite",
        [&] {
            FreadFile(p.name);
            FwriteFresh(bytes);
        },
        DeleteFresh);
    timing.Add(
        "load_write",
        [&] {
            whole.array->LoadValues();
            whole.array->WritePropertyFile();
        },
        [&] { whole.array->ReleaseValues(); });
    if (data == Data::Runs) {
        const std::string& decoded = DecodedFile();
        timing.Add(
            "decoded_read_write",
            [&] {
                FreadFile(decoded);
                FwriteFresh(kDecodedBytes);
            },
            DeleteFresh);
    }
    timing.Run(state);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void Register() {
    using F = RescueArrayFloat;
    using I = RescueArrayInt;
    struct Kind {
        const char* name;
        Data data;
        int16_t binary;
    };
    auto setup = [](benchmark::internal::Benchmark* b, int16_t binary) {
        b->Unit(benchmark::kMillisecond)->UseManualTime();
        // Text figures are shown without a target; two passes each keep the
        // run short.
        b->Iterations(binary ? 6 : 2);
    };
    // The load's scaling: 10^5 and 10^6 cells beside the 10^7 below.
    for (const Kind k :
         {Kind{"binary/continuous", Data::Continuous, 1}, Kind{"binary/runs", Data::Runs, 1}}) {
        const std::string s = k.name;
        setup(benchmark::RegisterBenchmark(("Load/float/" + s + "/1e5").c_str(), BM_Load<F>, k.data,
                                           k.binary, kNk / 100),
              1);
        setup(benchmark::RegisterBenchmark(("Load/float/" + s + "/1e6").c_str(), BM_Load<F>, k.data,
                                           k.binary, kNk / 10),
              1);
    }
    for (const Kind k :
         {Kind{"binary/continuous", Data::Continuous, 1}, Kind{"binary/runs", Data::Runs, 1},
          Kind{"text/continuous", Data::Continuous, 0}, Kind{"text/runs", Data::Runs, 0}}) {
        const std::string s = k.name;
        setup(benchmark::RegisterBenchmark(("Load/float/" + s).c_str(), BM_Load<F>, k.data,
                                           k.binary, kNk),
              k.binary);
        setup(benchmark::RegisterBenchmark(("Load/int/" + s).c_str(), BM_Load<I>, k.data, k.binary,
                                           kNk),
              k.binary);
        setup(benchmark::RegisterBenchmark(("Write/float/" + s).c_str(), BM_Write<F>, k.data,
                                           k.binary),
              k.binary);
        setup(
            benchmark::RegisterBenchmark(("Write/int/" + s).c_str(), BM_Write<I>, k.data, k.binary),
            k.binary);
        setup(benchmark::RegisterBenchmark(("FragmentRewrite/float/" + s).c_str(),
                                           BM_FragmentRewrite<F>, k.data, k.binary),
              k.binary);
        setup(benchmark::RegisterBenchmark(("FragmentRewrite/int/" + s).c_str(),
                                           BM_FragmentRewrite<I>, k.data, k.binary),
              k.binary);
    }
}

const int registered = (Register(), 0);

} // namespace
