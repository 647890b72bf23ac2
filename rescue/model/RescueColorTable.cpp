#include "model/RescueColorTable.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueSideFile.h"
#include "model/RescueColor.h"
#include "model/RescueModel.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

constexpr int kFileVersion = 1;

int64_t IntBytes(const RescueIOContext& context) {
    return context.BinaryFlag ? context.IntWidth : 2; // text: a digit and a line end
}

template <typename T> T* Slots(int count) {
    return static_cast<T*>(RescueAllocateOrThrow(count > 0 ? count : 1, sizeof(T), true));
}

} // namespace

// ---------------------------------------------------------------------------
// Colour table

RescueColorTable::RescueColorTable(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeColorTable) {
    ReadId(context, stream);
    recordValue = context.ReadInt(stream);
    RescueReadRecordEnd(context, stream);
}

RescueColorTable::~RescueColorTable() {
    FreeEntries();
}

void RescueColorTable::Relink(RescueObject* owner) {
    model = owner && owner->IsA(RescueTypeModel) ? static_cast<RescueModel*>(owner) : nullptr;
}

int16_t RescueColorTable::IsLoaded() {
    return static_cast<int16_t>(loaded);
}

void RescueColorTable::FreeEntries() {
    for (int i = 0; i < entryCount; ++i) {
        if (firstColors) delete firstColors[i];
        if (secondColors) delete secondColors[i];
    }
    std::free(firstColors);
    std::free(secondColors);
    std::free(firstFlags);
    std::free(firstValues);
    std::free(secondFlags);
    std::free(secondValues);
    firstColors = secondColors = nullptr;
    firstFlags = secondFlags = nullptr;
    firstValues = secondValues = nullptr;
}

void RescueColorTable::Release() {
    FreeEntries();
    loaded = 0;
}

void RescueColorTable::ReadTable(FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& context = *model->IOContext;
    FreeEntries();
    entryCount = 0;
    int stored = context.ReadInt(stream);
    if (context.StreamFailed()) {
        context.AppendErrorFormat("Color table %d: the file ends before its entry count.", id);
        stored = 0;
        readCut_ = true;
    }
    // An entry takes at least two presence ints, two flags and two floats.
    const int64_t entryBytes = context.BinaryFlag ? 2 * IntBytes(context) + 2 * 2 + 2 * 4 : 12;
    if (stored < 0 || !context.CanHold(stream, int64_t{stored} * entryBytes)) {
        context.AppendErrorFormat(
            "Color table %d: entry count %d is negative or more than the file holds.", id, stored);
        context.SetStreamFailure();
        stored = 0;
        readCut_ = true;
    }
    firstColors = Slots<RescueColor*>(stored);
    secondColors = Slots<RescueColor*>(stored);
    firstFlags = Slots<uint16_t>(stored);
    firstValues = Slots<float>(stored);
    secondFlags = Slots<uint16_t>(stored);
    secondValues = Slots<float>(stored);
    loaded = 1;
    // Only whole entries count: one cut off by the end of the file is
    // dropped, so nothing half-read is ever written back.
    for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
        RescueColor* first = nullptr;
        RescueColor* second = nullptr;
        try {
            if (context.ReadInt(stream) != 0 && !context.StreamFailed()) {
                first = new RescueColor(context, stream);
            }
            if (context.ReadInt(stream) != 0 && !context.StreamFailed()) {
                second = new RescueColor(context, stream);
            }
            uint16_t flag1 = static_cast<uint16_t>(context.ReadFlag(stream));
            float value1 = context.ReadFloat(stream);
            uint16_t flag2 = static_cast<uint16_t>(context.ReadFlag(stream));
            float value2 = context.ReadFloat(stream);
            if (context.StreamFailed()) {
                delete first;
                delete second;
                break;
            }
            firstColors[i] = first;
            secondColors[i] = second;
            firstFlags[i] = flag1;
            firstValues[i] = value1;
            secondFlags[i] = flag2;
            secondValues[i] = value2;
            entryCount = i + 1;
        } catch (...) {
            delete first;
            delete second;
            throw;
        }
    }
    if (entryCount < stored) {
        context.AppendErrorFormat("Color table %d: the file ends after %d entries.", id,
                                  entryCount);
        readCut_ = true;
        return;
    }
    if (context.ReadFileVersion >= 37 && !context.StreamFailed()) {
        RescueSkipKeyedBlock(context, stream);
        if (context.StreamFailed()) {
            context.AppendErrorFormat("Color table %d: the file ends inside its keyed block.", id);
            readCut_ = true;
        }
    }
}

void RescueColorTable::WriteTable(FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& context = *model->IOContext;
    // Entries released from memory cannot be written; such a table writes
    // none rather than reading freed slots.
    const bool inMemory =
        firstColors && secondColors && firstFlags && firstValues && secondFlags && secondValues;
    const int entries = inMemory ? entryCount : 0;
    context.WriteInt(entries, stream);
    for (int i = 0; i < entries; ++i) {
        for (RescueColor* color : {firstColors[i], secondColors[i]}) {
            context.WriteInt(color ? 1 : 0, stream);
            if (color) color->Write(context, stream);
        }
        context.WriteFlag(static_cast<int16_t>(firstFlags[i]), stream);
        context.WriteFloat(firstValues[i], stream);
        context.WriteFlag(static_cast<int16_t>(secondFlags[i]), stream);
        context.WriteFloat(secondValues[i], stream);
    }
    RescueWriteRecordEnd(context, stream);
    context.WriteString(kRescueEndRecord, stream);
}

uint16_t RescueColorTable::ReadFile(const char* basePath, uint16_t counterOnly) {
    if (!model || !model->IOContext) return 0;
    RescueIOContext& context = *model->IOContext;
    RescueSideFile file(model->SideFileOwner(), RescueSideFile::ColorTableFile);
    std::string name = RescueSideFile::Name(basePath, id);
    readCut_ = false;
    // The entries are read in the layout of the version the file was written
    // at: the model's read version, or the version this session last wrote
    // it at.
    const RescueReadVersionScope layout(context, model->SideFileVersion(name));
    if (!file.OpenForReading(name.c_str())) return 0;
    // A file cut off keeps what was read whole of it, and says where it
    // ends; a value cut inside its line is not kept.
    const bool whole = file.ReadBody([&] {
        const int stored = context.ReadInt(file.Stream());
        if (context.StreamFailed()) {
            context.AppendErrorFormat("Color table %d: the file ends before its revision.", id);
            readCut_ = true;
        } else {
            revision = stored;
            if (!counterOnly) ReadTable(file.Stream());
        }
    });
    file.Close();
    if (!whole) {
        readCut_ = true;
        // A thrown message leaves no entry of the file behind.
        if (!counterOnly) Release();
        context.AppendErrorFormat("Damaged Rescue Color Table File:%s", name.c_str());
        return 0;
    }
    return 1;
}

uint16_t RescueColorTable::WriteFile() {
    if (!model || !model->IOContext) return 0;
    RescueSideFile file(model->SideFileOwner(), RescueSideFile::ColorTableFile);
    std::string name = RescueSideFile::Name(model->BasePath, id);
    if (!file.OpenForWriting(name.c_str(), kFileVersion)) return 0;
    file.WriteCounter(revision);
    WriteTable(file.Stream());
    // A write error appends "Error writing color table:", the name and the
    // error number; the old file then stays under its name.
    if (!file.Finish()) return 0;
    model->NoteSideFileWritten(id, model->IOContext->FileVersion);
    return 1;
}

void RescueColorTable::Write(FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& context = *model->IOContext;
    context.WriteComment("; Color Table", stream);
    context.WriteInt(id, stream);
    context.WriteInt(recordValue, stream);
    if (context.FileVersion >= 10) {
        // The side file may be read or written in another form than the
        // stream being written; the stream's form is kept for what follows.
        const int16_t streamForm = context.BinaryFlag;
        // A model written to another place needs the table's file there
        // too, deferred or not.
        const bool elsewhere = model->WritesElsewhere(id);
        bool copied = true;
        if (!loaded) {
            if (elsewhere && model->WroteHere(id)) {
                // The new place holds the newest file, from this session, newer
                // than the source's and any other: nothing is copied over it.
            } else if (model->LoadPropertiesAtRelink || elsewhere) {
                // The entries are read only for the copy and let go again,
                // whether or not it could be written: the file they were read
                // from still holds them. A file that ends early is no copy:
                // written whole, it would pass the lost entries off as a
                // complete table.
                copied = ReadFile(model->DataBasePath(id), 0) && !readCut_ && WriteFile();
                Release();
            }
        } else if (context.DeferPropertyData == 0 || model->LoadPropertiesAtRelink || elsewhere) {
            copied = WriteFile() != 0;
        }
        if (!copied && elsewhere) {
            RescueSideFile::ReportCopyFailure(context, RescueSideFile::ColorTableFile,
                                              "Color table", id, model->DataBasePath(id),
                                              model->BasePath);
        }
        context.BinaryFlag = streamForm;
    }
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Colour-table list

RescueColorTableList::RescueColorTableList(RescueIOContext& context, int slots)
    : RescueObject(context, 0) {
    Allocate(slots);
}

RescueColorTableList::RescueColorTableList(RescueIOContext& context, FILE* stream)
    : RescueObject(context, 0) {
    int stored = context.ReadInt(stream);
    if (context.StreamFailed()) stored = 0;
    // A table takes at least its name length, a name and a two-int record.
    const int64_t tableBytes = 3 * IntBytes(context) + (context.BinaryFlag ? 3 : 1);
    if (stored < 0 || !context.CanHold(stream, int64_t{stored} * tableBytes)) {
        context.AppendErrorFormat(
            "Color table list: table count %d is negative or more than the file holds.", stored);
        context.SetStreamFailure();
        stored = 0;
    }
    Allocate(stored > 10 ? stored : 10);
    try {
        for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
            int length = context.ReadInt(stream);
            if (context.StreamFailed()) break;
            // The name is read into a buffer of the stated length and its
            // terminator; 0 is an empty name.
            if (length < 0 || !context.CanHold(stream, length)) {
                context.AppendErrorFormat("Color table list: name length %d of table %d is "
                                          "negative or more than the file holds.",
                                          length, i);
                context.SetStreamFailure();
                break;
            }
            char* name = static_cast<char*>(RescueAllocateOrThrow(int64_t{length} + 1, 1));
            name[0] = '\0';
            context.ReadString(name, length + 1, stream);
            names[i] = name;
            tables[i] = new RescueColorTable(context, stream);
            count = i + 1;
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

void RescueColorTableList::Allocate(int slots) {
    const int wanted = slots > 0 ? slots : 0;
    names = Slots<char*>(wanted);
    try {
        tables = Slots<RescueColorTable*>(wanted);
    } catch (...) {
        std::free(names);
        names = nullptr;
        throw;
    }
    capacity = wanted;
}

void RescueColorTableList::Release() {
    for (int i = 0; i < capacity; ++i) {
        std::free(names[i]);
        delete tables[i];
    }
    std::free(names);
    std::free(tables);
    names = nullptr;
    tables = nullptr;
    count = 0;
    capacity = 0;
}

RescueColorTableList::~RescueColorTableList() {
    Release();
}

void RescueColorTableList::Relink(RescueObject* model) {
    for (int i = 0; i < count; ++i) {
        if (tables[i]) tables[i]->Relink(model);
    }
}

void RescueColorTableList::Write(RescueIOContext& context, FILE* stream) {
    context.WriteInt(count, stream);
    for (int i = 0; i < count; ++i) {
        const char* name = names[i] ? names[i] : "";
        context.WriteInt(static_cast<int>(std::strlen(name)), stream);
        context.WriteString(name, stream);
        if (tables[i]) tables[i]->Write(stream);
    }
    RescueWriteRecordEnd(context, stream);
}
