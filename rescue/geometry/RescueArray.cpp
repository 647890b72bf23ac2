#include "geometry/RescueArray.h"

#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueArrayFragment.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Names are read into a buffer of 256 bytes: at most 255 characters.
constexpr int kNameBuffer = 256;

RescueString* ReadName(RescueIOContext& context, FILE* stream) {
    char buffer[kNameBuffer] = {};
    context.ReadString(buffer, kNameBuffer, stream);
    return new RescueString(buffer);
}

const char* TextOf(const RescueString* string) {
    return string && string->RawText() ? string->RawText() : "";
}

void AppendNamed(RescueIOContext& context, const char* text, const std::string& name) {
    context.AppendError((std::string(text) + name).c_str());
}

// Runs a function when the scope ends, however it ends.
template <class F> class AtExit {
public:
    explicit AtExit(F f) : f_(f) {}
    ~AtExit() { f_(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    F f_;
};

constexpr const char* kMagic = "Rescue Property File";
constexpr size_t kMagicLength = 20;

// Where a rewrite put the previous property file, and how to put it back.
// Until Commit, the end of the object restores the state before the call:
// the old file under its name again, or no file where there was none.
class OldFilePlace {
public:
    enum class Kind {
        Absent,    // no file under the name before the call
        InPlace,   // a file that could not be moved; it is overwritten
        Backup,    // moved to name.bak by this call's backup
        Temporary, // moved to name.tmp by this call
    };

    explicit OldFilePlace(std::string fileName) : name(std::move(fileName)) {}
    ~OldFilePlace() { Restore(); }
    OldFilePlace(const OldFilePlace&) = delete;
    OldFilePlace& operator=(const OldFilePlace&) = delete;

    void MovedToBackup() {
        kind = Kind::Backup;
        where = name + ".bak";
    }
    // Moves the file under the name to name.tmp (replacing an older one).
    bool MoveToTemporary() {
        const std::string temporary = name + ".tmp";
        std::remove(temporary.c_str());
        if (std::rename(name.c_str(), temporary.c_str()) != 0) {
            kind = Kind::InPlace;
            return false;
        }
        kind = Kind::Temporary;
        where = temporary;
        return true;
    }
    void NewFileCreated() { created = true; }
    bool Moved() const { return kind == Kind::Backup || kind == Kind::Temporary; }
    const std::string& Where() const { return where; }

    // The rewrite is complete: a temporary copy goes, a backup stays.
    void Commit() {
        if (done) return;
        done = true;
        if (kind == Kind::Temporary) std::remove(where.c_str());
    }

private:
    void Restore() {
        if (done) return;
        done = true;
        if (Moved()) {
            // rename replaces whatever the failed write left under the name.
            std::rename(where.c_str(), name.c_str());
        } else if (kind == Kind::Absent && created) {
            std::remove(name.c_str());
        }
    }

    std::string name;
    std::string where;
    Kind kind = Kind::Absent;
    bool created = false;
    bool done = false;
};

bool Exists(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0;
}

// The previous property file of a rewrite, read through a context of its
// own in the file's own encoding (found from its first byte, 'R' for text).
struct OldFile {
    enum class Open { Opened, Missing, BadHeader };

    ~OldFile() { Close(); }
    void Close() {
        if (file) std::fclose(file);
        file = nullptr;
    }

    Open OpenFile(const std::string& name) {
        FILE* probe = std::fopen(name.c_str(), "rb");
        if (!probe) return Open::Missing;
        char magic[kMagicLength];
        const int first = std::fgetc(probe);
        bool match;
        if (first == 'R') {
            match = std::fread(magic, 1, kMagicLength - 1, probe) == kMagicLength - 1 &&
                    std::memcmp(magic, kMagic + 1, kMagicLength - 1) == 0;
        } else {
            match = std::fread(magic, 1, kMagicLength, probe) == kMagicLength &&
                    std::memcmp(magic, kMagic, kMagicLength) == 0;
        }
        std::fclose(probe);
        if (!match) return Open::BadHeader;
        const int16_t binary = first == 'R' ? 0 : 1;
        reader.BinaryFlag = binary;
        file = std::fopen(name.c_str(), binary ? "rb" : "r");
        if (!file) return Open::Missing;
        if (binary) {
            version = std::fgetc(file);
            if (std::fread(magic, 1, kMagicLength, file) != kMagicLength) return Open::BadHeader;
            return Open::Opened;
        }
        char line[255];
        if (!reader.ReadString(line, sizeof line, file) ||
            std::sscanf(line, "Rescue Property File Version %d", &version) != 1) {
            return Open::BadHeader;
        }
        return Open::Opened;
    }

    RescueIOContext reader;
    FILE* file = nullptr;
    int version = 2;
};

} // namespace

// ---------------------------------------------------------------------------
// Record

RescueArray::RescueArray(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeArray), ioContext(context) {
    try {
        PropertyName = ReadName(context, stream);
        PropertyType = ReadName(context, stream);
        UnitOfMeasure = ReadName(context, stream);
        if (context.ReadFileVersion >= 5) CellCentered = context.ReadFlag(stream);
        if (context.ReadFileVersion >= 12) ReadId(context, stream);
    } catch (...) {
        // The value readers throw for an 8-byte integer out of range; the
        // destructor does not run for a constructor that throws.
        delete PropertyName;
        PropertyName = nullptr;
        delete PropertyType;
        PropertyType = nullptr;
        delete UnitOfMeasure;
        UnitOfMeasure = nullptr;
        throw;
    }
    WriteCounter = -1;
    Modified = 1;
}

RescueArray::~RescueArray() {
    delete PropertyName;
    delete PropertyType;
    delete UnitOfMeasure;
    DeleteFragments();
}

int16_t RescueArray::IsA(int code) {
    return code == RescueTypeArray || code == RescueTypeObject ? 1 : 0;
}

void RescueArray::Relink(RescueObject* owner) {
    model = owner && owner->IsA(RescueTypeModel) ? static_cast<RescueModel*>(owner) : nullptr;
    if (model && model->LoadPropertiesAtRelink && !HasValues()) LoadValues();
}

void RescueArray::Write(FILE* stream) {
    RescueIOContext& c = ioContext;
    c.WriteString(TextOf(PropertyName), stream);
    c.WriteString(TextOf(PropertyType), stream);
    c.WriteString(TextOf(UnitOfMeasure), stream);
    c.WriteFlag(CellCentered, stream);
    if (c.FileVersion < 10) return;
    c.WriteInt(id, stream);
    if (c.FileVersion >= 37) {
        RescuePropertyValue dirty(c, 16);
        dirty.AppendUShort(static_cast<uint16_t>(dirtyMinMax));
        RescueWriteBlockEntry(c, stream, "dirtyMinMax", dirty);
        c.WriteString("minMax", stream);
        WriteMinMax(stream);
        RescueWriteEmptyKeyedBlock(c, stream);
    }
    if (!model) return;
    // The property file is written in its own encoding and may be read
    // first; the record goes on in the encoding it was started in.
    const int16_t binary = c.BinaryFlag;
    const int readVersion = c.ReadFileVersion;
    if (HasValues()) {
        if (!c.DeferPropertyData || Modified || model->LoadPropertiesAtRelink) WritePropertyFile();
    } else if (model->LoadPropertiesAtRelink) {
        c.ReadFileVersion = model->ReadVersion;
        if (ReadPropertyFile(RescueSideFile::ReadBasePath(*model), 0, nullptr)) {
            // A copy that could not be written keeps its values and
            // fragments for a later write.
            if (WritePropertyFile()) {
                ReleaseValues();
                DeleteFragments();
            }
        }
    }
    c.BinaryFlag = binary;
    c.ReadFileVersion = readVersion;
}

// ---------------------------------------------------------------------------
// Loading

int RescueArray::GridValueCount() const {
    return grid ? grid->NodeCount(CellCentered) : -1;
}

int16_t RescueArray::LoadValues() {
    DeleteFragments();
    ReleaseValues();
    if (!model || !model->BasePath) return 0;
    ioContext.ReadFileVersion = model->ReadVersion;
    if (!ReadPropertyFile(model->BasePath, 0, nullptr)) return 0;
    Modified = 0;
    return 1;
}

void RescueArray::LoadFragment(RescueArrayFragment* fragment) {
    if (!model || !model->BasePath) return;
    ioContext.ReadFileVersion = model->ReadVersion;
    ReadPropertyFile(model->BasePath, 0, fragment);
}

int16_t RescueArray::ReadPropertyFile(const char* path, int16_t headerOnly,
                                      RescueArrayFragment* fragment) {
    if (!model || !model->IOContext) return 0;
    RescueIOContext& c = ioContext;
    const std::string name = RescueSideFile::Name(path, id);
    RescueSideFile in(*model, RescueSideFile::PropertyFile);
    if (!in.OpenForReading(name.c_str())) return 0;
    FILE* stream = in.Stream();
    const int version = in.Version();
    if (version >= 2) {
        const int32_t counter = c.ReadInt(stream);
        if (!c.StreamFailed()) WriteCounter = counter;
    }
    if (!headerOnly && !c.StreamFailed()) {
        if (fragment) {
            fragment->Read(stream, version);
        } else if (!grid) {
            // Without a grid the array cannot know how many values it holds.
            in.Close();
            AppendNamed(c, "No grid for Rescue Property File: ", name);
            return 0;
        } else {
            ReadPropertyData(stream, version);
        }
    }
    const bool damaged = c.StreamFailed();
    in.Close();
    if (damaged) {
        AppendNamed(c, "Damaged Rescue Property File: ", name);
        if (fragment) {
            fragment->ReleaseValues();
        } else if (!headerOnly) {
            ReleaseValues();
        }
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Writing

int16_t RescueArray::WritePropertyFile() {
    if (!model || !model->IOContext) return 0;
    RescueIOContext& c = ioContext;
    const std::string name = RescueSideFile::Name(model->BasePath, id);
    // Without values in memory the new file is the old one streamed through
    // the fragments.
    const bool streaming = !HasValues() && HasFragments();
    if (streaming && !grid) {
        AppendNamed(c, "No grid for Rescue Property File: ", name);
        return 0;
    }

    OldFilePlace place(name);
    if (model->BackupFile(name.c_str())) {
        place.MovedToBackup();
    } else if (Exists(name) && !place.MoveToTemporary() && streaming) {
        AppendNamed(c, "Unable to move Rescue Property File aside: ", name);
        return 0;
    }

    // The old values: the file this call moved aside; when there was no
    // file, the one under the source path; else none (null values).
    OldFile old;
    old.reader.SwapOnWrite = c.SwapOnWrite;
    old.reader.UnsignedWidth = c.UnsignedWidth;
    old.reader.UnsignedSwap = c.UnsignedSwap;
    old.reader.IntWidth = c.IntWidth;
    old.reader.IntSwap = c.IntSwap;
    old.reader.ReadFileVersion = model->ReadVersion;
    std::string oldName;
    if (streaming) {
        if (place.Moved()) {
            oldName = place.Where();
        } else if (model->SourcePath) {
            oldName = RescueSideFile::Name(model->SourcePath, id);
        }
        if (!oldName.empty()) {
            switch (old.OpenFile(oldName)) {
            case OldFile::Open::Opened:
                break;
            case OldFile::Open::Missing:
                if (place.Moved()) {
                    AppendNamed(c, "Unable to open ", oldName);
                    return 0;
                }
                break;
            case OldFile::Open::BadHeader:
                AppendNamed(c, "Not a Rescue Property File: ", oldName);
                return 0;
            }
        }
    }

    const int32_t counterBefore = WriteCounter;
    bool written = false;
    AtExit keepCounter([&] {
        if (!written) WriteCounter = counterBefore;
        oldFileContext = nullptr;
    });
    if (old.file && old.version >= 2) {
        const int32_t counter = old.reader.ReadInt(old.file);
        if (!old.reader.StreamFailed()) WriteCounter = counter;
    }

    RescueSideFile out(*model, RescueSideFile::PropertyFile);
    if (!out.Create(name.c_str(), 2)) return 0;
    place.NewFileCreated();
    out.WriteCounter(WriteCounter);
    oldFileContext = old.file ? &old.reader : nullptr;
    WritePropertyData(out.Stream(), old.file, old.version);
    oldFileContext = nullptr;
    out.WriteEndRecord();

    const int oldError = old.file ? std::ferror(old.file) : 0;
    const bool oldDamaged = old.file && old.reader.StreamFailed();
    const bool finished = out.Finish();
    if (old.file) {
        if (oldError) {
            c.AppendError(
                ("Error writing Rescue Property Fragment File:" + std::to_string(oldError))
                    .c_str());
        } else if (oldDamaged) {
            AppendNamed(c, "Damaged Rescue Property File: ", oldName);
        }
        old.Close();
    }
    if (!finished || oldError || oldDamaged) return 0;
    place.Commit();
    written = true;
    return 1;
}

int16_t RescueArray::SaveIfModifiedAndRelease() {
    if (!Modified) {
        ReleaseValues();
        DeleteFragments();
        return 1;
    }
    if (!HasValues() && !HasFragments()) return 0;
    if (!model || !model->BasePath) return 0;
    if (!WritePropertyFile()) return 0;
    ReleaseValues();
    DeleteFragments();
    return 1;
}

// ---------------------------------------------------------------------------
// Fragment list

int16_t RescueArray::HasFragments() const {
    return fragments && fragments->Count() > 0 ? 1 : 0;
}

int RescueArray::FragmentCount() const {
    return fragments ? fragments->Count() : 0;
}

RescueArrayFragment* RescueArray::GetFragment(int index) const {
    return fragments ? static_cast<RescueArrayFragment*>(fragments->GetSlot(index)) : nullptr;
}

void RescueArray::DeleteFragments() {
    if (!fragments) return;
    fragments->DeleteAllFragments<RescueArrayFragment>();
    delete fragments;
    fragments = nullptr;
}

void RescueArray::EnsureFragmentList() {
    if (!fragments) fragments = new RescueObjectList();
}
