#pragma once

// A writer of main model files and model wireframe files for tests, in
// both forms and at any version, driven by the table of the main file's
// sections below. Each section is written empty (a list's count 0, the
// records the file needs at their smallest) unless the test hands its
// bytes in; those bytes may come from the library's own record writers.
// The writer's value encoding is its own, so that it and the readers do
// not share a mistake; hand-laid fixtures pin the writer down in turn.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vtest {

enum class MainSection {
    Unused,
    Name,
    CoordinateSystem,
    Units,
    Blocks,
    Horizons,
    Wellbores,
    Sections,
    PolyLines,
    TrimVertices,
    ReferenceSurfaces,
    Lookups,
    NameValueTable,
    ModelPropertyGroups,
    Histories,
    ColorTables,
    Geobodies,
    EventDescriptions,
    FaultIntersections,
    Rotation,
    GlobalGeometries,
    GlobalGeometryPropertyGroups,
    Reservoirs,
    LogicalOrder,
    KeyedBlock,
};

// One section: the versions that carry it (both ends included) and the
// progress text the reader reports just before it ("" for none).
struct MainSectionRow {
    MainSection section;
    int from;
    int to;
    const char* progress;
};

// Every section of the main file after its header, in file order.
const std::vector<MainSectionRow>& MainFileSections();
// The progress texts that reading a main file of this version reports.
std::vector<std::string> MainFileProgress(int version);
// The texts of relinking, in order, without the model wireframe file's.
const std::vector<std::string>& RelinkProgress();

// Values in the form of one file: text lines, or binary values with the
// integers in the given width and byte order.
class ValueWriter {
public:
    ValueWriter(bool binary, int version, int intWidth = 4, bool littleEndian = false)
        : binary_(binary), version_(version), intWidth_(intWidth), littleEndian_(littleEndian) {}
    ValueWriter& Int(int64_t value);
    ValueWriter& Float(float value);
    ValueWriter& Double(double value);
    ValueWriter& String(const std::string& text);
    ValueWriter& Comment(const std::string& text);
    ValueWriter& Raw(const std::string& bytes);
    const std::string& Bytes() const { return bytes_; }
    bool Binary() const { return binary_; }
    int Version() const { return version_; }

private:
    bool binary_;
    int version_;
    int intWidth_;
    bool littleEndian_;
    std::string bytes_;
};

struct MainFileSpec {
    bool binary = true;
    int version = 37;
    std::string name = "Model";
    float rotation = 12.5f;
    int unusedInt = 77;
    // Binary integer format of the whole file (announce it with a trailer).
    int intWidth = 4;
    bool littleEndian = false;
    // Bytes written in place of a section's empty default.
    std::map<MainSection, std::string> payloads;
    // Appended after the last section (a binary file's code-version trailer).
    std::string trailer;
};

// The header alone: binary, the version byte and from 12 on "Rescue Model
// File"; text, "File Version n" before 12, "Rescue Model File Version n"
// from 12 on.
std::string MainFileHeader(bool binary, int version);
// The default bytes of one section.
std::string EmptySection(const MainFileSpec& spec, MainSection section);
std::string MainModelFile(const MainFileSpec& spec);

// The 90 bytes of a code-version trailer: the text "written by code
// version <code>" at offset 40, the descriptor bytes 22, 18, 12 and 8
// before it.
std::string CodeVersionTrailer(int code, uint8_t unsignedKind, uint8_t unsignedNarrow,
                               uint8_t signedKind, uint8_t signedNarrow);

// A model wireframe file for a model of this version whose lists are
// empty: header, revision counter, and the empty sections of the version.
std::string ModelWireframeFile(bool binary, int version, int revision);

} // namespace vtest
