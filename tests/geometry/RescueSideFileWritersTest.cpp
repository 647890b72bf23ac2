// Every side-file writer through every failing call: each file-system and
// stream call the write makes fails in turn, with and without an old file and
// a backup, backups on and off, in both forms. A failed write answers 0 with
// a message, leaves the old bytes under the old name, no ".tmp", the backup
// as it was, the edits in memory and the counter as it was; a retry then
// writes what an undisturbed write writes.

#include "../model/PropertyGroupRecordBytes.h"
#include "ArrayTestSupport.h"
#include "FileCallsGuard.h"
#include "RecordBytes.h"
#include "TSurfFixtures.h"
#include "TestFiles.h"

#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueColorTable.h"
#include "model/RescueDataContainer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using vtest::FileExists;
using vtest::ReadFile;
using vtest::WriteFile;

// --- the failing calls ---------------------------------------------------------

// The calls of the frame's table, by kind.
enum class Call { Open, Create, Flush, Close, Rename, Remove, Chmod, Status, ReadLink };

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Counts the calls of a write; the call numbered failAt fails, and so does
// every call that the rule (when set) picks, given its kind and names.
struct Injection {
    using Rule = std::function<bool(Call, const std::string& from, const std::string& to)>;
    static inline int calls = 0;
    static inline int failAt = -1;
    static inline Rule rule;
    static inline bool failedCreate = false; // a failing call created the new file

    static bool Fails(Call call, const std::string& from = "", const std::string& to = "") {
        const bool numbered = calls++ == failAt;
        const bool picked = rule && rule(call, from, to);
        if ((numbered || picked) && call == Call::Create) failedCreate = true;
        return numbered || picked;
    }
    static void Arm(int at, Rule picks = nullptr) {
        calls = 0;
        failAt = at;
        rule = std::move(picks);
        failedCreate = false;
    }
};

// Files created for writing are unbuffered streams over a descriptor, so
// that every write of the stream reaches Write, where it is counted and may
// fail.
ssize_t StreamWrite(void* cookie, const char* bytes, size_t size) {
    if (Injection::Fails(Call::Flush)) {
        errno = ENOSPC;
        return 0;
    }
    return write(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), bytes, size);
}

int StreamSeek(void* cookie, off64_t* position, int whence) {
    const off_t at = lseek(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *position, whence);
    if (at < 0) return -1;
    *position = at;
    return 0;
}

int StreamClose(void* cookie) {
    return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

RescueFileCalls FailingCalls() {
    RescueFileCalls calls = RescueStandardFileCalls();
    calls.Open = [](const char* name, const char* mode) -> FILE* {
        if (Injection::Fails(Call::Open, name)) {
            errno = EACCES;
            return nullptr;
        }
        return std::fopen(name, mode);
    };
    calls.Create = [](const char* name, const char*) -> FILE* {
        if (Injection::Fails(Call::Create, name)) {
            errno = EACCES;
            return nullptr;
        }
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return nullptr;
        cookie_io_functions_t functions{nullptr, StreamWrite, StreamSeek, StreamClose};
        FILE* stream =
            fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "w", functions);
        if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);
        return stream;
    };
    calls.Flush = [](FILE* stream) {
        if (Injection::Fails(Call::Flush)) {
            errno = EIO;
            return EOF;
        }
        return std::fflush(stream);
    };
    calls.Close = [](FILE* stream) {
        const int closed = std::fclose(stream);
        if (Injection::Fails(Call::Close)) {
            errno = EIO;
            return EOF;
        }
        return closed;
    };
    calls.Rename = [](const char* from, const char* to) {
        if (Injection::Fails(Call::Rename, from, to)) {
            errno = EIO;
            return -1;
        }
        return std::rename(from, to);
    };
    // The backup's rename: a rename like the others to the rules.
    calls.RenameExclusive = [](const char* from, const char* to) {
        if (Injection::Fails(Call::Rename, from, to)) {
            errno = EIO;
            return -1;
        }
        return RescueStandardFileCalls().RenameExclusive(from, to);
    };
    calls.Remove = [](const char* name) {
        if (Injection::Fails(Call::Remove, name)) {
            errno = EACCES;
            return -1;
        }
        return std::remove(name);
    };
    calls.Chmod = [](const char* name, mode_t mode) {
        if (Injection::Fails(Call::Chmod, name)) {
            errno = EPERM;
            return -1;
        }
        return chmod(name, mode);
    };
    calls.Status = [](const char* name, struct stat* info) {
        if (Injection::Fails(Call::Status, name)) {
            errno = EIO;
            return -1;
        }
        return lstat(name, info);
    };
    calls.ReadLink = [](const char* name, char* buffer, size_t size) -> ssize_t {
        if (Injection::Fails(Call::ReadLink, name)) {
            errno = EIO;
            return -1;
        }
        return readlink(name, buffer, size);
    };
    return calls;
}

// --- the writers ---------------------------------------------------------------

// One writer with an object whose data is in memory and edited.
struct Subject {
    virtual ~Subject() = default;
    virtual RescueIOContext& Context() = 0;
    virtual std::string Name() = 0;
    // The bytes of the old file the write replaces.
    virtual std::string OldBytes() = 0;
    virtual int16_t Write() = 0;
    virtual int& Counter() = 0;
    virtual bool EditsInMemory() = 0;
    // Drops the data from memory and asks the record writer to copy it from
    // the file; null for writers without such a copy.
    virtual bool DropAndAskForACopy() { return false; }
    virtual void WriteRecord(FILE*) {}
    // Whether the write needs the old file (its edits are only a part of
    // the data): without one it refuses.
    virtual bool NeedsOldFile() { return false; }

    // Every write warns (of a grid too large to pad to).
    virtual bool WarnsOnWrite() { return false; }

    // --- a model written to another place ---------------------------------
    // Null for writers whose record does not go through this test.
    virtual const RescueSideFileKind* Kind() { return nullptr; }
    virtual RescueModel& Model() = 0;
    virtual int Id() = 0;
    // The object's words in the copy message.
    virtual const char* Object() { return ""; }
    // Drops the data from memory, as a deferred open leaves it, without
    // asking for a copy.
    virtual void Drop() {}
    // The data is in memory as it was read: not modified.
    virtual void Unmodified() {}
    // Reads the data from the file under the base path.
    virtual bool Load() { return false; }
    // Edits the data in memory, saves it under the base path and lets it
    // go, as an edit that saves does; true when it did.
    virtual bool EditAndSave() { return false; }
    // The edit is in the data read back (Load).
    virtual bool HoldsEdit() { return false; }
};

// A property whose values are in memory, or (streaming) whose edit is a
// fragment over the old file.
// hugeGrid: on a grid of 2^31 - 1 values, more than the values may be
// padded to.
struct PropertySubject : Subject {
    PropertySubject(int16_t binary, bool streaming, bool hugeGrid = false)
        : f(binary, hugeGrid ? 0x7fffffff : 4, hugeGrid ? 1 : 3, hugeGrid ? 1 : 2),
          streaming(streaming), huge(hugeGrid) {
        atest::PutFile(f.FileName(25), binary, 3, atest::Iota(24));
        old = ReadFile(f.FileName(25));
        array = atest::NewArray<float>(f, 25, -1.0f);
        if (streaming) {
            static_cast<RescueArrayFragmentFloat*>(array->NewFragment3D(1, 2, 1, 1, 1, 1))
                ->values[0] = 99.0f;
        } else {
            EXPECT_TRUE(array->LoadValues());
            array->Value[3] = 99.0f;
        }
    }
    RescueIOContext& Context() override { return f.context; }
    std::string Name() override { return f.FileName(25); }
    std::string OldBytes() override { return old; }
    int16_t Write() override { return array->WritePropertyFile(); }
    int& Counter() override { return array->WriteCounter; }
    bool NeedsOldFile() override { return streaming; }
    bool EditsInMemory() override {
        if (streaming) return array->HasFragments() && array->GetTypedFragment(0)->values[0] == 99;
        return array->HasValues() && array->Value[3] == 99.0f;
    }
    bool WarnsOnWrite() override { return huge; }
    // (Not on the huge grid, whose every write warns that it pads nothing.)
    const RescueSideFileKind* Kind() override {
        return streaming || huge ? nullptr : &RescueSideFile::PropertyFile;
    }
    RescueModel& Model() override { return f.model; }
    int Id() override { return 25; }
    const char* Object() override { return "Property array"; }
    void Drop() override {
        array->ReleaseValues();
        f.model.LoadPropertiesAtRelink = 0;
    }
    void Unmodified() override { array->Modified = 0; }
    bool Load() override { return array->LoadValues() == 1; }
    // The reversal saves the values and lets them go.
    bool EditAndSave() override { return array->ReverseValues() == 1 && !array->HasValues(); }
    bool HoldsEdit() override { return array->HasValues() && array->Value[20] == 99.0f; }
    void WriteRecord(FILE* stream) override {
        f.context.FileVersion = 37;
        array->Write(stream);
    }

    atest::ModelFixture f;
    bool streaming;
    bool huge;
    std::string old;
    std::unique_ptr<RescueArrayFloat> array;
};

// A model of version 37 in one form whose side files lie in a directory.
struct ModelOf {
    explicit ModelOf(int16_t binary) : model(context) {
        context.ReadFileVersion = context.FileVersion = 37;
        context.BinaryFlag = binary;
        model.SetBasePath(dir.File("field.bin").c_str());
        model.BinaryFlag = binary;
        model.ReadVersion = model.WriteVersion = 37;
    }
    template <class T> std::unique_ptr<T> Read(const vtest::RecordBytes& record) {
        vtest::File stream = vtest::StreamOf(record.Bytes());
        auto object = std::make_unique<T>(context, stream.get());
        object->Relink(&model);
        return object;
    }
    vtest::TempDir dir;
    RescueIOContext context;
    RescueModel model;
};

float* Floats(std::initializer_list<float> values) {
    auto* out = static_cast<float*>(std::malloc(values.size() * sizeof(float)));
    std::copy(values.begin(), values.end(), out);
    return out;
}

// hugeGrid: on a grid of 2^31 - 1 nodes, more than the arrays may be
// padded to.
struct TripletSubject : Subject {
    explicit TripletSubject(int16_t binary, bool hugeGrid = false) : m(binary) {
        vtest::RecordBytes record(binary, 37);
        record.Comment("; Triplet Array").Float(-999.0f).Int(7).EodFrom37();
        array = m.Read<RescueTripletArray>(record);
        if (hugeGrid) {
            grid = std::make_unique<RescueGrid>(m.context, 0, 0, 0x7fffffff);
            array->Grid = grid.get();
        }
        array->X = Floats({1, 2});
        array->Y = Floats({3, 4});
        array->Z = Floats({5, 6});
        array->XCount = array->YCount = array->ZCount = 2;
        array->Loaded = 1;
    }
    RescueIOContext& Context() override { return m.context; }
    std::string Name() override { return RescueSideFile::Name(m.model.BasePath, 7); }
    std::string OldBytes() override { return "the previous triplet file"; }
    int16_t Write() override { return array->WriteTripletFile(); }
    int& Counter() override { return array->WriteCounter; }
    bool EditsInMemory() override {
        return array->Loaded && array->XCount == 2 && array->Z[1] == 6.0f;
    }
    bool DropAndAskForACopy() override {
        array->Unload();
        m.model.LoadGeometryAtRelink = 1;
        return true;
    }
    void WriteRecord(FILE* stream) override { array->Write(stream); }
    const RescueSideFileKind* Kind() override {
        return grid ? nullptr : &RescueSideFile::TripletFile;
    }
    bool WarnsOnWrite() override { return grid != nullptr; }
    RescueModel& Model() override { return m.model; }
    int Id() override { return 7; }
    const char* Object() override { return "Triplet array"; }
    void Drop() override {
        array->Unload();
        m.model.LoadGeometryAtRelink = 0;
    }
    void Unmodified() override { array->Modified = 0; }
    bool Load() override { return array->Load() == 1; }
    bool EditAndSave() override {
        array->X[0] = 42.0f;
        array->Modified = 1;
        if (Write() != 1) return false;
        Drop();
        return true;
    }
    bool HoldsEdit() override { return array->Loaded && array->X && array->X[0] == 42.0f; }

    ModelOf m;
    std::unique_ptr<RescueGrid> grid;
    std::unique_ptr<RescueTripletArray> array;
};

struct ColorTableSubject : Subject {
    explicit ColorTableSubject(int16_t binary) : m(binary) {
        vtest::RecordBytes record(binary, 37);
        record.Comment("; Color Table").Int(5).Int(0).EodFrom37();
        table = m.Read<RescueColorTable>(record);
        table->firstColors = static_cast<RescueColor**>(std::calloc(1, sizeof(RescueColor*)));
        table->secondColors = static_cast<RescueColor**>(std::calloc(1, sizeof(RescueColor*)));
        table->firstFlags = static_cast<uint16_t*>(std::calloc(1, sizeof(uint16_t)));
        table->secondFlags = static_cast<uint16_t*>(std::calloc(1, sizeof(uint16_t)));
        table->firstValues = Floats({2.5f});
        table->secondValues = Floats({-1.0f});
        table->entryCount = 1;
        table->loaded = 1;
    }
    RescueIOContext& Context() override { return m.context; }
    std::string Name() override { return RescueSideFile::Name(m.model.BasePath, 5); }
    std::string OldBytes() override { return "the previous colour table"; }
    int16_t Write() override { return table->WriteFile(); }
    int& Counter() override { return table->revision; }
    bool EditsInMemory() override {
        return table->IsLoaded() && table->entryCount == 1 && table->firstValues[0] == 2.5f;
    }
    bool DropAndAskForACopy() override {
        table->Release();
        m.model.LoadPropertiesAtRelink = 1;
        return true;
    }
    void WriteRecord(FILE* stream) override { table->Write(stream); }
    const RescueSideFileKind* Kind() override { return &RescueSideFile::ColorTableFile; }
    RescueModel& Model() override { return m.model; }
    int Id() override { return 5; }
    const char* Object() override { return "Color table"; }
    void Drop() override {
        table->Release();
        m.model.LoadPropertiesAtRelink = 0;
    }
    bool Load() override { return table->ReadFile(m.model.BasePath, 0) == 1; }
    bool EditAndSave() override {
        table->firstValues[0] = 7.5f;
        if (Write() != 1) return false;
        Drop();
        return true;
    }
    bool HoldsEdit() override {
        return table->IsLoaded() && table->entryCount == 1 && table->firstValues[0] == 7.5f;
    }

    ModelOf m;
    std::unique_ptr<RescueColorTable> table;
};

struct TSurfSubject : Subject {
    explicit TSurfSubject(int16_t binary) : m(binary != 0, 37) {
        surface = m.NewSurface();
        RescueTriangleVertex* v[3];
        for (int i = 0; i < 3; ++i) {
            v[i] = new RescueTriangleVertex(m.context, static_cast<float>(i), 1, 2);
            surface->AddVertex(v[i]);
        }
        surface->AddFace(new RescueTriangleFace(v[0], v[1], v[2]));
    }
    RescueIOContext& Context() override { return m.context; }
    std::string Name() override { return m.Side(); }
    std::string OldBytes() override { return "the previous TSurf file"; }
    int16_t Write() override { return surface->WriteTSurfFile(); }
    int& Counter() override { return surface->writeCounter; }
    bool EditsInMemory() override {
        return surface->IsLoaded() && surface->VertexCount() == 3 && surface->FaceCount() == 1;
    }
    bool DropAndAskForACopy() override {
        surface->Unload();
        m.model->LoadGeometryAtRelink = 1;
        return true;
    }
    void WriteRecord(FILE* stream) override { surface->Write(stream); }
    const RescueSideFileKind* Kind() override { return &RescueSideFile::TSurfFile; }
    RescueModel& Model() override { return *m.model; }
    int Id() override { return surface->id; }
    const char* Object() override { return "Triangulated surface"; }
    void Drop() override {
        surface->Unload();
        m.model->LoadGeometryAtRelink = 0;
    }
    void Unmodified() override { surface->modified = 0; }
    bool Load() override { return surface->Load() == 1; }
    // A vertex more, saved and let go.
    bool EditAndSave() override {
        surface->AddVertex(new RescueTriangleVertex(m.context, 9, 9, 9));
        surface->modified = 1;
        return surface->SaveIfModifiedAndRelease() == 1 && !surface->IsLoaded();
    }
    bool HoldsEdit() override { return surface->IsLoaded() && surface->VertexCount() == 4; }

    tstest::TSurfModel m;
    std::unique_ptr<RescueTriangulatedSurface> surface;
};

// A geometry whose body is in memory and edited.
struct GeometrySubject : Subject {
    explicit GeometrySubject(int16_t binary) : m(binary) {
        geometry = std::make_unique<RescueGeometry>(
            &m.model, new RescueGrid(m.context, 2, 0, 2, 0, 2, 0, 2), -999.0f);
        geometry->LayerValues[1] = 9;
    }
    RescueIOContext& Context() override { return m.context; }
    std::string Name() override { return RescueSideFile::Name(m.model.BasePath, geometry->id); }
    std::string OldBytes() override { return "the previous geometry file"; }
    int16_t Write() override { return geometry->WriteGeometryFile(); }
    int& Counter() override { return geometry->WriteCounter; }
    bool EditsInMemory() override {
        return geometry->Loaded && geometry->LayerValues && geometry->LayerValues[1] == 9;
    }
    bool DropAndAskForACopy() override {
        geometry->Unload();
        m.model.LoadGeometryAtRelink = 1;
        return true;
    }
    void WriteRecord(FILE* stream) override { geometry->Write(stream); }
    const RescueSideFileKind* Kind() override { return &RescueSideFile::GeometryFile; }
    RescueModel& Model() override { return m.model; }
    int Id() override { return geometry->id; }
    const char* Object() override { return "Geometry"; }
    void Drop() override {
        geometry->Unload();
        m.model.LoadGeometryAtRelink = 0;
    }
    void Unmodified() override { geometry->Modified = 0; }
    bool Load() override { return geometry->Load() == 1; }
    bool EditAndSave() override {
        geometry->LayerValues[1] = 11;
        geometry->Modified = 1;
        if (Write() != 1) return false;
        Drop();
        return true;
    }
    bool HoldsEdit() override {
        return geometry->Loaded && geometry->LayerValues && geometry->LayerValues[1] == 11;
    }

    ModelOf m;
    std::unique_ptr<RescueGeometry> geometry;
};

// A data-container set read from the model's source path: one container
// with a name/value pair, written under the base path.
struct DataContainerSubject : Subject {
    explicit DataContainerSubject(int16_t binary) : m(binary) {
        m.model.SetSourcePath(m.dir.File("source.bin").c_str());
        vtest::RecordBytes groups(binary, 37);
        vtest::RecordBytes file(binary, 37);
        pgtest::FileHead(file, 3);
        file.Int(1);
        pgtest::ContainerRecord(file, 70, 4, {{"unit", "metres"}}, {}, 0, groups);
        file.String("abracadabra jump jump");
        WriteFile(RescueSideFile::Name(m.model.ReadBasePath(), 500), file.Bytes());
        set = std::make_unique<RescueDataContainerSet>(&m.model, 500);
        EXPECT_EQ(set->Count(), 1);
    }
    RescueIOContext& Context() override { return m.context; }
    std::string Name() override { return RescueSideFile::Name(m.model.BasePath, 500); }
    std::string OldBytes() override { return "the previous data-container file"; }
    int16_t Write() override { return set->WriteFile() ? 1 : 0; }
    int& Counter() override { return set->WriteCounter; }
    bool EditsInMemory() override { return set && set->Count() == 1 && !set->ReadFailed; }
    const RescueSideFileKind* Kind() override { return &RescueSideFile::DataContainerFile; }
    RescueModel& Model() override { return m.model; }
    int Id() override { return 500; }
    const char* Object() override { return "Data-container set"; }
    // The owner's record: its "properties" entry.
    void WriteRecord(FILE* stream) override {
        RescueDataContainerSet* held = set.release();
        RescueWriteDataContainerEntry(m.context, stream, &m.model, held, 500);
        set.reset(held);
    }
    void Drop() override {
        set.reset();
        m.model.LoadPropertiesAtRelink = 0;
    }
    bool Load() override {
        set = std::make_unique<RescueDataContainerSet>(&m.model, 500);
        return !set->ReadFailed && set->Count() > 0;
    }
    // The container goes.
    bool EditAndSave() override {
        set->Containers.DeleteAll();
        if (!set->WriteFile()) return false;
        Drop();
        return true;
    }
    bool HoldsEdit() override {
        set = std::make_unique<RescueDataContainerSet>(&m.model, 500);
        return !set->ReadFailed && set->Count() == 0;
    }

    ModelOf m;
    std::unique_ptr<RescueDataContainerSet> set;
};

// The wireframe file of a geometry: a file of its own, with no counter.
struct GeometryWireframeSubject : Subject {
    explicit GeometryWireframeSubject(int16_t binary) : m(binary) {
        geometry = std::make_unique<RescueGeometry>(
            &m.model, new RescueGrid(m.context, 2, 0, 2, 0, 2, 0, 2), -999.0f);
    }
    RescueIOContext& Context() override { return m.context; }
    std::string Name() override {
        return RescueSideFile::Name(m.model.BasePath, geometry->id) + ".wireframe";
    }
    std::string OldBytes() override { return "the previous geometry wireframe file"; }
    int16_t Write() override { return geometry->WriteGeometryWireframeFile(); }
    int& Counter() override { return noCounter; }
    bool EditsInMemory() override { return geometry->Loaded == 1; }
    RescueModel& Model() override { return m.model; }
    int Id() override { return geometry->id; }

    ModelOf m;
    std::unique_ptr<RescueGeometry> geometry;
    int noCounter = 0;
};

struct Writer {
    const char* what;
    std::function<std::unique_ptr<Subject>(int16_t binary)> make;
};

const std::vector<Writer> kWriters = {
    {"property values", [](int16_t b) { return std::make_unique<PropertySubject>(b, false); }},
    {"property fragments", [](int16_t b) { return std::make_unique<PropertySubject>(b, true); }},
    {"property values on a huge grid",
     [](int16_t b) { return std::make_unique<PropertySubject>(b, false, true); }},
    {"triplet", [](int16_t b) { return std::make_unique<TripletSubject>(b, false); }},
    {"triplet on a huge grid", [](int16_t b) { return std::make_unique<TripletSubject>(b, true); }},
    {"colour table", [](int16_t b) { return std::make_unique<ColorTableSubject>(b); }},
    {"TSurf", [](int16_t b) { return std::make_unique<TSurfSubject>(b); }},
    {"geometry", [](int16_t b) { return std::make_unique<GeometrySubject>(b); }},
    {"data container", [](int16_t b) { return std::make_unique<DataContainerSubject>(b); }},
    {"geometry wireframe", [](int16_t b) { return std::make_unique<GeometryWireframeSubject>(b); }},
};

struct Variant {
    bool oldFile;
    bool backup; // a ".bak" is there before the write
    int16_t backups;
};

const std::string kOldest = "the oldest version";

// The files under the name as a write leaves them, and the new files that
// stand beside it.
struct Files {
    std::string file, backup;
    bool hasFile, hasBackup;
    std::vector<std::string> temporaries;
    static Files Of(const std::string& name) {
        return {ReadFile(name), ReadFile(name + ".bak"), FileExists(name),
                FileExists(name + ".bak"), vtest::TemporaryFilesBeside(name)};
    }
};

std::string Directory(const std::string& name) {
    return name.substr(0, name.rfind('/') + 1);
}

void ClearErrors(Subject& s) {
    delete s.Context().ErrorText;
    s.Context().ErrorText = nullptr;
}

void Lay(Subject& s, const Variant& v, int counter) {
    const std::string name = s.Name();
    for (const char* suffix : {"", ".bak"}) std::remove((name + suffix).c_str());
    for (const std::string& temporary : vtest::TemporaryFilesBeside(name))
        std::remove((Directory(name) + temporary).c_str());
    if (v.oldFile) WriteFile(name, s.OldBytes());
    if (v.backup) WriteFile(name + ".bak", kOldest);
    s.Context().MakeBackups = v.backups;
    s.Counter() = counter;
    ClearErrors(s);
}

// The write, undisturbed, from the files a variant lays: what it leaves.
Files Undisturbed(Subject& s, const Variant& v, int counter) {
    Lay(s, v, counter);
    EXPECT_EQ(s.Write(), 1) << s.Context().GetErrorText();
    const Files good = Files::Of(s.Name());
    Lay(s, v, counter);
    return good;
}

// A retry with every call working, on the files a failed write left, writes
// what the undisturbed write writes; so does the write after it, again.
void ExpectRetriesWrite(Subject& s, const Files& good, const std::vector<std::string>& left) {
    const std::string name = s.Name();
    ClearErrors(s);
    ASSERT_EQ(s.Write(), 1) << s.Context().GetErrorText();
    if (!s.WarnsOnWrite()) {
        EXPECT_STREQ(s.Context().GetErrorText(), "");
    }
    EXPECT_EQ(ReadFile(name), good.file);
    EXPECT_EQ(FileExists(name + ".bak"), good.hasBackup);
    EXPECT_EQ(ReadFile(name + ".bak"), good.backup);
    EXPECT_EQ(vtest::TemporaryFilesBeside(name), left);
    // The backup rule makes the first file the backup when there was none.
    const std::string backup =
        good.hasBackup || s.Context().MakeBackups != 1 ? good.backup : good.file;
    ClearErrors(s);
    ASSERT_EQ(s.Write(), 1) << s.Context().GetErrorText();
    if (!s.WarnsOnWrite()) {
        EXPECT_STREQ(s.Context().GetErrorText(), "");
    }
    EXPECT_EQ(ReadFile(name + ".bak"), backup);
    EXPECT_EQ(vtest::TemporaryFilesBeside(name), left);
    EXPECT_TRUE(s.EditsInMemory());
}

TEST(RescueSideFileWriters, NoFailingCallLosesTheOldFileOrTheData) {
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            auto subject = writer.make(binary);
            Subject& s = *subject;
            const std::string name = s.Name();
            const int counter = s.Counter();
            for (bool oldFile : {true, false}) {
                for (bool backup : {false, true}) {
                    for (int16_t backups : {int16_t(1), int16_t(0)}) {
                        const Variant v{oldFile, backup, backups};
                        SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text") +
                                     (oldFile ? ", old file" : ", first write") +
                                     (backup ? ", backup there" : ", no backup") +
                                     (backups ? ", backups on" : ", backups off"));
                        // The undisturbed write: its calls and what it leaves.
                        Lay(s, v, counter);
                        if (!oldFile && s.NeedsOldFile()) {
                            // Nothing holds the data outside the edits.
                            const Files before = Files::Of(name);
                            EXPECT_EQ(s.Write(), 0);
                            EXPECT_STRNE(s.Context().GetErrorText(), "");
                            const Files after = Files::Of(name);
                            EXPECT_FALSE(after.hasFile);
                            EXPECT_EQ(after.backup, before.backup);
                            EXPECT_TRUE(after.temporaries.empty());
                            EXPECT_EQ(s.Counter(), counter);
                            EXPECT_TRUE(s.EditsInMemory());
                            continue;
                        }
                        Files good{};
                        int calls;
                        {
                            vtest::FileCallsGuard guard(FailingCalls());
                            Injection::Arm(-1);
                            ASSERT_EQ(s.Write(), 1) << s.Context().GetErrorText();
                            calls = Injection::calls;
                            good = Files::Of(name);
                        }
                        EXPECT_TRUE(good.temporaries.empty());
                        EXPECT_EQ(good.hasBackup, backup || (backups == 1 && oldFile));
                        if (backup) {
                            EXPECT_EQ(good.backup, kOldest);
                        }
                        if (!backup && backups == 1 && oldFile) {
                            EXPECT_EQ(good.backup, s.OldBytes());
                        }
                        ASSERT_GT(calls, 3);
                        Lay(s, v, counter);
                        const Files before = Files::Of(name);
                        for (int at = 0; at < calls; ++at) {
                            SCOPED_TRACE("call " + std::to_string(at));
                            Lay(s, v, counter);
                            int16_t written;
                            {
                                vtest::FileCallsGuard guard(FailingCalls());
                                Injection::Arm(at);
                                written = s.Write();
                            }
                            const Files after = Files::Of(name);
                            EXPECT_TRUE(s.EditsInMemory());
                            EXPECT_TRUE(after.temporaries.empty());
                            if (written) {
                                // A call the write could do without (a name
                                // looked at twice): the write is whole.
                                EXPECT_EQ(after.file, good.file);
                                EXPECT_EQ(after.hasBackup, good.hasBackup);
                                EXPECT_EQ(after.backup, good.backup);
                                Lay(s, v, counter);
                            } else {
                                // Every failure is reported, a file that
                                // cannot be created with its name.
                                EXPECT_STRNE(s.Context().GetErrorText(), "");
                                if (Injection::failedCreate) {
                                    EXPECT_NE(std::string(s.Context().GetErrorText())
                                                  .find("Unable to create Rescue "),
                                              std::string::npos)
                                        << s.Context().GetErrorText();
                                }
                                EXPECT_EQ(after.hasFile, before.hasFile);
                                EXPECT_EQ(after.file, before.file);
                                EXPECT_EQ(after.hasBackup, before.hasBackup);
                                EXPECT_EQ(after.backup, before.backup);
                                EXPECT_EQ(s.Counter(), counter);
                            }
                            // A retry on what the failure left writes what
                            // the undisturbed write wrote.
                            ExpectRetriesWrite(s, good, {});
                        }
                    }
                }
            }
        }
    }
}

// A record writer that copies a file it could not write again lets the copy
// go: the file it was read from still holds it, and says so.
TEST(RescueSideFileWriters, ACopyThatCannotBeWrittenLosesNothing) {
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text"));
            auto subject = writer.make(binary);
            Subject& s = *subject;
            ASSERT_EQ(s.Write(), 1);
            const std::string written = ReadFile(s.Name());
            if (!s.DropAndAskForACopy()) continue;
            vtest::File record = vtest::EmptyStream();
            {
                vtest::FullDevice full;
                s.WriteRecord(record.get());
            }
            EXPECT_FALSE(s.EditsInMemory());
            EXPECT_NE(std::string(s.Context().GetErrorText()), "");
            EXPECT_EQ(ReadFile(s.Name()), written);
            ASSERT_TRUE(s.Load()) << s.Context().GetErrorText();
            EXPECT_TRUE(s.EditsInMemory());
        }
    }
}

// Faults together, each the class of a way a write went wrong: what the
// failed write leaves, its message, and a retry on what it left.
struct Fault {
    const char* what;
    Injection::Rule rule;
    int16_t backups;
    // The message the failed write ends with, given the name and the new
    // file (the directory's path and the new file's name).
    std::function<std::string(const std::string& name, const std::string& temporary)> message;
    // The backup's put-back failed too: the old file is the backup, the new
    // one stays beside it, and nothing is under the name.
    bool keepsBoth = false;
    // The new file could not be removed: it stays, and the message names it.
    bool keepsTemporary = false;
};

bool FromEndingWith(const std::string& from, const char* end) {
    return EndsWith(from, end);
}

const std::vector<Fault> kFaults = {
    {"the create fails, then every rename",
     [](Call c, const std::string&, const std::string&) {
         return c == Call::Create || c == Call::Rename;
     },
     1, [](const std::string& name, const std::string&) { return ":" + name; }},
    {"the create fails, then every rename, backups off",
     [](Call c, const std::string&, const std::string&) {
         return c == Call::Create || c == Call::Rename;
     },
     0, [](const std::string& name, const std::string&) { return ":" + name; }},
    {"the backup's rename fails",
     [](Call c, const std::string&, const std::string& to) {
         return c == Call::Rename && EndsWith(to, ".bak");
     },
     1, [](const std::string& name, const std::string&) { return " as " + name + ".bak"; }},
    {"the backup's rename fails, then the flush and every rename",
     [](Call c, const std::string&, const std::string&) {
         return c == Call::Flush || c == Call::Rename;
     },
     1, [](const std::string&, const std::string&) { return std::string("Error writing "); }},
    {"the new file's rename fails; the backup goes back",
     [](Call c, const std::string& from, const std::string&) {
         return c == Call::Rename && FromEndingWith(from, ".tmp");
     },
     1,
     [](const std::string& name, const std::string& temporary) {
         return " " + temporary + " under " + name;
     }},
    {"the new file's rename fails, backups off",
     [](Call c, const std::string& from, const std::string&) {
         return c == Call::Rename && FromEndingWith(from, ".tmp");
     },
     0,
     [](const std::string& name, const std::string& temporary) {
         return " " + temporary + " under " + name;
     }},
    {"the new file's rename and the backup's put-back fail",
     [](Call c, const std::string& from, const std::string&) {
         return c == Call::Rename && (FromEndingWith(from, ".tmp") || FromEndingWith(from, ".bak"));
     },
     1,
     [](const std::string& name, const std::string& temporary) {
         return " back under " + name + "; it is now " + name + ".bak, and the new file is " +
                temporary;
     },
     true},
    {"the flush fails and the new file cannot be removed",
     [](Call c, const std::string&, const std::string&) {
         return c == Call::Flush || c == Call::Remove;
     },
     1, [](const std::string&, const std::string& temporary) { return " " + temporary; }, false,
     true},
    {"the permission bits cannot be set",
     [](Call c, const std::string&, const std::string&) { return c == Call::Chmod; }, 1,
     [](const std::string& name, const std::string&) { return " the permissions of " + name; }},
    {"the backup's name cannot be looked at",
     [](Call c, const std::string& from, const std::string&) {
         return c == Call::Status && EndsWith(from, ".bak");
     },
     1, [](const std::string& name, const std::string&) { return " as " + name + ".bak"; }},
};

TEST(RescueSideFileWriters, FaultsTogetherLoseNothingAndARetryWritesTheFile) {
    for (const Writer& writer : kWriters) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(writer.what) + ": " + fault.what);
            auto subject = writer.make(1);
            Subject& s = *subject;
            const std::string name = s.Name();
            const Variant v{true, false, fault.backups};
            const Files good = Undisturbed(s, v, 3);
            // The new file's name, as the failing calls see it.
            std::string created;
            {
                vtest::FileCallsGuard guard(FailingCalls());
                Injection::Arm(-1, [&](Call c, const std::string& from, const std::string& to) {
                    if (c == Call::Create) created = from;
                    return fault.rule(c, from, to);
                });
                EXPECT_EQ(s.Write(), 0);
            }
            ASSERT_FALSE(created.empty());
            EXPECT_EQ(created.rfind(name + ".", 0), 0u) << created;
            EXPECT_TRUE(EndsWith(created, ".tmp")) << created;
            const std::string text = s.Context().GetErrorText();
            const std::string last = text.substr(text.rfind('\n') + 1);
            EXPECT_NE(last.find(fault.message(name, created)), std::string::npos) << text;
            EXPECT_TRUE(s.EditsInMemory());
            EXPECT_EQ(s.Counter(), 3);
            const Files after = Files::Of(name);
            std::vector<std::string> left;
            if (fault.keepsBoth) {
                // Neither file is lost, and the message says where each is.
                EXPECT_FALSE(after.hasFile);
                EXPECT_EQ(after.backup, s.OldBytes());
                ASSERT_EQ(after.temporaries.size(), 1u);
                EXPECT_EQ(Directory(name) + after.temporaries[0], created);
                EXPECT_EQ(ReadFile(created), good.file);
                EXPECT_NE(text.find("Unable to put the previous Rescue "), std::string::npos)
                    << text;
                left = after.temporaries;
                if (s.NeedsOldFile()) {
                    // The edits are only a part of the data, and nothing is
                    // under the name to take the rest from: a retry is
                    // refused, and leaves both files as they are.
                    ClearErrors(s);
                    EXPECT_EQ(s.Write(), 0);
                    EXPECT_STRNE(s.Context().GetErrorText(), "");
                    EXPECT_FALSE(FileExists(name));
                    EXPECT_EQ(ReadFile(name + ".bak"), s.OldBytes());
                    EXPECT_EQ(ReadFile(created), good.file);
                    EXPECT_EQ(vtest::TemporaryFilesBeside(name), left);
                    EXPECT_TRUE(s.EditsInMemory());
                    continue;
                }
            } else {
                EXPECT_EQ(after.file, s.OldBytes());
                EXPECT_FALSE(after.hasBackup);
                if (fault.keepsTemporary) {
                    ASSERT_EQ(after.temporaries.size(), 1u);
                    EXPECT_EQ(Directory(name) + after.temporaries[0], created);
                    EXPECT_EQ(last.rfind("Unable to remove the incomplete Rescue ", 0), 0u) << text;
                    left = after.temporaries;
                } else {
                    EXPECT_TRUE(after.temporaries.empty());
                }
            }
            ExpectRetriesWrite(s, good, left);
        }
    }
}

// Another program's ".tmp" beside the name (the name this library once
// kept its old file under) is never replaced or removed, and no write of
// the name waits for it.
TEST(RescueSideFileWriters, AnotherProgramsTemporaryFileIsNeverTouched) {
    for (const Writer& writer : kWriters) {
        for (bool oldFile : {true, false}) {
            for (int16_t backups : {int16_t(0), int16_t(1)}) {
                SCOPED_TRACE(std::string(writer.what) + (oldFile ? ", old file" : ", first write") +
                             (backups ? ", backups on" : ", backups off"));
                auto subject = writer.make(1);
                Subject& s = *subject;
                if (!oldFile && s.NeedsOldFile()) continue;
                const Variant v{oldFile, false, backups};
                const Files good = Undisturbed(s, v, 0);
                const std::string foreign = s.Name() + ".tmp";
                WriteFile(foreign, "the only copy");
                ExpectRetriesWrite(s, good, {foreign.substr(foreign.rfind('/') + 1)});
                EXPECT_EQ(ReadFile(foreign), "the only copy");
            }
        }
    }
}

// --- a model written to another place ------------------------------------------------

// The object's file, written under its model's base path; then the model
// is to be written elsewhere: the old base path becomes the source.
struct Moved {
    explicit Moved(Subject& subject) : s(subject) {
        EXPECT_EQ(s.Write(), 1) << s.Context().GetErrorText();
        source = s.Model().BasePath;
        sourceFile = RescueSideFile::Name(source.c_str(), s.Id());
        sourceBytes = ReadFile(sourceFile);
        target = elsewhere.File("moved.bin");
        targetFile = RescueSideFile::Name(target.c_str(), s.Id());
        s.Model().SetSourcePath(source.c_str());
        s.Model().SetBasePath(target.c_str());
    }
    void WriteRecord() {
        vtest::File record = vtest::EmptyStream();
        s.WriteRecord(record.get());
    }
    std::string Errors() { return s.Context().GetErrorText(); }
    // The message of a copy that could not be made.
    std::string CopyFailed() {
        return std::string(s.Object()) + " " + std::to_string(s.Id()) + ": unable to copy " +
               s.Kind()->Magic + " " + sourceFile + " to " + targetFile;
    }

    Subject& s;
    vtest::TempDir elsewhere;
    std::string source, sourceFile, sourceBytes, target, targetFile;
};

TEST(RescueSideFileWriters, ARecordWrittenToAnotherPlaceTakesItsFileAlong) {
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            for (bool loaded : {false, true}) {
                SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text") +
                             (loaded ? ", loaded" : ", deferred"));
                auto subject = writer.make(binary);
                Subject& s = *subject;
                if (!s.Kind()) continue;
                Moved moved(s);
                if (loaded) {
                    s.Unmodified();
                } else {
                    s.Drop();
                }
                moved.WriteRecord();
                EXPECT_EQ(moved.Errors(), "");
                EXPECT_EQ(ReadFile(moved.sourceFile), moved.sourceBytes);
                ASSERT_TRUE(FileExists(moved.targetFile));
                EXPECT_EQ(s.Context().IsFileIncomplete(moved.targetFile.c_str()), 0);
                // The new place alone holds the data.
                s.Model().SetSourcePath(nullptr);
                std::remove(moved.sourceFile.c_str());
                s.Drop();
                ASSERT_TRUE(s.Load()) << moved.Errors();
                EXPECT_TRUE(s.EditsInMemory());
                EXPECT_EQ(moved.Errors(), "");
            }
        }
    }
}

// An array edited through a fragment, copied to the new place: the fragment
// its caller holds lives on and edits the next write as well.
TEST(RescueSideFileWriters, AFragmentOfAnArrayWrittenToAnotherPlaceLivesOn) {
    for (int16_t binary : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        PropertySubject s(binary, true);
        auto* box = static_cast<RescueArrayFragmentFloat*>(s.array->GetFragment(0));
        ASSERT_NE(box, nullptr);
        Moved moved(s);
        moved.WriteRecord();
        EXPECT_EQ(moved.Errors(), "");
        ASSERT_EQ(s.array->FragmentCount(), 1);
        EXPECT_EQ(s.array->GetFragment(0), box);
        EXPECT_EQ(box->values[0], 99.0f);
        box->values[0] = 77.0f;
        s.array->Modified = 1;
        moved.WriteRecord();
        EXPECT_EQ(moved.Errors(), "");
        // The new place alone holds the edit.
        s.Model().SetSourcePath(nullptr);
        std::remove(moved.sourceFile.c_str());
        ASSERT_TRUE(s.array->LoadValues()) << moved.Errors();
        const float* values = s.array->Value;
        EXPECT_EQ(std::count(values, values + 24, 77.0f), 1);
        EXPECT_EQ(std::count(values, values + 24, 99.0f), 0);
    }
}

// The source file is missing or is not of its kind: the copy fails, says
// why, and leaves nothing under the new name.
TEST(RescueSideFileWriters, ACopyThatCannotReadItsSourceSaysSo) {
    for (const Writer& writer : kWriters) {
        for (bool missing : {true, false}) {
            SCOPED_TRACE(std::string(writer.what) + (missing ? ", missing" : ", wrong header"));
            auto subject = writer.make(1);
            Subject& s = *subject;
            if (!s.Kind()) continue;
            Moved moved(s);
            s.Drop();
            if (missing) {
                std::remove(moved.sourceFile.c_str());
            } else {
                WriteFile(moved.sourceFile, "Rescue Nothing File Version 1\n");
            }
            delete s.Context().ErrorText;
            s.Context().ErrorText = nullptr;
            moved.WriteRecord();
            const std::string errors = moved.Errors();
            EXPECT_FALSE(FileExists(moved.targetFile));
            // The reader's message names the source file; the copy's follows.
            const std::string copy = moved.CopyFailed();
            ASSERT_GT(errors.size(), copy.size()) << errors;
            EXPECT_EQ(errors.substr(errors.size() - copy.size()), copy) << errors;
            const std::string read = errors.substr(0, errors.find('\n'));
            const char* message = missing ? s.Kind()->OpenError : s.Kind()->HeaderError;
            const std::string expected = message ? message : "(no message)";
            if (std::string(s.Kind()->Magic) == "Rescue Data Container File" && !missing) {
                // Its reader does not test the header: the body fails.
                EXPECT_EQ(read, kRescueDataContainerReadError + moved.sourceFile);
            } else {
                EXPECT_EQ(read, expected + moved.sourceFile);
            }
        }
    }
}

// The new file cannot be created: the create and the copy are reported.
// Data that was in memory stays there; a copy read only for the write is
// let go, and the source still holds it.
TEST(RescueSideFileWriters, ACopyWhoseFileCannotBeCreatedSaysSo) {
    for (const Writer& writer : kWriters) {
        for (bool loaded : {false, true}) {
            SCOPED_TRACE(std::string(writer.what) + (loaded ? ", loaded" : ", deferred"));
            auto subject = writer.make(0);
            Subject& s = *subject;
            if (!s.Kind()) continue;
            Moved moved(s);
            if (loaded) {
                s.Unmodified();
            } else {
                s.Drop();
            }
            RescueFileCalls calls = RescueStandardFileCalls();
            calls.Create = [](const char*, const char*) -> FILE* {
                errno = EACCES;
                return nullptr;
            };
            {
                vtest::FileCallsGuard guard(calls);
                moved.WriteRecord();
            }
            EXPECT_FALSE(FileExists(moved.targetFile));
            EXPECT_EQ(moved.Errors(), std::string("Unable to create ") + s.Kind()->Magic + ":" +
                                          moved.targetFile + "\n" + moved.CopyFailed());
            EXPECT_EQ(s.EditsInMemory(), loaded);
            EXPECT_EQ(ReadFile(moved.sourceFile), moved.sourceBytes);
            if (!loaded) {
                s.Model().SetBasePath(moved.source.c_str());
                ASSERT_TRUE(s.Load()) << moved.Errors();
                EXPECT_TRUE(s.EditsInMemory());
            }
        }
    }
}

// A file that a record names and that is gone is named when the data is
// loaded; an object made in memory and never written has no file to miss.
TEST(RescueSideFileWriters, AMissingFileIsNamedWhenItsDataIsLoaded) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.what);
        auto subject = writer.make(1);
        Subject& s = *subject;
        if (!s.Kind()) continue;
        ASSERT_EQ(s.Write(), 1);
        const std::string name = RescueSideFile::Name(s.Model().BasePath, s.Id());
        s.Model().SetSourcePath(nullptr);
        std::remove(name.c_str());
        s.Drop();
        delete s.Context().ErrorText;
        s.Context().ErrorText = nullptr;
        EXPECT_FALSE(s.Load());
        ASSERT_NE(s.Kind()->OpenError, nullptr);
        EXPECT_EQ(std::string(s.Context().GetErrorText()), s.Kind()->OpenError + name);
    }
    ModelOf m(1);
    RescueGeometry made(&m.model, new RescueGrid(m.context, 2, 0, 2, 0, 2, 0, 2), -999.0f);
    made.Unload();
    EXPECT_EQ(made.Load(), 0);
    EXPECT_STREQ(m.context.GetErrorText(), "");
    // Its record, written now, names a file that was never written: said,
    // in place and at another place alike, and no copy is tried.
    char message[200];
    std::snprintf(message, sizeof message, kRescueBodyNeverWritten, made.id);
    for (bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "elsewhere" : "in place");
        if (elsewhere) {
            const std::string source = m.model.BasePath;
            m.model.SetSourcePath(source.c_str());
            m.model.SetBasePath(m.dir.File("moved.bin").c_str());
        }
        delete m.context.ErrorText;
        m.context.ErrorText = nullptr;
        vtest::File record = vtest::EmptyStream();
        made.Write(record.get());
        EXPECT_STREQ(m.context.GetErrorText(), message);
    }
}

// An edit saves its data at the new place and lets it go, before the first
// record write there or after it; the record write that follows copies
// nothing from the source over the newer file.
TEST(RescueSideFileWriters, AFileSavedAtTheNewPlaceIsNeverCopiedOver) {
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            for (bool savedBefore : {false, true}) {
                SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text") +
                             (savedBefore ? ", after a first record write" : ", first"));
                auto subject = writer.make(binary);
                Subject& s = *subject;
                if (!s.Kind()) continue;
                Moved moved(s);
                if (savedBefore) {
                    // The first record write copies the file; the data is
                    // then read from the new place.
                    s.Drop();
                    moved.WriteRecord();
                    ASSERT_EQ(moved.Errors(), "");
                    ASSERT_TRUE(s.Load()) << moved.Errors();
                }
                ASSERT_TRUE(s.EditAndSave()) << moved.Errors();
                const std::string saved = ReadFile(moved.targetFile);
                moved.WriteRecord();
                EXPECT_EQ(moved.Errors(), "");
                EXPECT_EQ(ReadFile(moved.targetFile), saved);
                EXPECT_EQ(ReadFile(moved.sourceFile), moved.sourceBytes);
                s.Load();
                EXPECT_TRUE(s.HoldsEdit()) << moved.Errors();
            }
        }
    }
}

// The model moves on to a third place after an edit saved at the second,
// or comes back to the second after an edit saved at the third: the record
// write there takes the newest file of the session, never the source's nor
// an older one of its own.
TEST(RescueSideFileWriters, AMoveAfterAnEditTakesTheNewestFile) {
    enum class Move { OnToAThirdPlace, BackToTheSecondPlace, BackToTheSource };
    const std::pair<Move, const char*> moves[] = {
        {Move::OnToAThirdPlace, "on to a third place"},
        {Move::BackToTheSecondPlace, "back to the second place"},
        {Move::BackToTheSource, "back to the source"},
    };
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            for (const auto& [move, what] : moves) {
                SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text") + ", " +
                             what);
                auto subject = writer.make(binary);
                Subject& s = *subject;
                if (!s.Kind()) continue;
                Moved moved(s);
                vtest::TempDir third;
                const std::string next = third.File("again.bin");
                switch (move) {
                case Move::BackToTheSecondPlace:
                    // The second place takes a copy of the source, the third
                    // a copy of that, and the edit is saved at the third.
                    s.Drop();
                    moved.WriteRecord();
                    s.Model().SetBasePath(next.c_str());
                    moved.WriteRecord();
                    ASSERT_EQ(moved.Errors(), "");
                    ASSERT_TRUE(s.Load()) << moved.Errors();
                    ASSERT_TRUE(s.EditAndSave()) << moved.Errors();
                    s.Model().SetBasePath(moved.target.c_str());
                    break;
                case Move::OnToAThirdPlace:
                    ASSERT_TRUE(s.EditAndSave()) << moved.Errors();
                    s.Model().SetBasePath(next.c_str());
                    break;
                case Move::BackToTheSource:
                    // The edit is saved at the new place, and the model is
                    // then written where it was read from.
                    ASSERT_TRUE(s.EditAndSave()) << moved.Errors();
                    s.Model().SetBasePath(moved.source.c_str());
                    break;
                }
                moved.WriteRecord();
                EXPECT_EQ(moved.Errors(), "");
                if (move != Move::BackToTheSource) {
                    EXPECT_EQ(ReadFile(moved.sourceFile), moved.sourceBytes);
                } else {
                    EXPECT_NE(ReadFile(moved.sourceFile), moved.sourceBytes);
                }
                s.Load();
                EXPECT_TRUE(s.HoldsEdit()) << moved.Errors();
            }
        }
    }
}

// A file this session wrote at the new place and something else removed
// since stands for nothing: the next record write copies the source again.
TEST(RescueSideFileWriters, AFileRemovedSinceItsWriteIsCopiedAgain) {
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text"));
            auto subject = writer.make(binary);
            Subject& s = *subject;
            if (!s.Kind()) continue;
            Moved moved(s);
            s.Drop();
            moved.WriteRecord();
            ASSERT_TRUE(FileExists(moved.targetFile));
            ASSERT_EQ(std::remove(moved.targetFile.c_str()), 0);
            moved.WriteRecord();
            EXPECT_EQ(moved.Errors(), "");
            ASSERT_TRUE(FileExists(moved.targetFile));
            ASSERT_TRUE(s.Load()) << moved.Errors();
            EXPECT_TRUE(s.EditsInMemory());
        }
    }
}

// A source file cut anywhere in its body is no copy: the reader's message
// and the copy's follow, and the file at the new place stays as it was.
TEST(RescueSideFileWriters, ACutSourceFailsItsCopy) {
    const std::string there = "the file at the new place";
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text"));
            auto subject = writer.make(binary);
            Subject& s = *subject;
            if (!s.Kind()) continue;
            Moved moved(s);
            s.Drop();
            const size_t end =
                vtest::RecordBytes(binary, 37).String(kRescueEndRecord).Bytes().size();
            ASSERT_GT(moved.sourceBytes.size(), end);
            const size_t bodyEnd = moved.sourceBytes.size() - end;
            for (size_t cut = 0; cut < bodyEnd; ++cut) {
                SCOPED_TRACE("cut at " + std::to_string(cut));
                WriteFile(moved.sourceFile, moved.sourceBytes.substr(0, cut));
                WriteFile(moved.targetFile, there);
                delete s.Context().ErrorText;
                s.Context().ErrorText = nullptr;
                moved.WriteRecord();
                const std::string errors = moved.Errors();
                const std::string copy = moved.CopyFailed();
                ASSERT_GT(errors.size(), copy.size()) << errors;
                EXPECT_EQ(errors.substr(errors.size() - copy.size()), copy) << errors;
                EXPECT_EQ(ReadFile(moved.targetFile), there);
                EXPECT_FALSE(s.EditsInMemory());
            }
        }
    }
}

// Deferred arrays copied to a place that takes no files: each copy fails
// and says so, and none of them is left in memory (the source holds them).
TEST(RescueSideFileWriters, AFailedWriteElsewhereLeavesNoCopyInMemory) {
    atest::ModelFixture f(1);
    std::vector<std::unique_ptr<RescueArrayFloat>> arrays;
    for (int id = 30; id < 35; ++id) {
        atest::PutFile(f.FileName(id), 1, 3, atest::Iota(24));
        arrays.push_back(atest::NewArray<float>(f, id, -1.0f));
    }
    const std::string source = f.model.BasePath;
    f.model.SetSourcePath(source.c_str());
    f.model.SetBasePath(f.dir.File("moved.bin").c_str());
    f.context.FileVersion = 37;
    RescueFileCalls calls = RescueStandardFileCalls();
    calls.Create = [](const char*, const char*) -> FILE* {
        errno = EACCES;
        return nullptr;
    };
    vtest::File record = vtest::EmptyStream();
    {
        vtest::FileCallsGuard guard(calls);
        for (auto& array : arrays) array->Write(record.get());
    }
    const std::string errors = f.context.GetErrorText();
    for (auto& array : arrays) {
        SCOPED_TRACE(array->id);
        EXPECT_FALSE(array->HasValues());
        EXPECT_NE(errors.find("Property array " + std::to_string(array->id) + ": unable to copy"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(ReadFile(RescueSideFile::Name(source.c_str(), array->id)),
                  atest::ExpectedFile(1, 3, atest::Iota(24)));
    }
}

// A side file written at an older version than the model was read at is
// read back, in the same session, in the layout it was written in.
TEST(RescueSideFileWriters, AFileWrittenAtAnotherVersionReadsBackAsWritten) {
    for (const Writer& writer : kWriters) {
        for (int16_t binary : {int16_t(1), int16_t(0)}) {
            for (int version : {36, 32, 22}) {
                SCOPED_TRACE(std::string(writer.what) + (binary ? ", binary" : ", text") + " at " +
                             std::to_string(version));
                auto subject = writer.make(binary);
                Subject& s = *subject;
                if (!s.Kind()) continue;
                ASSERT_EQ(s.Model().ReadVersion, 37);
                s.Context().FileVersion = version;
                s.Model().WriteVersion = version;
                ASSERT_EQ(s.Write(), 1) << s.Context().GetErrorText();
                s.Context().FileVersion = 37;
                s.Drop();
                ASSERT_TRUE(s.Load()) << s.Context().GetErrorText();
                EXPECT_TRUE(s.EditsInMemory());
                EXPECT_STREQ(s.Context().GetErrorText(), "");
                EXPECT_EQ(s.Context().ReadFileVersion, 37);
            }
        }
    }
}

// A geometry of another grid type in memory, written at 32 (where every body
// is a corner-point body) and loaded again in the same session.
TEST(RescueSideFileWriters, AGeometryWrittenAt32LoadsAsWritten) {
    for (int16_t binary : {int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        GeometrySubject s(binary);
        s.geometry->LGRGridType = 1;
        s.Context().FileVersion = 32;
        ASSERT_EQ(s.Write(), 1) << s.Context().GetErrorText();
        s.Drop();
        ASSERT_TRUE(s.Load()) << s.Context().GetErrorText();
        ASSERT_NE(s.geometry->Pillars, nullptr);
        EXPECT_EQ(s.geometry->LayerValues[1], 9);
        EXPECT_STREQ(s.Context().GetErrorText(), "");
    }
}

// The edits of an array that save its values at the new place and let them
// go, each followed by the record write.
TEST(RescueSideFileWriters, AnArraySavedAtTheNewPlaceKeepsItsEdit) {
    struct Edit {
        const char* what;
        std::function<int16_t(RescueArrayFloat&)> edit;
        int position; // where the 99 of the values is after the edit
    };
    const Edit edits[] = {
        {"flip in I", [](RescueArrayFloat& a) { return a.FlipValues3D(1, 4, 0, 3, 0, 2); }, 0},
        {"flip in J and K", [](RescueArrayFloat& a) { return a.FlipValues3D(0, 4, 1, 3, 1, 2); },
         23},
        {"2D flip in J", [](RescueArrayFloat& a) { return a.FlipValues2D(0, 4, 1, 3); }, 11},
        {"a value set and saved",
         [](RescueArrayFloat& a) {
             a.Value[3] = 0.0f;
             a.Value[7] = 99.0f;
             a.Modified = 1;
             return a.SaveIfModifiedAndRelease();
         },
         7},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        PropertySubject s(1, false);
        Moved moved(s);
        ASSERT_EQ(e.edit(*s.array), 1) << moved.Errors();
        ASSERT_FALSE(s.array->HasValues());
        moved.WriteRecord();
        EXPECT_EQ(moved.Errors(), "");
        ASSERT_TRUE(s.Load()) << moved.Errors();
        EXPECT_EQ(s.array->Value[e.position], 99.0f);
        EXPECT_EQ(std::count(s.array->Value, s.array->Value + 24, 99.0f), 1);
    }
}

// A property file written at version 5 (binary floats as doubles): a
// fragment reads it, and the rewrite at 37 streams through it, in that
// layout.
TEST(RescueSideFileWriters, AnArrayStreamsAFileWrittenAtAnotherVersionInItsLayout) {
    PropertySubject s(1, false);
    s.Context().FileVersion = 5;
    ASSERT_EQ(s.Write(), 1) << s.Context().GetErrorText();
    s.array->ReleaseValues();
    auto* box = static_cast<RescueArrayFragmentFloat*>(s.array->NewFragment3D(1, 2, 1, 1, 1, 1));
    EXPECT_EQ(box->values[0], 1.0f);
    EXPECT_EQ(box->values[1], 2.0f);
    box->values[0] = 77.0f;
    s.Context().FileVersion = 37;
    ASSERT_EQ(s.Write(), 1) << s.Context().GetErrorText();
    s.array->DeleteFragments();
    ASSERT_TRUE(s.Load()) << s.Context().GetErrorText();
    std::vector<float> expected = atest::Iota(24);
    expected[0] = 77.0f;
    expected[3] = 99.0f;
    EXPECT_EQ(atest::ValuesOf(*s.array), expected);
    EXPECT_STREQ(s.Context().GetErrorText(), "");
}

// A relative base path names another place after a change of directory:
// the file this session wrote under the name in the first directory does
// not stand for the second's, and the record write copies the file there.
TEST(RescueSideFileWriters, AFileWrittenUnderARelativeNameIsKnownByItsDirectory) {
    TripletSubject s(1);
    Moved moved(s);
    char* before = getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    vtest::TempDir first, second;
    ASSERT_EQ(chdir(first.Path().c_str()), 0);
    s.Model().SetBasePath("moved.bin");
    s.Drop();
    moved.WriteRecord();
    EXPECT_TRUE(FileExists(first.File("moved.bin.7")));
    ASSERT_EQ(chdir(second.Path().c_str()), 0);
    moved.WriteRecord();
    EXPECT_EQ(moved.Errors(), "");
    EXPECT_TRUE(FileExists(second.File("moved.bin.7")));
    EXPECT_EQ(chdir(before), 0);
    std::free(before);
}

} // namespace
