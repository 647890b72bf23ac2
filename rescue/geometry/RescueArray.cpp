#include "geometry/RescueArray.h"

#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueSideFileCalls.h"
#include "core/RescueString.h"
#include "geometry/RescueArrayFragment.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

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
    // The record's fields as the reader of the version reads them: the
    // cell-centred flag from version 5, the id from version 12.
    if (c.FileVersion >= 5) c.WriteFlag(CellCentered, stream);
    if (c.FileVersion < 12) return;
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
    // A model written to another place needs the property file there too,
    // deferred or not.
    const bool elsewhere = model->WritesElsewhere(id);
    bool copied = true;
    if (HasValues()) {
        if (!c.DeferPropertyData || Modified || model->LoadPropertiesAtRelink || elsewhere)
            copied = WritePropertyFile() != 0;
    } else if (elsewhere && model->WroteHere(id)) {
        // The new place holds the newest file, from this session, newer
        // than the source's and any other (an edit saved it there): nothing
        // is copied over it. The fragments its caller holds still edit it,
        // streamed through that file.
        if (HasFragments()) copied = WritePropertyFile() != 0;
    } else if (model->LoadPropertiesAtRelink || elsewhere) {
        // The values are read only for this copy and let go again, whether
        // or not it could be written: the file they were read from still
        // holds them. A copy made only because the model goes to another
        // place keeps the fragments its caller holds: they still edit the
        // array at the next write, and a failed copy keeps them too.
        copied = ReadPropertyFile(model->DataBasePath(id), 0, nullptr) && WritePropertyFile();
        ReleaseValues();
        if (copied && model->LoadPropertiesAtRelink) DeleteFragments();
    }
    if (!copied && elsewhere) {
        RescueSideFile::ReportCopyFailure(c, RescueSideFile::PropertyFile, "Property array", id,
                                          model->DataBasePath(id), model->BasePath);
    }
    c.BinaryFlag = binary;
    c.ReadFileVersion = readVersion;
}

// ---------------------------------------------------------------------------
// Loading

int RescueArray::GridValueCount() const {
    return grid ? grid->NodeCount(CellCentered) : -1;
}

bool RescueArray::PaddingFits(int64_t count, size_t elementBytes) const {
    const int64_t arrayLimit = ioContext.MaxArrayBytes < 0 ? 0 : ioContext.MaxArrayBytes;
    const int64_t readLimit = ioContext.MaxReadBytes < 0 ? 0 : ioContext.MaxReadBytes;
    const auto each = static_cast<int64_t>(elementBytes);
    // Within one array's limit the product stays far from overflow: 2^31
    // values of 12 bytes at most.
    return count >= 0 && count <= INT_MAX && count <= arrayLimit / each &&
           count * each <= readLimit;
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
    // The body is read in the layout the file was written in.
    const RescueReadVersionScope layout(c, model->SideFileVersion(name));
    RescueSideFile in(model->SideFileOwner(), RescueSideFile::PropertyFile);
    if (!in.OpenForReading(name.c_str())) return 0;
    FILE* stream = in.Stream();
    const int version = in.Version();
    bool noGrid = false;
    const bool whole = in.ReadBody([&] {
        if (version >= 2) {
            const int32_t counter = c.ReadInt(stream);
            if (!c.StreamFailed()) WriteCounter = counter;
        }
        if (!headerOnly && !c.StreamFailed()) {
            if (fragment) {
                fragment->Read(stream, version);
            } else if (!grid) {
                noGrid = true;
            } else {
                ReadPropertyData(stream, version);
            }
        }
    });
    if (noGrid) {
        // Without a grid the array cannot know how many values it holds.
        in.Close();
        c.AppendErrorFormat("No grid for Rescue Property File: %s", name.c_str());
        return 0;
    }
    const bool damaged = !whole || c.StreamFailed();
    in.Close();
    if (damaged) {
        c.AppendErrorFormat("Damaged Rescue Property File: %s", name.c_str());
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
        c.AppendErrorFormat("No grid for Rescue Property File: %s", name.c_str());
        return 0;
    }

    // The frame writes the new file beside the old one and renames it over
    // the name only once it is whole: the old file stays where it is.
    RescueSideFile out(model->SideFileOwner(), RescueSideFile::PropertyFile);

    // The old values of a streamed rewrite: the old file, under the name;
    // when there is none, the file this session last wrote for the array
    // elsewhere, else the one under the source path, if there is one; else
    // none (null values). It is read through a context of its own, in its
    // own encoding.
    RescueIOContext oldReader;
    oldReader.SwapOnWrite = c.SwapOnWrite;
    oldReader.UnsignedWidth = c.UnsignedWidth;
    oldReader.UnsignedSwap = c.UnsignedSwap;
    oldReader.IntWidth = c.IntWidth;
    oldReader.IntSwap = c.IntSwap;
    oldReader.ReadFileVersion = model->ReadVersion;
    RescueSideFile old(model->SideFileOwner(), RescueSideFile::PropertyFile, oldReader);
    std::string oldName;
    if (streaming) {
        if (RescueNameTaken(name.c_str())) oldName = name;
        if (oldName.empty()) {
            // The newest file of the session elsewhere, else the source's.
            const std::string source = RescueSideFile::Name(model->DataBasePath(id), id);
            if (RescueNameTaken(source.c_str())) oldName = source;
        }
        // The old values are read in the layout their file was written in.
        oldReader.ReadFileVersion = model->SideFileVersion(oldName);
        // Without an old file the values outside the fragments are nowhere:
        // writing null values for them would pass off a guess as the data.
        if (oldName.empty()) {
            c.AppendErrorFormat("No Rescue Property File to stream the fragments through: %s",
                                name.c_str());
            return 0;
        }
        // Its messages are the reader's: "Unable to open " or "Not a Rescue
        // Property File: " and the name.
        if (!old.OpenForReading(oldName.c_str())) return 0;
    }
    FILE* oldFile = old.Stream();

    const int32_t counterBefore = WriteCounter;
    bool written = false;
    AtExit keepCounter([&] {
        if (!written) WriteCounter = counterBefore;
        oldFileContext = nullptr;
    });
    if (oldFile && old.Version() >= 2) {
        const int32_t counter = oldReader.ReadInt(oldFile);
        if (!oldReader.StreamFailed()) WriteCounter = counter;
    }

    if (!out.OpenForWriting(name.c_str(), 2)) return 0;
    out.WriteCounter(WriteCounter);
    oldFileContext = oldFile ? &oldReader : nullptr;
    bodyRefused = false;
    WritePropertyData(out.Stream(), oldFile, oldFile ? old.Version() : 2);
    oldFileContext = nullptr;
    if (bodyRefused) return 0;
    out.WriteEndRecord();

    if (oldFile) {
        const int oldError = std::ferror(oldFile);
        const bool oldDamaged = oldReader.StreamFailed();
        old.Close();
        if (oldError) {
            c.AppendErrorFormat("Error writing Rescue Property Fragment File:%d", oldError);
            return 0;
        }
        if (oldDamaged) {
            c.AppendErrorFormat("Damaged Rescue Property File: %s", oldName.c_str());
            return 0;
        }
    }
    if (!out.Finish()) return 0;
    written = true;
    model->NoteSideFileWritten(id, c.FileVersion);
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
