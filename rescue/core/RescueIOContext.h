#pragma once

#include <cstdint>
#include <cstdio>

class RescueIdRegistry;
class RescueModel;
class RescueProgressReporter;
class RescueString;

// Opens a regular file for reading ("r" or "rb"). Anything else under the
// name (a directory, a pipe, a device, a socket) is refused with errno set,
// as a name that does not open: a pipe without a writer would otherwise
// block the read for ever, and a directory opens but reads nothing. The
// file is opened without waiting, so the test itself never blocks.
FILE* RescueOpenRegularFile(const char* name, const char* mode);

// What a failed allocation of array values throws.
inline constexpr const char* kRescueArrayMemoryMessage = "Not enough memory for array values";
// The refusal of an array above the context's MaxArrayBytes: its value
// count, the bytes of one value and the limit.
inline constexpr const char* kRescueArrayLimitMessage =
    "An array of %lld values of %d bytes is larger than the limit of %lld bytes for one array.";
// The limit a new context takes: room for 10^8 cells of 3D vectors or of
// doubles, and for 5 x 10^8 floats.
inline constexpr int64_t kRescueDefaultMaxArrayBytes = int64_t{2} << 30;
// The refusal of values that would take a read past the context's
// MaxReadBytes: the record they belong to and the limit.
inline constexpr const char* kRescueReadLimitMessage =
    "The values of the %s pass the limit of %lld bytes decoded for one read.";
// The budget a new context takes for one read: two arrays at the limit for
// one array.
inline constexpr int64_t kRescueDefaultMaxReadBytes = int64_t{4} << 30;
// The refusal of an array whose run-length groups alone add more than the
// context's MaxUnshapedArrayBytes: its value count, the bytes of one value,
// the record it belongs to and the limit.
inline constexpr const char* kRescueUnshapedArrayLimitMessage =
    "An array of %lld values of %d bytes in the %s is larger than the limit of %lld bytes for "
    "one array that only its record sizes.";
// The refusal of such an array that fits the limit alone but would take the
// arrays of its kind in one open (or one later load) past it: the record and
// the limit.
inline constexpr const char* kRescueUnshapedReadLimitMessage =
    "The arrays of the %s that only their records size pass the limit of %lld bytes for one "
    "open or load.";
// The limit a new context takes for what runs add to such arrays: room for
// 6.7 x 10^7 floats, far beyond any radial refinement, gridless triplet
// array or the samplings of a model.
inline constexpr int64_t kRescueDefaultMaxUnshapedArrayBytes = int64_t{256} << 20;

// What a read keeps of the reads around it while it runs
// (RescueIOContext::BeginRead, EndRead): how many were going on. The
// outermost read holds the budgets; the reads inside it charge to them.
struct RescueReadMark {
    int depth = 0;
};

// What bounds the count of an array read from a file besides the file
// itself. Shaped: a grid of the model or the layers of a geometry, or
// nothing needed (the values are plain). Unshaped: only the array's own
// record, so the values its run-length groups add are held to the
// context's MaxUnshapedArrayBytes as well.
enum class RescueArrayShape { Shaped, Unshaped };

// Grows a block of values: a block of `bytes` holding the first `keep`
// bytes of `block` (null for none), which it releases; free() releases the
// result. On failure it throws and leaves `block` as it was.
using RescueGrowFunction = void* (*)(void* block, size_t keep, size_t bytes);

// Version of this library: the newest model version it reads, and the
// version a new model takes.
int RescueLibraryVersion();
int RescueLibrarySubVersion();

// The directory separator of model paths: a model kept in a directory
// of its own name has its main file at directory, separator, name, ".bin"
// (or ".txt").
extern const char* const RescueDirectorySeparator;

// Sets the string to the current UTC time, "YYYY-MM-DD HH:MM:SS Z".
void RescueMakeTimestamp(RescueString& string);

// The state of one model open and of every later read and write of that
// model's files. The value operations below are the encoding shared by
// every RESCUE file: text files hold one value per line (comment lines
// beginning with ";" are skipped by every text read), binary files hold
// big-endian values.
//
// Reading sets a sticky stream-failure state when a binary value gets fewer
// bytes than it needs, on a read error, and when a text read meets the end
// of the stream before any character of its line (or, while line ends are
// required, before its line end). Every loop over a count,
// marker or key read from a file stops on it.
class RescueIOContext {
public:
    RescueIOContext();
    ~RescueIOContext();

    RescueIOContext(const RescueIOContext&) = delete;
    RescueIOContext& operator=(const RescueIOContext&) = delete;

    // --- fields, in the format's order -----------------------------------
    int NextId = 1;                                     // id of the next new object
    int FileVersion = 0;                                // version being written
    int ReadFileVersion = 0;                            // version being read
    RescueProgressReporter* ProgressReporter = nullptr; // not owned

    // The open's temporary id registries (owned; null outside an open).
    RescueIdRegistry* WellborePropertyRegistry = nullptr;   // 13
    RescueIdRegistry* TimeStepGroupRegistry = nullptr;      // 46
    RescueIdRegistry* PropertyRegistry = nullptr;           // 9
    RescueIdRegistry* ModelPropertyGroupRegistry = nullptr; // 45
    RescueIdRegistry* MacroVolumeRegistry = nullptr;        // 44
    RescueIdRegistry* GridRegistry = nullptr;               // 14
    RescueIdRegistry* GeometryRegistry = nullptr;           // 29
    RescueIdRegistry* GeobodyVolumeRegistry = nullptr;      // 58
    RescueIdRegistry* GeobodyPartRegistry = nullptr;        // 56
    RescueIdRegistry* BlockUnitSideRegistry = nullptr;      // 8
    RescueIdRegistry* PropertyGroupRegistry = nullptr;      // 10

    int16_t DeferPropertyData = 1;
    int16_t DeferGeometryData = 1;
    int16_t ResolvePaths = 1;
    int16_t MakeBackups = 1;
    RescueModel* CurrentModel = nullptr; // not owned
    RescueString* ErrorText = nullptr;   // owned
    int16_t BinaryFlag = 0;
    int32_t UnsignedWidth = 4;
    int16_t UnsignedSwap = 1;
    int32_t IntWidth = 4;
    int16_t IntSwap = 1;
    FILE* MainFile = nullptr;
    uint8_t SwapOnWrite = 1;
    // The most bytes one array read from a file may decode to. A run-length
    // group of a few bytes can stand for 2^32 - 1 values, and the grid that
    // bounds an array's count comes from the same file, so only this limit
    // keeps a small hostile file from asking for gigabytes.
    int64_t MaxArrayBytes = kRescueDefaultMaxArrayBytes;
    // The most bytes of values one read may decode in all. A read is a
    // whole open (the main file and every side file the open reads,
    // relinking included) or a later load of one object with the side
    // files it reads. A per-array limit alone lets a file of a few hundred
    // bytes hold many arrays that each stay below it, and a model many side
    // files that each do; this bounds the memory and the work of the whole
    // read.
    int64_t MaxReadBytes = kRescueDefaultMaxReadBytes;
    // The most bytes that run-length groups may add, in one read, to the
    // arrays whose counts nothing outside their own records bounds: no
    // grid of the model, no layer count of the geometry (the arrays of a
    // radial or unstructured refinement and of the other refinement parts,
    // a triplet array without a valid grid, a pillar read without a layer
    // count, the samples of a wellbore sampling, whose grid comes from the
    // same record). The record alone then decides the count, and one group
    // of a few bytes can stand for 2^32 - 1 values. A run of n values adds
    // n - 1 to what the file holds; values stored one by one (plain arrays,
    // literal groups) are bounded by the file's size and never counted.
    // The limit holds each such array and all of them in one read together;
    // MaxArrayBytes and MaxReadBytes hold them too. Arrays that a grid
    // shapes keep MaxArrayBytes alone.
    int64_t MaxUnshapedArrayBytes = kRescueDefaultMaxUnshapedArrayBytes;

    // --- context operations ----------------------------------------------
    RescueProgressReporter* SetProgressReporter(RescueProgressReporter* reporter);
    void ReportProgress(const char* text);
    void AppendError(const char* text);
    // AppendError of a printf-formatted message.
    void AppendErrorFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The accumulated error text, "" when nothing was reported.
    const char* GetErrorText() const;

    // --- opening a model -------------------------------------------------
    // Rewrites path in place into the main model file it names, when
    // ResolvePaths is non-zero: a trailing separator is dropped; unless the
    // path is a directory, the extensions ".wireframe", ".lock", a lone "."
    // and "." followed by digits are stripped from its end, and any other
    // extension leaves it as it then stands (model.bin.12 and
    // model.bin.wireframe name model.bin). An existing file with no
    // extension left is its own main file. Otherwise the separator and the
    // last component are appended (a directory field holds field/field),
    // and then, with create non-zero, ".bin" (binary non-zero) or ".txt";
    // with create 0, ".bin" when that file exists, else ".txt". A last
    // component "." or ".." is named from the directory's real path.
    void ResolveModelPath(RescueString& path, int16_t create, int16_t binary);
    // The version of the main file the path resolves to, or -1 when it does
    // not open or its header is none of the three forms: old text "File
    // Version n" (4 to 10), text "Rescue Model File Version n" (12 and
    // above), binary, a version byte (4 to 11, or 12 and above followed by
    // "Rescue Model File"). Sets BinaryFlag from the first byte.
    int ProbeModelVersion(const char* path);
    // The code-version trailer of a binary main file: the text "written by
    // code version " and a decimal number somewhere in the file's last 90
    // bytes, preceded by descriptor bytes that say how the file's integers
    // are stored. When the number is 37 or more the descriptors decide the
    // width and byte order of the unsigned and the signed integer read
    // formats; otherwise, and without a trailer, the formats stay as they
    // are. Returns the code version, -1 without a trailer.
    //
    // The bytes are compared at every offset where the text fits, in
    // increasing order; the first match counts. The descriptors are the
    // bytes 22 and 18 (unsigned) and 12 and 8 (signed) before the match
    // wherever the match lies; a match closer than 22 bytes to the start of
    // what was read has no descriptors.
    int DecodeCodeVersionTrailer(const uint8_t* bytes, int count);
    // Reads the stream's last 90 bytes (all of a shorter stream), decodes
    // them as above and puts the stream back at its start.
    int ReadCodeVersionTrailer(FILE* stream);

    // 0 when the file ends with the end record of a side file written by
    // this library, 1 when it does not or cannot be opened.
    int16_t IsFileIncomplete(const char* path);

    // Whether the version being written stores binary floats as doubles:
    // model versions 4 and 5, as the reader takes every version below 6.
    bool WritesFloatsAsDoubles() const { return FileVersion >= 4 && FileVersion < 6; }

    bool StreamFailed() const { return streamFailed_; }
    void SetStreamFailure() { streamFailed_ = true; }
    void ClearStreamFailure() { streamFailed_ = false; }
    // While set, a text line that the end of the stream closes (a last line
    // without its line end) counts as cut off and sets the stream failure,
    // as a line that gets no character does. Side-file readers set it for
    // the body, which the end record always follows; elsewhere a last line
    // may lack its line end.
    void RequireLineEnds(bool required) { lineEndsRequired_ = required; }
    bool LineEndsRequired() const { return lineEndsRequired_; }

    // True when the stream still holds at least `bytes` bytes after its
    // current position (always true for bytes <= 0 and for streams whose end
    // cannot be known, such as pipes). Used to refuse counts and lengths that
    // a file cannot hold before anything is allocated for them. It costs a
    // position query and a file-status call: use it per record, not per
    // value.
    bool CanHold(FILE* stream, int64_t bytes);
    // Bytes between the stream's position and its end, -1 when unknown.
    int64_t BytesLeft(FILE* stream);
    // Remembers the size of the file behind a stream that is only read, and
    // not written by anyone, until ForgetStreamSize (before the stream is
    // closed): BytesLeft then needs no file-status call for it, and after
    // one seek at the stream's position no position call either. One
    // stream at a time; remembering another forgets the one before.
    void KnowStreamSize(FILE* stream);
    // Forgets the size remembered for this stream (any other stays).
    void ForgetStreamSize(FILE* stream);

    // --- single values ---------------------------------------------------
    void WriteByte(uint8_t value, FILE* stream);
    uint8_t ReadByte(FILE* stream);
    void WriteUShort(uint16_t value, FILE* stream);
    uint16_t ReadUShort(FILE* stream);
    void WriteFlag(int16_t value, FILE* stream);
    int16_t ReadFlag(FILE* stream);
    void WriteInt(int32_t value, FILE* stream);
    int32_t ReadInt(FILE* stream);
    void WriteUnsigned(uint32_t value, FILE* stream);
    uint32_t ReadUnsigned(FILE* stream);
    void WriteFloat(float value, FILE* stream);
    float ReadFloat(FILE* stream);
    void WriteDouble(double value, FILE* stream);
    double ReadDouble(FILE* stream);
    // Writes a value string: a line in text files; in binary files a 16-bit
    // length counting the terminator, the characters (at most 65534) and the
    // terminator. Every value is written, also one beginning with ";" (in a
    // text file such a line reads back as a comment: a value cannot begin
    // with ";" there, nor hold a line end).
    void WriteString(const char* text, FILE* stream);
    // Writes a comment line such as "; Block" in text files (a ";" is put in
    // front of a text that does not begin with one); nothing in binary files.
    void WriteComment(const char* text, FILE* stream);
    // Reads the next string value into buffer (size bytes, always
    // terminated); null when size is below 1.
    // Text: the next non-comment line, at most size - 1 characters kept and
    // the rest of the line consumed; null when the end of the stream or a
    // read error was met (what was read is kept all the same).
    // Binary: a 16-bit length n counting the terminator, then n bytes; at
    // most size bytes are kept (the last one becomes the terminator) and the
    // rest is skipped.
    char* ReadString(char* buffer, int size, FILE* stream);

    // --- arrays ----------------------------------------------------------
    // (values, count): count values one after the other, each exactly as the
    // single-value operation writes or reads it; a reader stops at the stream
    // failure (the value that met it reads 0 and is stored). runLength
    // non-zero selects the run-length coding, whose values are again the
    // single-value forms (old binary floats are doubles there too).
    void WriteByteArray(const uint8_t* values, int count, FILE* stream);
    void ReadByteArray(uint8_t* values, int count, FILE* stream);
    void WriteUShortArray(const uint16_t* values, int count, FILE* stream);
    void ReadUShortArray(uint16_t* values, int count, FILE* stream);
    void WriteUnsignedArray(const uint32_t* values, int count, FILE* stream);
    void ReadUnsignedArray(uint32_t* values, int count, FILE* stream);
    void WritePlainIntArray(const int32_t* values, int count, FILE* stream);
    void ReadPlainIntArray(int32_t* values, int count, FILE* stream);
    // ReadPlainIntArray answering the number of values stored: count, or
    // when the stream failed, the values before the failure and the one
    // that met it (stored as 0); 0 when the stream had failed before.
    int64_t ReadInts(int32_t* values, int64_t count, FILE* stream) {
        return ReadIntsBulk(values, count, stream);
    }
    void WriteIntArray(const int32_t* values, int count, int runLength, FILE* stream);
    void ReadIntArray(int32_t* values, int count, int runLength, FILE* stream);
    void WriteFloatArray(const float* values, int count, int runLength, FILE* stream);
    void ReadFloatArray(float* values, int count, int runLength, FILE* stream);
    // WriteFloatArray of the count values followed by total - count copies
    // of pad (nothing more when total <= count), byte for byte, without a
    // padded copy: plain values go out in blocks, a run-length pad as the
    // one run the coding makes of it. Only a run-length pad that cannot run
    // (a NaN, which equals nothing, or a lone last value) is written from a
    // padded copy.
    void WriteFloatArrayPadded(const float* values, int count, int total, float pad, int runLength,
                               FILE* stream);
    void WriteDoubleArray(const double* values, int count, int runLength, FILE* stream);
    void ReadDoubleArray(double* values, int count, int runLength, FILE* stream);

    // --- the budget of one read -------------------------------------------
    // Every block of values sized by a count from a file is charged to the
    // read going on before it is allocated. BeginRead starts a read (an
    // open, a side file) and answers the reads around it, which EndRead
    // gives back when it ends. Only the outermost read starts the budgets
    // afresh: a side file read during an open charges to the open's, a side
    // file read by itself (a later load) has its own. When the outermost
    // read has ended, ReadBytes and UnshapedBytes still tell what it held.
    RescueReadMark BeginRead();
    void EndRead(const RescueReadMark& outer);
    // Bytes of values charged to the read going on (or the last one).
    int64_t ReadBytes() const { return readBytes_; }
    // Bytes that run-length groups added to the arrays that only their
    // records size, in the read going on (or the last one).
    int64_t UnshapedBytes() const { return unshapedBytes_; }
    // Whether the last Unshaped array read (ReadFloatArrayGrowing,
    // ReadFloatArrayKeeping) was refused for what its runs add.
    bool UnshapedArrayRefused() const { return unshapedRefused_; }
    // Charges bytes of values to the read: true while the read stays within
    // MaxReadBytes; otherwise nothing is charged, the refusal naming the
    // record (for instance "pillar record") is appended, the stream failure
    // set, and false answered.
    bool ChargeRead(int64_t bytes, const char* record);

    // Arrays whose count the file declares. ArrayFitsLimit: true when count
    // values of elementSize bytes stay within MaxArrayBytes; otherwise the
    // refusal is appended, the stream failure set, and false answered.
    bool ArrayFitsLimit(int64_t count, size_t elementSize);
    // ArrayFitsLimit and ChargeRead of the count's bytes, for a block about
    // to be allocated for count values of the record. (Inline for the small
    // arrays of many records: a claim within both limits is charged here,
    // everything else goes through the two checks.)
    bool ClaimArray(int64_t count, size_t elementSize, const char* record) {
        uint64_t bytes = 0;
        if (count >= 0 && elementSize > 0 && MaxArrayBytes >= 0 &&
            !__builtin_mul_overflow(static_cast<uint64_t>(count), uint64_t{elementSize}, &bytes) &&
            bytes <= static_cast<uint64_t>(MaxArrayBytes) && readBytes_ >= 0 &&
            readBytes_ <= MaxReadBytes &&
            static_cast<int64_t>(bytes) <= MaxReadBytes - readBytes_) {
            readBytes_ += static_cast<int64_t>(bytes);
            return true;
        }
        return CheckedClaim(count, elementSize, record);
    }
    // Read count values (run-length coded when runLength is non-zero) into
    // a new block set in values (free() releases it; null when nothing was
    // stored) and answer how many were stored: count, or fewer when the
    // stream failed first. The block grows as the values are decoded, never
    // ahead of what the stream holds, through grow (the C allocator when
    // null); a count above MaxArrayBytes is refused as ArrayFitsLimit does,
    // and the block is claimed from the read's budget for the record (of a
    // stream that failed first, only the values stored stay charged).
    //
    // An Unshaped array also has what its runs add held to what is left of
    // MaxUnshapedArrayBytes in the read; the runs are counted before they
    // are stored (in a binary file before the block is made), so a refused
    // array allocates nothing for them. The refusal names the record: the
    // array's count, its value size and the limit when its runs alone pass
    // the limit (kRescueUnshapedArrayLimitMessage), else the limit that the
    // arrays of the read pass together (kRescueUnshapedReadLimitMessage).
    // A refused array sets the stream failure, stores nothing (values
    // null, 0 answered) and gives its claim back; an array read whole
    // counts what its runs added in UnshapedBytes.
    int64_t ReadIntArrayGrowing(int32_t*& values, int64_t count, int runLength, FILE* stream,
                                RescueGrowFunction grow = nullptr, const char* record = "array");
    int64_t ReadFloatArrayGrowing(float*& values, int64_t count, int runLength, FILE* stream,
                                  RescueGrowFunction grow = nullptr, const char* record = "array",
                                  RescueArrayShape shape = RescueArrayShape::Shaped);
    // ReadFloatArrayGrowing for an array of which only the first `keep`
    // values can be used (a pillar holds one value per node layer of its
    // grid): all count values are decoded, so the stream stays in step,
    // but only the first keep (at most count) are stored, and only they
    // are claimed. Runs beyond keep cost their bytes, not their length (nor
    // anything of an Unshaped array's limit). Answers the number stored.
    int64_t ReadFloatArrayKeeping(float*& values, int64_t count, int64_t keep, int runLength,
                                  FILE* stream, const char* record,
                                  RescueArrayShape shape = RescueArrayShape::Shaped);
    // ReadFloatArrayKeeping into memory the caller holds: values has room
    // for keep values (keep at most count, claimed by the caller). All
    // count values are decoded; the first keep are stored. Answers the
    // number stored. (The memory is there before the values: an array that
    // only its record sizes is read by ReadFloatArrayKeeping.)
    int64_t ReadFloatArrayKeepingInto(float* values, int64_t count, int64_t keep, int runLength,
                                      FILE* stream);

    // Reads one text line (comment lines skipped) into buffer; shared by
    // ReadString and the text number readers. A line ends at CR, LF or NUL,
    // or at two different ones of them in a row (CR LF, LF CR). Returns
    // false at the end of the stream or on a read error.
    bool ReadTextLine(char* buffer, int size, FILE* stream);

private:
    // The line reader: returns the number of characters stored; complete is
    // false when the end of the stream or a read error ended the read.
    int ReadLine(char* buffer, int size, FILE* stream, bool& complete);
    // One line into a number buffer of 50 bytes; returns its length.
    int ReadNumberLine(char* line, FILE* stream);
    // One text number: parsed in place by fast(text, length, value) when its
    // line is whole in the stream's buffer, else read with ReadNumberLine
    // and parsed by slow(line, length).
    template <typename T, typename Fast, typename Slow>
    T ReadTextNumber(FILE* stream, Fast fast, Slow slow);
    // Bulk reads of n values, each as its single-value read gives it; they
    // return the number of values stored (nothing when the stream has
    // already failed).
    int64_t ReadBytesBulk(uint8_t* values, int64_t n, FILE* stream);
    int64_t ReadUShortsBulk(uint16_t* values, int64_t n, FILE* stream);
    int64_t ReadUnsignedsBulk(uint32_t* values, int64_t n, FILE* stream);
    int64_t ReadIntsBulk(int32_t* values, int64_t n, FILE* stream);
    int64_t ReadFloatsBulk(float* values, int64_t n, FILE* stream);
    int64_t ReadDoublesBulk(double* values, int64_t n, FILE* stream);
    // ClaimArray by its two checks.
    bool CheckedClaim(int64_t count, size_t elementSize, const char* record);
    // ReadFloatArrayGrowing and ReadFloatArrayKeeping.
    int64_t ReadFloatArrayKeepingGrowing(float*& values, int64_t count, int64_t keep, int runLength,
                                         FILE* stream, RescueGrowFunction grow, const char* record,
                                         RescueArrayShape shape);
    // The values of elementSize bytes that runs may still add to an array
    // of this shape in the read going on (INT64_MAX for a Shaped one).
    int64_t RunRoom(RescueArrayShape shape, size_t elementSize) const;
    // Ends the read of an Unshaped array whose runs added `added` values of
    // elementSize bytes: counted in UnshapedBytes; or, when they passed the
    // room (refused), the refusal for the array of count values of the
    // record is appended, the stream failure set and the bytes claimed for
    // the array since `claimedFrom` (ReadBytes before the read) given back.
    void SettleRuns(int64_t added, bool refused, int64_t claimedFrom, int64_t count,
                    size_t elementSize, const char* record);
    // Ends the claim of a growing read that began when ReadBytes was
    // claimedFrom: only the values it stored stay charged. A stream that
    // ended early (a damaged file declaring far more values than it holds)
    // gives back the rest, so that it cannot take the budget of the read's
    // other files without holding the memory.
    void KeepClaimOfStored(int64_t claimedFrom, int64_t stored, size_t elementSize);

    bool streamFailed_ = false;
    bool lineEndsRequired_ = false;
    FILE* sizedStream_ = nullptr; // the stream of KnowStreamSize
    int64_t sizedBytes_ = 0;
    int64_t readBytes_ = 0;     // charged to the read going on
    int64_t unshapedBytes_ = 0; // added by runs to arrays only their records size, in that read
    int readDepth_ = 0;         // reads going on, one inside the other
    bool unshapedRefused_ = false;
};

// Reads in a version of its own for as long as it lives (a side file in the
// layout of the version it was written at) and then gives the context back
// the read version it had, however the read ends.
class RescueReadVersionScope {
public:
    RescueReadVersionScope(RescueIOContext& context, int version)
        : context_(context), saved_(context.ReadFileVersion) {
        context.ReadFileVersion = version;
    }
    ~RescueReadVersionScope() { context_.ReadFileVersion = saved_; }
    RescueReadVersionScope(const RescueReadVersionScope&) = delete;
    RescueReadVersionScope& operator=(const RescueReadVersionScope&) = delete;

private:
    RescueIOContext& context_;
    int saved_;
};
