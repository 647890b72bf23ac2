/*
 * Builds the bytes of main model files and model wireframe files for tests. A ValueWriter collects
 * values in one form: text lines, or binary integers of a chosen width and byte order, big-endian
 * floats and doubles, and length-prefixed strings. MainModelFile writes the header and then walks
 * the section table in order. It keeps only the rows whose version range covers the spec's version
 * and takes each section's bytes from the spec's payloads, or from EmptySection when there is
 * none. The trailer comes last. MainFileProgress filters the same table, so the progress a test
 * expects follows the same version ranges.
 */
#include "MainModelFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vtest {

// The function-local static builds the table once on first call and hands out a reference to it.
// The order of the rows is the order in which MainModelFile writes the sections.
const std::vector<MainSectionRow>& MainFileSections() {
    static const std::vector<MainSectionRow> rows = {
        {MainSection::Unused, 14, 37, ""},
        {MainSection::Name, 4, 37, ""},
        {MainSection::CoordinateSystem, 4, 37, "Coordinate System"},
        {MainSection::Units, 4, 37, ""},
        {MainSection::Blocks, 4, 37, ""},
        {MainSection::Horizons, 4, 37, ""},
        {MainSection::Wellbores, 4, 37, ""},
        {MainSection::Sections, 4, 37, ""},
        {MainSection::PolyLines, 4, 13, "Poly Lines"},
        {MainSection::TrimVertices, 4, 13, "Trim Vertexes"},
        {MainSection::ReferenceSurfaces, 5, 37, ""},
        {MainSection::Lookups, 5, 37, "Lookup Tables"},
        {MainSection::NameValueTable, 8, 37, "Name/Value Pairs"},
        {MainSection::ModelPropertyGroups, 11, 37, "Property Model Groups"},
        {MainSection::Histories, 20, 37, "Histories"},
        {MainSection::ColorTables, 20, 37, "Color Tables"},
        {MainSection::Geobodies, 20, 37, "GeoBodies"},
        {MainSection::EventDescriptions, 24, 37, "Event Descriptions"},
        {MainSection::FaultIntersections, 24, 37, "Fault Intersections"},
        {MainSection::Rotation, 25, 37, ""},
        {MainSection::GlobalGeometries, 28, 37, "Global Geometries"},
        {MainSection::GlobalGeometryPropertyGroups, 29, 37, "Global Geometry Property Groups"},
        {MainSection::Reservoirs, 29, 37, ""},
        {MainSection::LogicalOrder, 30, 37, ""},
        {MainSection::KeyedBlock, 37, 37, ""},
    };
    return rows;
}

// For example, at version 12 PolyLines (rows 4 to 13) adds "Poly Lines" while Histories (from 20)
// is skipped. Rows with an empty progress text add nothing at any version.
std::vector<std::string> MainFileProgress(int version) {
    std::vector<std::string> texts;
    for (const MainSectionRow& row : MainFileSections()) {
        if (version >= row.from && version <= row.to && row.progress[0]) {
            texts.push_back(row.progress);
        }
    }
    return texts;
}

const std::vector<std::string>& RelinkProgress() {
    static const std::vector<std::string> texts = {
        "Relinking units",
        "Relinking blocks",
        "Relinking horizons",
        "Relinking sections",
        "Relinking wellbores",
        "Relinking reference surfaces",
        "Relinking lookup tables",
        "Relinking property model groups",
        "Relinking fault intersections",
        "Relinking histories",
        "Relinking color tables",
        "Relinking geobodies",
        "Relinking event descriptions",
        "Relinking global geometries",
        "Relinking global geometry property groups",
    };
    return texts;
}

// --- values --------------------------------------------------------------------

namespace {

// The attribute lets the compiler check each call's arguments against the format. vsnprintf cuts
// anything past 127 characters before the newline is appended.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer) + "\n";
}

// Emits the low `bytes` bytes of value, most significant first; higher bytes are dropped. For
// example, 0x0102 with bytes 2 gives 0x01 0x02.
std::string BigEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

} // namespace

// Negative values go through the unsigned cast, so -1 at width 4 becomes four 0xff bytes.
// Little-endian output is the big-endian string reversed.
ValueWriter& ValueWriter::Int(int64_t value) {
    if (!binary_) {
        bytes_ += Line("%lld", static_cast<long long>(value));
        return *this;
    }
    std::string big = BigEndian(static_cast<uint64_t>(value), intWidth_);
    if (littleEndian_) big.assign(big.rbegin(), big.rend());
    bytes_ += big;
    return *this;
}

// Only Int honours littleEndian_ and intWidth_; binary floats are always big-endian. Before
// version 6 they are stored as 8-byte doubles, and from 6 on as their 4-byte bit pattern.
ValueWriter& ValueWriter::Float(float value) {
    if (!binary_) {
        bytes_ += Line("%.9g", static_cast<double>(value));
    } else if (version_ < 6) {
        Double(value);
    } else {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        bytes_ += BigEndian(bits, 4);
    }
    return *this;
}

ValueWriter& ValueWriter::Double(double value) {
    if (!binary_) {
        bytes_ += Line("%.15lg", value);
        return *this;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bytes_ += BigEndian(bits, 8);
    return *this;
}

// A binary string is a 2-byte big-endian length that counts the terminating NUL, then the text,
// then the NUL; for example, "EOD" gives 00 04 'E' 'O' 'D' 00.
ValueWriter& ValueWriter::String(const std::string& text) {
    if (!binary_) {
        bytes_ += text + "\n";
        return *this;
    }
    bytes_ += BigEndian(text.size() + 1, 2) + text + std::string(1, '\0');
    return *this;
}

// Comments exist only in text files; binary output gets nothing.
ValueWriter& ValueWriter::Comment(const std::string& text) {
    if (!binary_) bytes_ += text + "\n";
    return *this;
}

ValueWriter& ValueWriter::Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

// --- main files -----------------------------------------------------------------

std::string MainFileHeader(bool binary, int version) {
    // The binary header is one byte holding the version and, from 12 on, the signature text with
    // no length or terminator.
    if (binary) {
        std::string header(1, static_cast<char>(version));
        if (version >= 12) header += "Rescue Model File";
        return header;
    }
    return version < 12 ? Line("File Version %d", version)
                        : Line("Rescue Model File Version %d", version);
}

namespace {

// From version 37 each axis record closes with its own empty keyed block.
void Axis(ValueWriter& w, int id, const char* name) {
    w.Comment("; Coordinate system axis").Int(id).String(name).String("m");
    if (w.Version() >= 37) w.String("EOD");
}

} // namespace

// Uses the spec's integer width and byte order, so the default sections match the encoding of any
// payloads and of the trailer.
std::string EmptySection(const MainFileSpec& spec, MainSection section) {
    ValueWriter w(spec.binary, spec.version, spec.intWidth, spec.littleEndian);
    switch (section) {
    case MainSection::Unused:
        w.Int(spec.unusedInt);
        break;
    case MainSection::Name:
        w.String(spec.name);
        break;
    case MainSection::CoordinateSystem:
        // A system without origin vertex, its three axes, and from 6 on the
        // projection fields.
        w.Comment("; Coordinate System");
        if (spec.version >= 20) w.Int(2);
        w.String("Local").Int(0);
        Axis(w, 3, "X");
        Axis(w, 4, "Y");
        Axis(w, 5, "Z");
        w.Int(0);
        if (spec.version >= 6) {
            w.Int(0).Int(0).Int(0).Int(0);
            for (int i = 0; i < 8; ++i) w.Double(0.0);
        }
        if (spec.version >= 37) w.String("EOD");
        break;
    case MainSection::Rotation:
        w.Float(spec.rotation);
        break;
    // Both cases write a count of 0 and, from version 37, the closing "EOD".
    case MainSection::ColorTables: // the list ends with a keyed block
    case MainSection::LogicalOrder:
        w.Int(0);
        if (spec.version >= 37) w.String("EOD");
        break;
    case MainSection::KeyedBlock:
        w.String("EOD");
        break;
    default: // every list, the name/value table and the colour-table list
        w.Int(0);
        break;
    }
    return w.Bytes();
}

// A section outside the version's range is left out entirely, so the layout shifts with the
// version; a payload given for such a section is ignored.
std::string MainModelFile(const MainFileSpec& spec) {
    std::string bytes = MainFileHeader(spec.binary, spec.version);
    for (const MainSectionRow& row : MainFileSections()) {
        if (spec.version < row.from || spec.version > row.to) continue;
        auto payload = spec.payloads.find(row.section);
        bytes += payload != spec.payloads.end() ? payload->second : EmptySection(spec, row.section);
    }
    return bytes + spec.trailer;
}

std::string CodeVersionTrailer(int code, uint8_t unsignedKind, uint8_t unsignedNarrow,
                               uint8_t signedKind, uint8_t signedNarrow) {
    // The text starts at offset 40, so the descriptor bytes land at offsets 18, 22, 28 and 32.
    // Bytes that are not overwritten keep the 0x07 fill.
    constexpr size_t kAt = 40;
    std::string bytes(90, '\x07');
    bytes[kAt - 22] = static_cast<char>(unsignedKind);
    bytes[kAt - 18] = static_cast<char>(unsignedNarrow);
    bytes[kAt - 12] = static_cast<char>(signedKind);
    bytes[kAt - 8] = static_cast<char>(signedNarrow);
    const std::string text = "written by code version " + std::to_string(code);
    // If the text runs past byte 90, replace lengthens the string; the resize then cuts it back so
    // the trailer stays exactly 90 bytes.
    bytes.replace(kAt, text.size(), text);
    bytes.resize(90, '\0');
    return bytes;
}

// The header always states wireframe version 1; the model version only chooses which empty counts
// follow. For example, version 30 writes the revision and two zero counts (wireframes,
// fault-intersection parts) with no EOD, and version 20 writes the revision and two zero counts
// (flat poly lines, trim vertices).
std::string ModelWireframeFile(bool binary, int version, int revision) {
    ValueWriter w(binary, version);
    if (binary) {
        w.Raw(std::string(1, '\x01') + "Rescue Wireframe File");
    } else {
        w.Raw(Line("Rescue Wireframe File Version %d", 1));
    }
    w.Int(revision);
    if (version > 27) w.Int(0);        // wireframe records
    if (version < 28) w.Int(0).Int(0); // flat poly lines and trim vertices
    if (version > 23) w.Int(0);        // fault-intersection parts
    if (version > 36) w.String("EOD");
    return w.Bytes();
}

} // namespace vtest
