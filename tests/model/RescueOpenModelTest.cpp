// Opening a model: the main file's sections and their version gates, the
// open's steps and failures, relinking and the model wireframe file.

#include "model/RescueOpenModel.h"
#include "FileCallsGuard.h"
#include "MainModelFile.h"
#include "SampleModel.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "WireframeRecordBytes.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueProgressReporter.h"
#include "core/RescuePropertyValue.h"
#include "core/RescueSideFileCalls.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueColorTable.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using vtest::MainFileSpec;
using vtest::MainModelFile;
using vtest::MainSection;
using vtest::TempDir;
using vtest::WriteFile;

namespace {

// Collects every text the context reports while reading, in order. Tests then compare the whole
// list with the expected section and relinking sequences, so a missing, extra or reordered step
// fails the comparison.
struct Recorder : RescueProgressReporter {
    void ReportProgress(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// Bundles one open: a context, the recorder hooked into it, and the model the open returns. Tests
// read the model and the error text through this one object.
struct Opened {
    // The context is held by pointer so the destructor can end it at a chosen point, before the
    // recorder that it points to is destroyed.
    std::unique_ptr<RescueIOContext> context = std::make_unique<RescueIOContext>();
    Recorder progress;
    std::unique_ptr<RescueModel> model;
    // The recorder is hooked in before any open, so even the first section's text is captured. It
    // is a member, so the pointer stays valid as long as the object is neither copied nor moved,
    // and no test does either.
    Opened() { context->SetProgressReporter(&progress); }
    // Members would be destroyed in reverse order: model, then recorder, then context. That would
    // leave the context holding a dangling reporter. The explicit resets delete the model while
    // its context still exists, which a later test shows is when the context's current model is
    // cleared. They then end the context while the recorder is still alive.
    ~Opened() {
        model.reset();
        context.reset();
    }
    // Returns the context's whole accumulated error text, copied into a string. Comparing it with
    // "" therefore means nothing was reported since this object was built.
    std::string Errors() const { return context->GetErrorText(); }
};

// The main file is named after its directory, "field", with the suffix chosen by format. Side
// files are named by appending ".wireframe" or ".<id>" to this name.
std::string MainName(bool binary) {
    return binary ? "field.bin" : "field.txt";
}

// Writes the main file into a directory of the model's name and opens the
// directory.
void OpenBytes(Opened& opened, const TempDir& dir, const std::string& bytes, bool binary) {
    // The mkdir result is ignored, so a directory a test already created to place a wireframe file
    // beside the main file is simply reused.
    mkdir(dir.File("field").c_str(), 0755);
    WriteFile(dir.File("field/" + MainName(binary)), bytes);
    // The open is given the directory, not the file. On success it returns a model the caller
    // owns, and on failure it returns null. The reset hands ownership to the bundle either way.
    opened.model.reset(RescueOpenModel(*opened.context, dir.File("field").c_str()));
}

// Takes the first list by value, appends to that copy and returns it. This lets the expected
// progress be written as one expression.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- hand-laid minimal models pin the test writer down ------------------------

std::string HandLaidBinary37() {
    using namespace vtest;
    // Each axis record is its id, its name and its unit string, closed by an "EOD" string. The
    // version-13 layout below lays the same axes without that closing string.
    const std::string axisEnd = BEString("EOD");
    auto axis = [&](int id, const char* name) {
        return BE32(id) + BEString(name) + BEString("m") + axisEnd;
    };
    // The coordinate system is a leading int and a name, a zero, the three axes, five zero ints
    // and then eight zero doubles. The whole of it is closed by "EOD".
    std::string cs = BE32(2) + BEString("Local") + BE32(0) + axis(3, "X") + axis(4, "Y") +
                     axis(5, "Z") + BE32(0) + BE32(0) + BE32(0) + BE32(0) + BE32(0);
    for (int i = 0; i < 8; ++i) cs += BEDouble(0.0);
    cs += BEString("EOD");
    // The binary header is a single version byte, 0x25 (37), followed by the magic text with no
    // line end. Then come the int 77, which the text version-30 header also carries, and the model
    // name.
    std::string bytes =
        std::string(1, '\x25') + "Rescue Model File" + BE32(77) + BEString("Model") + cs;
    for (int i = 0; i < 5; ++i) bytes += BE32(0);           // units .. sections
    bytes += BE32(0) + BE32(0) + BE32(0) + BE32(0);         // reference surfaces .. model groups
    bytes += BE32(0) + BE32(0) + BEString("EOD") + BE32(0); // histories, colour tables, geobodies
    // The rotation is the one non-zero value, 12.5. This lets the tests tell that the reader found
    // it at the right place and not at a neighbouring count.
    bytes += BE32(0) + BE32(0) + BEFloat(12.5f);            // events, intersections, rotation
    bytes += BE32(0) + BE32(0) + BE32(0);                   // geometries, groups, reservoirs
    bytes += BE32(0) + BEString("EOD") + BEString("EOD");   // logical order, model block
    return bytes;
}

// The text version-4 file opens with its own "File Version 4" line. It has no 77 line and no count
// after trim vertices. As before version 14, it carries the wireframe's poly lines and trim
// vertices in the main file.
std::string HandLaidText4() {
    return "File Version 4\n"
           "Model\n"
           "; Coordinate System\nLocal\n0\n"
           "; Coordinate system axis\n3\nX\nm\n"
           "; Coordinate system axis\n4\nY\nm\n"
           "; Coordinate system axis\n5\nZ\nm\n"
           "0\n"
           "0\n0\n0\n0\n0\n" // units .. sections
           "0\n0\n";         // poly lines, trim vertices
}

// In binary version 13 the version byte 0x0d follows directly after the magic, with no 77 int. No
// "EOD" strings appear at all, and the poly lines and trim vertices come inline between sections
// and reference surfaces.
std::string HandLaidBinary13() {
    using namespace vtest;
    auto axis = [](int id, const char* name) { return BE32(id) + BEString(name) + BEString("m"); };
    std::string bytes = std::string(1, '\x0d') + "Rescue Model File" + BEString("Model") +
                        BEString("Local") + BE32(0) + axis(3, "X") + axis(4, "Y") + axis(5, "Z") +
                        BE32(0) + BE32(0) + BE32(0) + BE32(0) + BE32(0);
    for (int i = 0; i < 8; ++i) bytes += BEDouble(0.0);
    for (int i = 0; i < 5; ++i) bytes += BE32(0);   // units .. sections
    bytes += BE32(0) + BE32(0);                     // poly lines, trim vertices
    bytes += BE32(0) + BE32(0) + BE32(0) + BE32(0); // reference surfaces .. model groups
    return bytes;
}

// The axis ids 3 to 5 give the names 'X' + 0, + 1 and + 2, so id 4 becomes "Y". Each axis carries
// a comment line, as in the version-4 text above.
std::string HandLaidText30() {
    std::string axes;
    for (int id = 3; id <= 5; ++id) {
        axes += "; Coordinate system axis\n" + std::to_string(id) + "\n" +
                std::string(1, static_cast<char>('X' + id - 3)) + "\nm\n";
    }
    // The text header names its version on the first line, followed by the 77 line. Its layout
    // from here on matches the binary version-37 file, except that it has no "EOD" strings and no
    // keyed blocks.
    return "Rescue Model File Version 30\n77\nModel\n"
           "; Coordinate System\n2\nLocal\n0\n" +
           axes +
           "0\n"                      // no origin vertex
           "0\n0\n0\n0\n"             // projection ints
           "0\n0\n0\n0\n0\n0\n0\n0\n" // projection doubles
           "0\n0\n0\n0\n0\n"          // units .. sections
           "0\n0\n0\n0\n"             // reference surfaces .. model groups
           "0\n0\n0\n0\n0\n"          // histories .. intersections
           "12.5\n"
           "0\n0\n0\n" // geometries, groups, reservoirs
           "0\n";      // logical order
}

// A default spec writes binary version 37 with the name "Model". Each check changes only the
// format and the version, so the writer's output must match all four hand-laid files byte for
// byte.
TEST(MainModelFileWriter, MatchesHandLaidMinimalModels) {
    MainFileSpec spec;
    EXPECT_EQ(MainModelFile(spec), HandLaidBinary37());
    spec.binary = false;
    spec.version = 4;
    EXPECT_EQ(MainModelFile(spec), HandLaidText4());
    spec.binary = true;
    spec.version = 13;
    EXPECT_EQ(MainModelFile(spec), HandLaidBinary13());
    spec.binary = false;
    spec.version = 30;
    EXPECT_EQ(MainModelFile(spec), HandLaidText30());
}

// The four hand-laid files must open through the real entry point and report no error. This ties
// the writer's format to what the reader accepts, not only to itself.
TEST(MainModelFileWriter, HandLaidModelsOpen) {
    struct Case {
        std::string bytes;
        bool binary;
        int version;
    };
    for (const Case& c : {Case{HandLaidBinary37(), true, 37}, Case{HandLaidText4(), false, 4},
                          Case{HandLaidBinary13(), true, 13}, Case{HandLaidText30(), false, 30}}) {
        SCOPED_TRACE(c.version);
        TempDir dir;
        Opened opened;
        OpenBytes(opened, dir, c.bytes, c.binary);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        EXPECT_STREQ(opened.model->ModelName->GetText(), "Model");
        EXPECT_EQ(opened.model->ReadVersion, c.version);
        EXPECT_EQ(opened.model->BinaryFlag, c.binary ? 1 : 0);
        EXPECT_NE(opened.model->CoordinateSystem, nullptr);
        EXPECT_NE(opened.model->ColorTables, nullptr);
        // The rotation is read from version 25 on. Versions 37 and 30 yield 12.5, while 4 and 13
        // keep 0.
        EXPECT_EQ(opened.model->Rotation, c.version >= 25 ? 12.5f : 0.0f);
        // Before version 14 the main file carries the wireframe, so the model counts it as loaded
        // as soon as the main file is read.
        EXPECT_EQ(opened.model->WireframeLoaded, c.version < 14 ? 1 : 0);
        EXPECT_EQ(opened.Errors(), "");
    }
}

// --- version gates -----------------------------------------------------------------

struct GateCase {
    // True for the big-endian binary form, false for the line-per-value text form.
    bool binary;
    int version;
};

// The fixture has no state of its own; each instance reads one GateCase.
class MainFileGates : public ::testing::TestWithParam<GateCase> {};

// The reader consumes exactly the sections of its version: one more would
// meet the end of the stream, one fewer would leave bytes behind; its
// progress texts are those of the sections it read.
TEST_P(MainFileGates, ReadsTheSectionsOfItsVersionAndNoOthers) {
    // The model is built straight from a stream, bypassing the probe of RescueOpenModel. This lets
    // the test check that exactly the file's bytes were consumed.
    const GateCase c = GetParam();
    MainFileSpec spec;
    spec.binary = c.binary;
    spec.version = c.version;
    // A 254-character name checks that a long string is read whole in both forms.
    spec.name = std::string(254, 'n');
    const std::string bytes = MainModelFile(spec);
    auto file = vtest::StreamOf(bytes);
    RescueIOContext context;
    Recorder progress;
    context.SetProgressReporter(&progress);
    // Without the probe, nothing else would tell the context which form to read, so the format
    // flag is set here by hand.
    context.BinaryFlag = c.binary ? 1 : 0;
    RescueModel model(context, file.get());
    EXPECT_FALSE(context.StreamFailed()) << context.GetErrorText();
    // Ending exactly at the stream's size shows that no section was skipped and none was read past
    // the end of the file.
    EXPECT_EQ(std::ftell(file.get()), static_cast<long>(bytes.size()));
    EXPECT_EQ(progress.texts, vtest::MainFileProgress(c.version));
    EXPECT_EQ(context.CurrentModel, &model);
    EXPECT_EQ(model.ReadVersion, c.version);
    EXPECT_EQ(model.WriteVersion, c.version);
    EXPECT_EQ(context.ReadFileVersion, c.version);
    EXPECT_STREQ(model.ModelName->GetText(), spec.name.c_str());
    EXPECT_EQ(model.Rotation, c.version > 24 ? 12.5f : 0.0f);
    EXPECT_EQ(model.WireframeLoaded, c.version < 14 ? 1 : 0);
    EXPECT_NE(model.ColorTables, nullptr);
    EXPECT_STREQ(context.GetErrorText(), "");
}

// The versions come in neighbouring pairs such as 13/14, 24/25 and 27/28. Each pair lies on either
// side of a gate that the tests below check: the wireframe moving out of the main file, the
// rotation, and the wireframe file's progress texts.
std::vector<GateCase> GateCases() {
    std::vector<GateCase> cases;
    for (int v : {4, 5, 7, 8, 10, 11, 13, 14, 19, 20, 23, 24, 25, 27, 28, 29, 30, 36, 37}) {
        cases.push_back({true, v});
        cases.push_back({false, v});
    }
    return cases;
}

// The instance names read, for example, "binary_v37" or "text_v4".
INSTANTIATE_TEST_SUITE_P(Versions, MainFileGates, ::testing::ValuesIn(GateCases()),
                         [](const ::testing::TestParamInfo<GateCase>& info) {
                             return std::string(info.param.binary ? "binary" : "text") + "_v" +
                                    std::to_string(info.param.version);
                         });

// Every version that the probe accepts opens through RescueOpenModel; a
// text file of version 11 has no header form the probe accepts.
TEST(OpenModelGates, EveryVersionOpensInBothFormsExceptText11) {
    for (const GateCase& c : GateCases()) {
        SCOPED_TRACE(std::to_string(c.version) + (c.binary ? " binary" : " text"));
        MainFileSpec spec;
        spec.binary = c.binary;
        spec.version = c.version;
        TempDir dir;
        Opened opened;
        OpenBytes(opened, dir, MainModelFile(spec), c.binary);
        // The text version-11 header is refused by the probe. The only error is the version
        // message, with no cause line before it.
        if (!c.binary && c.version == 11) {
            EXPECT_EQ(opened.model, nullptr);
            EXPECT_EQ(opened.Errors(), "Model version number is out of range.");
            continue;
        }
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        EXPECT_EQ(opened.model->ReadVersion, c.version);
        // BasePath is the main file's own path, with no trailing separator, although the open was
        // given the directory. Side-file names are built from this path.
        EXPECT_STREQ(opened.model->BasePath, dir.File("field/" + MainName(c.binary)).c_str());
        EXPECT_EQ(opened.context->CurrentModel, opened.model.get());
        // After a successful open, the context no longer holds the geometry registry or the main
        // file stream.
        EXPECT_EQ(opened.context->GeometryRegistry, nullptr);
        EXPECT_EQ(opened.context->MainFile, nullptr);
        EXPECT_EQ(opened.Errors(), "");
    }
}

TEST(MainFileSections, Version37KeyedBlockSetsThePropertiesIdAndSkipsOtherKeys) {
    MainFileSpec spec;
    // The block through the library's own writers.
    RescueIOContext writer;
    // The writer context takes the main file's format, binary version 37. The entries it writes
    // are then laid out just as the reader of that file expects them.
    writer.BinaryFlag = 1;
    writer.FileVersion = 37;
    auto out = vtest::EmptyStream();
    RescuePropertyValue other(writer, 4);
    other.AppendString("ignored");
    // An entry under a key the reader does not know. It must be skipped without touching the model
    // or leaving bytes unread.
    RescueWriteBlockEntry(writer, out.get(), "comment", other);
    RescuePropertyValue id(writer, 4);
    id.AppendInt(4242);
    RescueWriteBlockEntry(writer, out.get(), "properties", id);
    // The empty block closes the list of entries, so the reader stops here.
    RescueWriteEmptyKeyedBlock(writer, out.get());
    // The written entries replace the keyed-block section of an otherwise default main file.
    spec.payloads[MainSection::KeyedBlock] = vtest::Contents(out.get());

    TempDir dir;
    Opened opened;
    OpenBytes(opened, dir, MainModelFile(spec), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    EXPECT_EQ(opened.model->PropertiesId, 4242);
}

// --- progress sequences --------------------------------------------------------------

TEST(OpenModelProgress, DeferredLoadingReportsTheSectionsAndEveryRelinkingText) {
    // The context is left with its default deferral. The wireframe file is present, but the open
    // does not read it.
    TempDir dir;
    Opened opened;
    MainFileSpec spec;
    spec.version = 30;
    mkdir(dir.File("field").c_str(), 0755);
    WriteFile(dir.File("field/field.bin.wireframe"), vtest::ModelWireframeFile(true, 30, 5));
    OpenBytes(opened, dir, MainModelFile(spec), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    // The progress shows the sections and then every relinking text, with no wireframe texts
    // between them.
    EXPECT_EQ(opened.progress.texts, Concat(vtest::MainFileProgress(30), vtest::RelinkProgress()));
    EXPECT_EQ(opened.model->WireframeLoaded, 0);
    EXPECT_EQ(opened.model->WireframeRevision, 0);
    // The model's relink flags stay 0 under the default context.
    EXPECT_EQ(opened.model->LoadGeometryAtRelink, 0);
    EXPECT_EQ(opened.model->LoadPropertiesAtRelink, 0);
}

// Builds the progress the relink reports when it reads the wireframe file. The file's texts go
// into the middle of the relink sequence.
std::vector<std::string> WithWireframe(const std::vector<std::string>& fileTexts) {
    std::vector<std::string> texts = vtest::RelinkProgress();
    // Index 9 lies after the ninth relinking text, the fault-intersection one. The wireframe
    // file's texts are reported at that point.
    auto at = texts.begin() + 9; // after "Relinking fault intersections"
    texts.insert(at, fileTexts.begin(), fileTexts.end());
    return texts;
}

TEST(OpenModelProgress, GeometryLoadingReadsTheModelWireframeFile) {
    struct Case {
        int version;
        std::vector<std::string> wireframeTexts;
    };
    // From version 28 the file opens with a "Wireframe files" text and reports no poly lines or
    // trim vertices. Version 27 reports those two instead of the opening text.
    const std::vector<Case> cases = {
        {30,
         {"Wireframe files", "Blocks wireframe", "Horizons wireframe", "Sections wireframe",
          "Reference surfaces wire frame"}},
        {28,
         {"Wireframe files", "Blocks wireframe", "Horizons wireframe", "Sections wireframe",
          "Reference surfaces wire frame"}},
        {27,
         {"Blocks wireframe", "Horizons wireframe", "Sections wireframe", "Poly Lines",
          "Trim Vertexes", "Reference surfaces wire frame"}},
    };
    for (bool binary : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.version) + (binary ? " binary" : " text"));
            TempDir dir;
            Opened opened;
            // Setting deferral to 0 makes the relink load geometry. That is what opens the model
            // wireframe file during the open.
            opened.context->DeferGeometryData = 0;
            MainFileSpec spec;
            spec.binary = binary;
            spec.version = c.version;
            mkdir(dir.File("field").c_str(), 0755);
            WriteFile(dir.File("field/" + MainName(binary) + ".wireframe"),
                      vtest::ModelWireframeFile(binary, c.version, 5));
            OpenBytes(opened, dir, MainModelFile(spec), binary);
            ASSERT_NE(opened.model, nullptr) << opened.Errors();
            EXPECT_EQ(opened.progress.texts,
                      Concat(vtest::MainFileProgress(c.version), WithWireframe(c.wireframeTexts)));
            EXPECT_EQ(opened.model->WireframeLoaded, 1);
            // The revision counter comes from the file, which was written with revision 5.
            EXPECT_EQ(opened.model->WireframeRevision, 5);
            EXPECT_EQ(opened.Errors(), "");
        }
    }
}

// Before version 14 the wireframe lives in the main file, so no wireframe file is ever opened,
// even when geometry is loaded.
TEST(OpenModelProgress, Version13NeverOpensAWireframeFile) {
    TempDir dir;
    Opened opened;
    opened.context->DeferGeometryData = 0;
    MainFileSpec spec;
    spec.version = 13;
    mkdir(dir.File("field").c_str(), 0755);
    // A file that would be refused loudly, were it opened.
    WriteFile(dir.File("field/field.bin.wireframe"), "Rubbish");
    OpenBytes(opened, dir, MainModelFile(spec), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    EXPECT_EQ(opened.progress.texts, Concat(vtest::MainFileProgress(13), vtest::RelinkProgress()));
    EXPECT_EQ(opened.model->WireframeLoaded, 1);
    EXPECT_EQ(opened.Errors(), "");
    // Asking again returns 0 and leaves the loaded flag and the error text alone. This shows that
    // LoadWireframe does nothing for a version that has no wireframe file.
    EXPECT_EQ(opened.model->LoadWireframe(), 0);
    EXPECT_EQ(opened.model->WireframeLoaded, 1);
    EXPECT_EQ(opened.Errors(), ""); // the file was not even opened
}

// The flat topology of the wireframe: poly lines 100 and 101 from trim
// vertex 200 to 201, and the two vertices.
std::string FlatPolyLines(bool binary, int version) {
    // A count of 2 and then both poly lines running from vertex 200 to vertex 201. They differ
    // only in their last argument.
    wftest::Bytes b(binary, version);
    b.Int(2);
    wftest::PolyLine(b, 100, 200, 201, 1);
    wftest::PolyLine(b, 101, 200, 201, 0);
    return b.out;
}
std::string FlatTrimVertices(bool binary, int version) {
    wftest::Bytes b(binary, version);
    // Each vertex lists both poly lines, 100 and 101, as meeting at it.
    b.Int(2);
    wftest::TrimVertex(b, 200, 1, {100, 101});
    wftest::TrimVertex(b, 201, 2, {100, 101});
    return b.out;
}

// Section 16 of a file before 28, whose edge set has one boundary loop
// along poly line 100: inline in the record before 13, else in the model
// wireframe file.
std::string SectionWithEdgeSet(bool binary, int version) {
    // The record opens with a count of one and a section comment. How the edge set is laid depends
    // on the version.
    vtest::RecordBytes r(binary, version);
    r.Int(1).Comment("; Section");
    // Up to version 12, the IJ surface record (id 116) is followed inline by the edge set, then by
    // the surface kind, the section id and the name. Later versions leave the edge set to the
    // wireframe file.
    if (version <= 12) {
        surftest::IJSurfaceRecord(r, 116);
        wftest::Bytes edgeSet(binary, version);
        wftest::EdgeSet(edgeSet, 0, {{100}});
        r.Raw(edgeSet.out).Int(RescueSurfaceFault).Int(16).String("Fault 16");
    } else {
        surftest::SectionRecord(r, 16, "Fault 16", RescueSurfaceFault, 0);
    }
    return r.Bytes();
}

// The one wireframe, the section's: its edge set, both poly lines (100
// through the loop, 101 as a leftover) and both vertices.
void ExpectSectionWireframe(RescueModel& model) {
    // There is exactly one wireframe and no loose entries in the set. Any duplicate left from an
    // earlier load would fail this check.
    ASSERT_EQ(model.WireframeSet->WireframeCount(), 1);
    EXPECT_EQ(model.WireframeSet->EntryCount(), 0);
    auto* section = dynamic_cast<RescueSection*>(model.Sections->GetItem(0));
    ASSERT_NE(section, nullptr);
    RescueWireframe* wireframe = section->Wireframe;
    // The section's wireframe is the same object as the set's first wireframe, not a copy.
    ASSERT_EQ(wireframe, model.WireframeSet->GetWireframe(0));
    ASSERT_EQ(wireframe->EdgeSetCount(), 1);
    EXPECT_EQ(section->GetEdgeSet(), wireframe->EdgeSets->GetItem(0));
    ASSERT_EQ(wireframe->PolyLineCount(), 2);
    // The loop's poly line comes first and the leftover one second, which is the order of ids in
    // the file.
    EXPECT_EQ(wireframe->PolyLines->GetItem(0)->id, 100);
    EXPECT_EQ(wireframe->PolyLines->GetItem(1)->id, 101);
    EXPECT_EQ(wireframe->TrimVertexCount(), 2);
}

// Before 14 the main file carries the wireframe; relinking places it into
// the section's wireframe without opening a wireframe file, whether or not
// geometry is loaded at relinking.
TEST(OpenModelRelinking, AVersion12MainFilePlacesItsWireframeIntoTheOwnersWireframe) {
    // Binary and text with deferral, and binary with geometry loaded. In every case the result
    // must be the same section wireframe, because a version-12 file has no separate wireframe file
    // to read.
    for (auto [binary, defer] : {std::pair{true, 1}, std::pair{false, 1}, std::pair{true, 0}}) {
        SCOPED_TRACE(std::string(binary ? "binary" : "text") + (defer ? "" : ", loading geometry"));
        TempDir dir;
        Opened opened;
        opened.context->DeferGeometryData = defer;
        MainFileSpec spec;
        spec.binary = binary;
        spec.version = 12;
        // The section, poly lines and trim vertices are all given in their version-12 layout. The
        // relink joins them by their ids.
        spec.payloads[MainSection::Sections] = SectionWithEdgeSet(binary, 12);
        spec.payloads[MainSection::PolyLines] = FlatPolyLines(binary, 12);
        spec.payloads[MainSection::TrimVertices] = FlatTrimVertices(binary, 12);
        OpenBytes(opened, dir, MainModelFile(spec), binary);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        EXPECT_EQ(opened.Errors(), "");
        EXPECT_EQ(opened.model->WireframeLoaded, 1);
        ExpectSectionWireframe(*opened.model);
    }
}

// The open relinks the lists that refer to others by id: a fault
// intersection and an event description name section 16, and the colour
// table of the colour-table list gets its model.
TEST(OpenModelRelinking, IntersectionsEventsAndColourTablesAreRelinked) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TempDir dir;
        Opened opened;
        MainFileSpec spec;
        spec.binary = binary;
        // Section 16 is a fault, laid as in version 37, in a file of the default version.
        vtest::RecordBytes sections(binary, 37);
        sections.Int(1);
        surftest::SectionRecord(sections, 16, "Fault 16", RescueSurfaceFault, 0);
        vtest::RecordBytes intersections(binary, 37);
        // Intersection 40 names section 16 first and 0 second. The relink resolves 0 to no
        // section.
        intersections.Int(1).Comment("; FaultIntersection").Int(40).Int(16).Int(0).Eod();
        vtest::RecordBytes events(binary, 37);
        // Event 60 lists one section, 16, as its last values.
        events.Int(1).Comment("; EventDescr").Int(60).Int(0).Int(1).Int(16).Eod();
        vtest::RecordBytes tables(binary, 37);
        // The colour-table list holds one table, 70, under the name "Logs". The table's own end
        // block comes before the list's.
        tables.Int(1).Int(4).String("Logs").Comment("; Color Table").Int(70).Int(7).Eod().Eod();
        spec.payloads[MainSection::Sections] = sections.Bytes();
        spec.payloads[MainSection::FaultIntersections] = intersections.Bytes();
        spec.payloads[MainSection::EventDescriptions] = events.Bytes();
        spec.payloads[MainSection::ColorTables] = tables.Bytes();
        OpenBytes(opened, dir, MainModelFile(spec), binary);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        RescueModel& model = *opened.model;
        RescueObject* section = model.Sections->GetItem(0);
        auto* intersection =
            dynamic_cast<RescueFaultIntersection*>(model.FaultIntersections->GetItem(0));
        auto* event = dynamic_cast<RescueEventDescr*>(model.EventDescriptions->GetItem(0));
        auto* list = dynamic_cast<RescueColorTableList*>(model.ColorTables);
        ASSERT_TRUE(section && intersection && event && list);
        EXPECT_EQ(intersection->model, &model);
        EXPECT_EQ(intersection->FirstSection, section);
        // An id of 0 finds no section and leaves the pointer null.
        EXPECT_EQ(intersection->SecondSection, nullptr);
        ASSERT_EQ(event->Sections->Count(), 1);
        EXPECT_EQ(event->Sections->GetItem(0), section);
        ASSERT_EQ(list->count, 1);
        // Each table of the list gets its model set during the relink.
        EXPECT_EQ(list->tables[0]->model, &model);
    }
}

// From version 24 on the model wireframe file ends with the fault
// intersections' part: here the loop id of intersection 40.
TEST(OpenModelRelinking, AVersion24WireframeFileGivesTheFaultIntersectionItsLoop) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TempDir dir;
        Opened opened;
        opened.context->DeferGeometryData = 0;
        MainFileSpec spec;
        spec.binary = binary;
        spec.version = 24;
        vtest::RecordBytes intersections(binary, 24);
        // At version 24 the intersection record has no end block, unlike the version-37 record
        // above.
        intersections.Int(1).Comment("; FaultIntersection").Int(40).Int(0).Int(0);
        spec.payloads[MainSection::FaultIntersections] = intersections.Bytes();
        wftest::Bytes w(binary, 24);
        // The binary wireframe header puts its version byte 0x01 before the magic. The text header
        // states "Version 1" on its own line.
        w.Raw(binary ? std::string(1, '\x01') + "Rescue Wireframe File"
                     : std::string("Rescue Wireframe File Version 1\n"));
        w.Int(2).Int(0).Int(0);   // revision, flat poly lines and trim vertices
        w.Int(1).Int(40).Int(12); // one part: intersection 40, loop 12
        mkdir(dir.File("field").c_str(), 0755);
        WriteFile(dir.File("field/" + MainName(binary) + ".wireframe"), w.out);
        OpenBytes(opened, dir, MainModelFile(spec), binary);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        EXPECT_EQ(opened.Errors(), "");
        EXPECT_EQ(opened.model->WireframeLoaded, 1);
        auto* intersection =
            dynamic_cast<RescueFaultIntersection*>(opened.model->FaultIntersections->GetItem(0));
        ASSERT_NE(intersection, nullptr);
        // The loop id 12 comes from the wireframe file's part, not from the main file.
        EXPECT_EQ(intersection->LoopId, 12);
    }
}

// --- the model wireframe file ---------------------------------------------------------

TEST(ModelWireframeFile, LoadingTwiceReadsTwiceAndAWrongHeaderKeepsWhatIsLoaded) {
    TempDir dir;
    Opened opened;
    MainFileSpec spec;
    spec.version = 30;
    OpenBytes(opened, dir, MainModelFile(spec), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    RescueModel& model = *opened.model;
    const std::string wireframe = dir.File("field/field.bin.wireframe");

    // With no wireframe file beside the model, the load returns 0 and reports nothing.
    EXPECT_EQ(model.LoadWireframe(), 0); // no file: silent
    EXPECT_EQ(opened.Errors(), "");
    WriteFile(wireframe, vtest::ModelWireframeFile(true, 30, 1));
    EXPECT_EQ(model.LoadWireframe(), 1);
    WriteFile(wireframe, vtest::ModelWireframeFile(true, 30, 2));
    // A second load reads the file again rather than keeping the first result. The revision
    // changes from 1 to 2.
    EXPECT_EQ(model.LoadWireframe(), 1);
    EXPECT_EQ(model.WireframeRevision, 2);
    EXPECT_NE(model.WireframeSet, nullptr);

    // The magic is wrong by one letter, so the header check refuses the file.
    WriteFile(wireframe, "Rescue Wirefrane File Version 1\n3\n");
    EXPECT_EQ(model.LoadWireframe(), 0);
    EXPECT_EQ(opened.Errors(), "Not a Rescue Wireframe File:" + wireframe);
    // A refused header leaves the earlier load in place: it stays flagged as loaded with revision
    // 2.
    EXPECT_EQ(model.WireframeLoaded, 1);
    EXPECT_EQ(model.WireframeRevision, 2);

    // The direct reader, given the main file's path, still meets the refused header and returns 0.
    // After a valid revision-9 file is written it returns 1, and the revision follows.
    EXPECT_EQ(model.ReadWireframeFile(model.BasePath, 1), 0); // same header, counter only
    WriteFile(wireframe, vtest::ModelWireframeFile(true, 30, 9));
    EXPECT_EQ(model.ReadWireframeFile(model.BasePath, 1), 1);
    EXPECT_EQ(model.WireframeRevision, 9);
}

// The version-27 model wireframe file of the section above: its edge set,
// then the flat poly lines and trim vertices; with an intersection, the
// part of intersection 40 naming loop 400 of that edge set.
std::string SectionWireframeFile27(bool binary, int revision, bool intersection = false) {
    // A version-27 wireframe file: header, revision, the section's edge set, then the flat poly
    // lines and trim vertices. It ends with the fault-intersection parts.
    wftest::Bytes w(binary, 27);
    w.Raw(binary ? std::string(1, '\x01') + "Rescue Wireframe File"
                 : std::string("Rescue Wireframe File Version 1\n"));
    w.Int(revision);
    wftest::EdgeSet(w, 0, {{100}});
    w.Raw(FlatPolyLines(binary, 27)).Raw(FlatTrimVertices(binary, 27));
    if (intersection) {
        // One part: intersection 40 with loop 400.
        w.Int(1).Int(40).Int(400);
    } else {
        w.Int(0); // no fault-intersection parts
    }
    return w.out;
}

// Each load first unloads what the one before read: the section's
// wireframe holds one edge set and two poly lines however often it loads.
TEST(ModelWireframeFile, LoadingTwiceLeavesOneSetOfWireframeObjects) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TempDir dir;
        Opened opened;
        MainFileSpec spec;
        spec.binary = binary;
        spec.version = 27;
        spec.payloads[MainSection::Sections] = SectionWithEdgeSet(binary, 27);
        mkdir(dir.File("field").c_str(), 0755);
        WriteFile(dir.File("field/" + MainName(binary) + ".wireframe"),
                  SectionWireframeFile27(binary, 4));
        OpenBytes(opened, dir, MainModelFile(spec), binary);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        RescueModel& model = *opened.model;
        // With the default deferral the open leaves the wireframe file unread. The first load
        // below is its first read.
        EXPECT_EQ(model.WireframeLoaded, 0);
        for (int load = 0; load < 2; ++load) {
            SCOPED_TRACE(load);
            // Each pass must rebuild the same objects. A load that kept what the pass before read
            // would show two edge sets or four poly lines.
            EXPECT_EQ(model.LoadWireframe(), 1) << opened.Errors();
            EXPECT_EQ(model.WireframeLoaded, 1);
            ExpectSectionWireframe(model);
        }
        EXPECT_EQ(opened.Errors(), "");
    }
}

// Loading the wireframe at the open relinks the fault intersections' parts:
// intersection 40 gets an edge set of its own holding a copy of the loop
// that its first section's edge set has.
TEST(ModelWireframeFile, TheOpenCopiesAFaultIntersectionsLoopFromItsSection) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TempDir dir;
        Opened opened;
        // Loading geometry at the open reads the wireframe file, which holds the intersection's
        // part.
        opened.context->DeferGeometryData = 0;
        MainFileSpec spec;
        spec.binary = binary;
        spec.version = 27;
        spec.payloads[MainSection::Sections] = SectionWithEdgeSet(binary, 27);
        vtest::RecordBytes intersections(binary, 27);
        // Intersection 40 names section 16 as its first section.
        intersections.Int(1).Comment("; FaultIntersection").Int(40).Int(16).Int(0);
        spec.payloads[MainSection::FaultIntersections] = intersections.Bytes();
        mkdir(dir.File("field").c_str(), 0755);
        WriteFile(dir.File("field/" + MainName(binary) + ".wireframe"),
                  SectionWireframeFile27(binary, 4, true));
        OpenBytes(opened, dir, MainModelFile(spec), binary);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        // The section's IJ surface has no triplet file: the relink that
        // loads it reports it.
        EXPECT_EQ(opened.Errors(),
                  vtest::MissingSideFiles("Rescue Triplet File:", opened.model->BasePath, {118}));
        RescueModel& model = *opened.model;
        auto* intersection =
            dynamic_cast<RescueFaultIntersection*>(model.FaultIntersections->GetItem(0));
        ASSERT_NE(intersection, nullptr);
        EXPECT_EQ(intersection->LoopId, 400);
        ASSERT_NE(intersection->EdgeSetStub, nullptr);
        // Resolving the stub against the model yields the intersection's own edge set, holding the
        // one copied loop.
        RescueEdgeSet* own = intersection->EdgeSetStub->Resolve(&model, 1);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->BoundaryLoops.Count(), 1);
    }
}

TEST(ModelWireframeFile, ADamagedBodyIsReportedAndUnloaded) {
    TempDir dir;
    Opened opened;
    MainFileSpec spec;
    spec.version = 30;
    OpenBytes(opened, dir, MainModelFile(spec), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    const std::string wireframe = dir.File("field/field.bin.wireframe");
    const std::string whole = vtest::ModelWireframeFile(true, 30, 1);
    // Dropping the last two bytes leaves a valid header with a body that ends early.
    WriteFile(wireframe, whole.substr(0, whole.size() - 2));
    EXPECT_EQ(opened.model->LoadWireframe(), 0);
    EXPECT_EQ(opened.Errors(), "Damaged Rescue Wireframe File:" + wireframe);
    // The failed load leaves the model unloaded and its wireframe set empty. Nothing read before
    // the break survives.
    EXPECT_EQ(opened.model->WireframeLoaded, 0);
    EXPECT_EQ(opened.model->WireframeSet->WireframeCount(), 0);
}

// A body that breaks after the wireframe records and the section's stub
// were read leaves neither behind, nor what the load before it read.
TEST(ModelWireframeFile, ADamagedBodyUnloadsWhatItAndTheLoadBeforeRead) {
    TempDir dir;
    Opened opened;
    MainFileSpec spec;
    spec.version = 30;
    vtest::RecordBytes sections(true, 30);
    sections.Int(1);
    surftest::SectionRecord(sections, 16, "Fault 16", RescueSurfaceFault, 0);
    spec.payloads[MainSection::Sections] = sections.Bytes();
    OpenBytes(opened, dir, MainModelFile(spec), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    RescueModel& model = *opened.model;
    auto* section = dynamic_cast<RescueSection*>(model.Sections->GetItem(0));
    ASSERT_NE(section, nullptr);
    // Two wireframe records, the section's stub of edge set 300 in
    // wireframe 50, no fault-intersection parts.
    wftest::Bytes w(true, 30);
    // Binary version-30 header followed by revision 1.
    w.Raw(std::string(1, '\x01') + "Rescue Wireframe File").Int(1);
    w.Int(2);
    // Two wireframe records, 50 and 51, each of seven ints (its id, the section type, section 16
    // and four zeros) and ten floats.
    for (int id : {50, 51}) {
        w.Ints({id, RescueTypeSection, 16, 0, 0, 0, 0});
        for (int n = 0; n < 10; ++n) w.Float(0);
    }
    // One part naming wireframe 50 and edge set 300. This is what gives the section its edge-set
    // stub.
    w.Int(1).Int(50).Int(300); // the section's part
    // No fault-intersection parts, the last value of the body.
    w.Int(0);
    const std::string wireframe = dir.File("field/field.bin.wireframe");
    WriteFile(wireframe, w.out);
    ASSERT_EQ(model.LoadWireframe(), 1) << opened.Errors();
    ASSERT_EQ(model.WireframeSet->WireframeCount(), 2);
    ASSERT_NE(section->EdgeSetStub, nullptr);
    EXPECT_EQ(section->EdgeSetStub->ObjectId(), 300);

    // The same body cut two bytes short, so it breaks only inside the last value.
    WriteFile(wireframe, w.out.substr(0, w.out.size() - 2));
    EXPECT_EQ(model.LoadWireframe(), 0);
    EXPECT_EQ(opened.Errors(), "Damaged Rescue Wireframe File:" + wireframe);
    EXPECT_EQ(model.WireframeLoaded, 0);
    EXPECT_EQ(model.WireframeSet->WireframeCount(), 0);
    // The wireframes and the stub that the earlier, whole load set up are gone too, not only those
    // of the broken load.
    EXPECT_EQ(model.WireframeSet->FindWireframe(50), nullptr);
    EXPECT_EQ(section->EdgeSetStub, nullptr);
}

// --- failures of the open ------------------------------------------------------------

TEST(OpenModelFailures, PathsWithoutAModelAndVersionsOutsideTheRange) {
    TempDir dir;
    {
        Opened opened;
        // A path that does not exist gives two lines: the file-system cause, then the version
        // message. No model is left in the context.
        opened.model.reset(RescueOpenModel(*opened.context, dir.File("nothing").c_str()));
        EXPECT_EQ(opened.model, nullptr);
        EXPECT_EQ(opened.Errors(), "No such file or directory: " + dir.File("nothing") +
                                       "\nModel version number is out of range.");
        EXPECT_EQ(opened.context->CurrentModel, nullptr);
    }
    {
        Opened opened;
        MainFileSpec spec;
        std::string bytes = MainModelFile(spec);
        // The version byte is raised to 38, one above the newest version the tests read, so the
        // probe refuses the file.
        bytes[0] = 38;
        OpenBytes(opened, dir, bytes, true);
        EXPECT_EQ(opened.model, nullptr);
        EXPECT_EQ(opened.Errors(), "Model version number is out of range.");
    }
}

// A main file that cannot be taken at all: the line before the version
// message says what the file system showed; a file that is there and holds
// bytes of no known header adds no such line.
TEST(OpenModelFailures, AMainFileThatCannotBeTakenSaysWhy) {
    struct Case {
        const char* name;
        // Lays out the directory; answers the path to open and the line
        // expected before the version message ("" for none).
        std::function<std::pair<std::string, std::string>(const TempDir&)> make;
    };
    // Each case lays out the directory itself. It returns the path to open and the cause line
    // expected before the version message.
    const std::vector<Case> cases = {
        {"missing path",
         [](const TempDir& dir) {
             const std::string path = dir.File("nothing");
             return std::pair{path, "No such file or directory: " + path};
         }},
        {"missing file in a missing directory",
         [](const TempDir& dir) {
             const std::string path = dir.File("gone/field.bin");
             return std::pair{path, "No such file or directory: " + path};
         }},
        {"directory without its main file",
         [](const TempDir& dir) {
             mkdir(dir.File("field").c_str(), 0755);
             // The directory holds a main file under another name. The open looks only for the
             // file named after the directory.
             WriteFile(dir.File("field/other.bin"), MainModelFile(MainFileSpec()));
             const std::string path = dir.File("field");
             return std::pair{path, "A directory without a model file of its name: " + path};
         }},
        {"side file whose main file is missing",
         [](const TempDir& dir) {
             // A side file's name leads the open to its main file, "field.bin". Because that file
             // is missing, the message names the main file, not the side file.
             WriteFile(dir.File("field.bin.12"), "side");
             return std::pair{dir.File("field.bin.12"), "No such file: " + dir.File("field.bin")};
         }},
        {"main file that is a directory",
         [](const TempDir& dir) {
             mkdir(dir.File("field").c_str(), 0755);
             mkdir(dir.File("field/field.bin").c_str(), 0755);
             return std::pair{dir.File("field"),
                              "Not a regular file: " + dir.File("field/field.bin")};
         }},
        {"main file that is a pipe",
         [](const TempDir& dir) {
             // A pipe is not a regular file, so it is refused before anything is read from it.
             mkfifo(dir.File("field.bin").c_str(), 0600);
             return std::pair{dir.File("field.bin"),
                              "Not a regular file: " + dir.File("field.bin")};
         }},
        {"empty main file",
         [](const TempDir& dir) {
             WriteFile(dir.File("field.bin"), "");
             return std::pair{dir.File("field.bin"), "Empty file: " + dir.File("field.bin")};
         }},
        {"main file of no known header",
         [](const TempDir& dir) {
             WriteFile(dir.File("field.bin"), "Rescue? no.\n");
             // The file exists and holds bytes, but no known header, so only the version message
             // appears.
             return std::pair{dir.File("field.bin"), std::string()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto [path, cause] = c.make(dir);
        Opened opened;
        opened.model.reset(RescueOpenModel(*opened.context, path.c_str()));
        EXPECT_EQ(opened.model, nullptr);
        EXPECT_EQ(opened.Errors(),
                  (cause.empty() ? "" : cause + "\n") + "Model version number is out of range.");
        EXPECT_EQ(opened.context->CurrentModel, nullptr);
    }
}

TEST(OpenModelFailures, ARecordCutShortFailsTheOpenAndReleasesEverything) {
    MainFileSpec spec;
    // One global geometry whose record stops after its id.
    vtest::ValueWriter geometries(true, 37);
    // A count of one geometry with its id 9, and then no further bytes of the record.
    geometries.Int(1).Int(9);
    spec.payloads[MainSection::GlobalGeometries] = geometries.Bytes();
    TempDir dir;
    Opened opened;
    OpenBytes(opened, dir, MainModelFile(spec), true);
    EXPECT_EQ(opened.model, nullptr);
    EXPECT_EQ(opened.Errors(),
              "Truncated or damaged main model file:" + dir.File("field/field.bin"));
    EXPECT_EQ(opened.context->CurrentModel, nullptr);
    EXPECT_EQ(opened.context->MainFile, nullptr);
    // The failed open releases the model, the main file stream and the property registry from the
    // context.
    EXPECT_EQ(opened.context->PropertyRegistry, nullptr);
}

TEST(OpenModelFailures, EveryPrefixOfAModelOpensOrFailsWithAMessage) {
    for (const GateCase c : {GateCase{true, 37}, GateCase{false, 37}, GateCase{true, 13},
                             GateCase{false, 30}, GateCase{false, 4}}) {
        MainFileSpec spec;
        spec.binary = c.binary;
        spec.version = c.version;
        const std::string bytes = MainModelFile(spec);
        TempDir dir;
        // Each failed prefix must add text to the error that keeps growing. Its length before the
        // open is taken so that the addition can be seen.
        RescueIOContext context; // reused: every open starts afresh
        for (size_t size = 0; size < bytes.size(); ++size) {
            mkdir(dir.File("field").c_str(), 0755);
            WriteFile(dir.File("field/" + MainName(c.binary)), bytes.substr(0, size));
            const size_t before = std::strlen(context.GetErrorText());
            std::unique_ptr<RescueModel> model(RescueOpenModel(context, dir.File("field").c_str()));
            // A prefix may open, for example once the last value has been read. A null model,
            // though, must come with a new message and no current model.
            if (!model) {
                EXPECT_GT(std::strlen(context.GetErrorText()), before)
                    << "v" << c.version << " prefix " << size;
                EXPECT_EQ(context.CurrentModel, nullptr);
            }
        }
        WriteFile(dir.File("field/" + MainName(c.binary)), bytes);
        std::unique_ptr<RescueModel> model(RescueOpenModel(context, dir.File("field").c_str()));
        ASSERT_NE(model, nullptr) << context.GetErrorText();
        EXPECT_EQ(context.CurrentModel, model.get());
        EXPECT_EQ(model->ReadVersion, c.version);
        // The full file still opens after all the failed prefixes on the same context, and its
        // model gets id 1.
        EXPECT_EQ(model->id, 1);
    }
}

// A text main file ends every value with its line end, the last one too:
// any cut of it, also one inside the header's line or inside the last
// value (version 27 ends with the rotation), fails the open.
TEST(OpenModelFailures, EveryCutOfATextMainFileFailsTheOpen) {
    for (int version : {37, 30, 27, 4}) {
        MainFileSpec spec;
        spec.binary = false;
        spec.version = version;
        const std::string bytes = MainModelFile(spec);
        TempDir dir;
        const std::string main = dir.File("field/field.txt");
        const std::string truncated = "Truncated or damaged main model file:" + main;
        // Every proper prefix must fail. Size 0 gives the empty-file cause and then the version
        // message. A cut inside the header gives only the version message, and any later cut gives
        // the truncation message.
        for (size_t size = 0; size < bytes.size(); ++size) {
            Opened opened;
            OpenBytes(opened, dir, bytes.substr(0, size), false);
            EXPECT_EQ(opened.model, nullptr) << "v" << version << " cut at " << size;
            const std::string errors = opened.Errors();
            const std::string refused = size == 0 ? "Empty file: " + main + "\n" : "";
            EXPECT_TRUE(errors == truncated ||
                        errors == refused + "Model version number is out of range.")
                << "v" << version << " cut at " << size << ": " << errors;
        }
        // The header without its line end is read up to the end of the stream, which counts as
        // truncation, not as a refused header.
        const std::string header = vtest::MainFileHeader(false, version);
        for (const std::string& cut :
             {header.substr(0, header.size() - 1), bytes.substr(0, bytes.size() - 1)}) {
            Opened opened;
            OpenBytes(opened, dir, cut, false);
            EXPECT_EQ(opened.model, nullptr) << "v" << version;
            EXPECT_EQ(opened.Errors(), truncated) << "v" << version;
        }
        if (version == 27) {
            // Version 27 ends with "12.5\n". Dropping the last three bytes leaves "12", a value
            // that looks whole but has no line end.
            ASSERT_EQ(bytes.substr(bytes.size() - 5), "12.5\n");
            Opened opened;
            OpenBytes(opened, dir, bytes.substr(0, bytes.size() - 3), false); // "12"
            EXPECT_EQ(opened.model, nullptr);
            EXPECT_EQ(opened.Errors(), truncated);
        }
        Opened whole;
        OpenBytes(whole, dir, bytes, false);
        ASSERT_NE(whole.model, nullptr) << "v" << version << ": " << whole.Errors();
        // The whole file opens. The rotation is checked only where it is read, from version 25 on.
        if (version >= 25) {
            EXPECT_EQ(whole.model->Rotation, 12.5f);
        }
    }
}

// A model deleted before its context: the context names no model after it.
TEST(OpenModelFailures, ADeletedModelLeavesNoCurrentModelInItsContext) {
    TempDir dir;
    Opened opened;
    OpenBytes(opened, dir, MainModelFile(MainFileSpec{}), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    EXPECT_EQ(opened.context->CurrentModel, opened.model.get());
    opened.model.reset();
    // Deleting the model clears the context's current model. This is why Opened deletes the model
    // before its context.
    EXPECT_EQ(opened.context->CurrentModel, nullptr);
}

TEST(OpenModelFailures, AThrownMessageLeavesAfterEverythingIsReleased) {
    MainFileSpec spec;
    // The trailer announces eight-byte ints, so a count that does not fit in 32 bits can be laid
    // out.
    spec.intWidth = 8;
    spec.trailer = vtest::CodeVersionTrailer(37, 0, 0, 255, 0);
    vtest::ValueWriter lookups(true, 37, 8);
    // The lookup count 2^40 is far beyond a 32-bit int. Reading it makes the open throw the 64-bit
    // message instead of returning.
    lookups.Int(int64_t{1} << 40);
    spec.payloads[MainSection::Lookups] = lookups.Bytes();
    TempDir dir;
    RescueIOContext context;
    mkdir(dir.File("field").c_str(), 0755);
    WriteFile(dir.File("field/field.bin"), MainModelFile(spec));
    try {
        RescueOpenModel(context, dir.File("field").c_str());
        ADD_FAILURE() << "no message thrown";
    } catch (const RescueException& message) {
        EXPECT_STREQ(message.what(), kRescue64BitMessage);
    }
    // By the time the exception reaches the test, the context holds no model, main file stream,
    // geometry registry or property group registry.
    EXPECT_EQ(context.CurrentModel, nullptr);
    EXPECT_EQ(context.MainFile, nullptr);
    EXPECT_EQ(context.GeometryRegistry, nullptr);
    EXPECT_EQ(context.PropertyGroupRegistry, nullptr);
}

// A message thrown while a side file is read during relinking fails that
// file alone: its message, then the file's own, and the model opens with
// relinking carried through to its end.
TEST(OpenModelFailures, AMessageThrownInASideFileFailsOnlyThatFile) {
    MainFileSpec spec;
    spec.intWidth = 8;
    spec.trailer = vtest::CodeVersionTrailer(37, 0, 0, 255, 0);
    TempDir dir;
    Opened opened;
    opened.context->DeferGeometryData = 0;
    mkdir(dir.File("field").c_str(), 0755);
    const std::string wireframe = dir.File("field/field.bin.wireframe");
    // The revision counter, the body's first value, does not fit in 32 bits.
    WriteFile(wireframe,
              std::string(1, '\x25') + "Rescue Wireframe File" + vtest::BE64(uint64_t{1} << 40));
    OpenBytes(opened, dir, MainModelFile(spec), true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    // The thrown message is recorded and then followed by the file's own damaged-file line. The
    // open still returns a model.
    EXPECT_EQ(opened.Errors(),
              std::string(kRescue64BitMessage) + "\nDamaged Rescue Wireframe File:" + wireframe);
    EXPECT_EQ(opened.model->WireframeLoaded, 0);
    // The last progress text is the final relinking step. The relink therefore carried on past the
    // failed wireframe file.
    EXPECT_EQ(opened.progress.texts.back(), "Relinking global geometry property groups");
    EXPECT_EQ(opened.context->CurrentModel, opened.model.get());
    EXPECT_FALSE(opened.context->StreamFailed());
}

// --- integer formats announced by the trailer ---------------------------------------

TEST(OpenModelTrailer, EightByteAndLittleEndianModelsAreRead) {
    struct Case {
        int width;
        bool little;
        uint8_t unsignedKind, unsignedNarrow, signedKind, signedNarrow;
        int code;
    };
    // Eight-byte big-endian, four-byte little-endian, eight-byte little-endian and four-byte
    // big-endian cases. Each trailer carries its own code and kind values.
    for (const Case& c : {Case{8, false, 0, 0, 255, 0, 37}, Case{4, true, 4, 1, 4, 1, 37},
                          Case{8, true, 4, 0, 255, 0, 40}, Case{4, false, 0, 0, 255, 0, 36}}) {
        SCOPED_TRACE(std::to_string(c.width) + (c.little ? " little" : " big"));
        MainFileSpec spec;
        spec.intWidth = c.width;
        spec.littleEndian = c.little;
        spec.trailer = vtest::CodeVersionTrailer(c.code, c.unsignedKind, c.unsignedNarrow,
                                                 c.signedKind, c.signedNarrow);
        TempDir dir;
        Opened opened;
        OpenBytes(opened, dir, MainModelFile(spec), true);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        EXPECT_STREQ(opened.model->ModelName->GetText(), "Model");
        EXPECT_EQ(opened.model->IntWidth, c.width);
        // A big-endian file sets the byte swap and a little-endian one clears it. This is the
        // opposite of what the flag's name might suggest.
        EXPECT_EQ(opened.model->IntSwap, c.little ? 0 : 1);
        EXPECT_EQ(opened.model->UnsignedWidth, c.width);
        // The rotation is found at its place after all the wider or swapped ints before it, so
        // every int was read with the right width.
        EXPECT_EQ(opened.model->Rotation, 12.5f);
    }
}

TEST(OpenModelTrailer, TextFilesAndReusedContextsKeepTheFormats) {
    TempDir dir;
    RescueIOContext context;
    // A text file has no trailer, so it must not reset the int width a context already holds.
    context.IntWidth = 8; // as a previous binary open may have left it
    MainFileSpec spec;
    spec.binary = false;
    mkdir(dir.File("field").c_str(), 0755);
    WriteFile(dir.File("field/field.txt"), MainModelFile(spec));
    std::unique_ptr<RescueModel> model(RescueOpenModel(context, dir.File("field").c_str()));
    ASSERT_NE(model, nullptr) << context.GetErrorText();
    EXPECT_EQ(context.IntWidth, 8);
    EXPECT_EQ(model->IntWidth, 8);
}

// --- the sample model: missing side files and every prefix of its main file ---------

// The names of the files the side-file readers open while it lives.
class OpenedFiles : public vtest::FileCallsGuard {
public:
    // The guard installs the recording calls for its own life. Clearing the shared list first
    // means each test sees only the names asked for during its own opens.
    OpenedFiles() : FileCallsGuard(Recording()) { Names().clear(); }
    static std::vector<std::string>& Names() {
        // The list is a function-local static because the Open replacement is a captureless
        // lambda, which can reach it only this way.
        static std::vector<std::string> names;
        return names;
    }
    bool Asked(const std::string& name) const {
        return std::find(Names().begin(), Names().end(), name) != Names().end();
    }

private:
    static RescueFileCalls Recording() {
        RescueFileCalls calls = RescueStandardFileCalls();
        calls.Open = [](const char* name, const char* mode) {
            // Only opens for reading are recorded, so files the tests write themselves do not
            // appear. The file is still opened in earnest, so a missing file fails as it would
            // without the guard, and its name is recorded all the same.
            if (!std::strchr(mode, 'w')) Names().emplace_back(name);
            return std::fopen(name, mode);
        };
        return calls;
    }
};

// The sample model with a section beside it, whose IJ surface keeps its Z
// values in a triplet file that is never written.
constexpr int kSectionId = 1501;

// Returns the sample writer's error, or "" once the main file and its wireframe file are written.
std::string SampleWithSection(const TempDir& dir, bool binary) {
    MainFileSpec spec;
    const std::string error = vtest::WriteSampleSideFiles(dir.Path(), binary, spec);
    if (!error.empty()) return error;
    vtest::RecordBytes sections(binary, 37);
    sections.Int(1);
    // Section 1501, named "Fault", with kind 1. Its IJ surface names a triplet file that is never
    // written.
    surftest::SectionRecord(sections, kSectionId, "Fault", 1, 0);
    spec.payloads[MainSection::Sections] = sections.Bytes();
    const std::string main = dir.File(vtest::SampleMainFile(binary));
    WriteFile(main, MainModelFile(spec));
    // The model wireframe file holds the section's part: no edge-set stub.
    vtest::RecordBytes wireframe(binary, 37);
    wireframe.Raw(binary ? std::string(1, '\x01') + "Rescue Wireframe File"
                         : "Rescue Wireframe File Version 1\n");
    wireframe.Int(1).Int(0); // revision, no wireframe records
    wireframe.Int(0).Eod();  // the section's part
    wireframe.Int(0).Eod();  // no fault-intersection parts, the end block
    WriteFile(main + ".wireframe", wireframe.Bytes());
    return "";
}

TEST(OpenModelSideFiles, AMissingSideFileIsReportedOncePerFile) {
    struct Case {
        const char* label;
        bool removeProperties;
        bool removeOthers; // the geometry file and the model wireframe file
    };
    for (bool binary : {true, false}) {
        for (const Case& c : {Case{"properties", true, false}, Case{"others", false, true},
                              Case{"all", true, true}}) {
            SCOPED_TRACE(std::string(c.label) + (binary ? " binary" : " text"));
            TempDir dir;
            ASSERT_EQ(SampleWithSection(dir, binary), "");
            const std::string main = dir.File(vtest::SampleMainFile(binary));
            std::vector<std::string> properties, others;
            for (int n = 0; n < 2; ++n) {
                // The sample's two property arrays have consecutive ids, and each is stored in a
                // side file named after its id.
                properties.push_back(main + "." + std::to_string(vtest::kSampleFirstArrayId + n));
            }
            std::unique_ptr<RescueModel> written;
            {
                // The geometry's id is the one its record holds.
                RescueIOContext probe;
                // A separate context opens the written model once, only to learn the global
                // geometry's id. That id names the geometry's side file.
                written.reset(RescueOpenModel(probe, main.c_str()));
                ASSERT_NE(written, nullptr) << probe.GetErrorText();
                ASSERT_EQ(written->GlobalGeometries->Count(), 1);
                others.push_back(main + "." +
                                 std::to_string(written->GlobalGeometries->GetItem(0)->id));
                written.reset();
            }
            others.push_back(main + ".wireframe");
            // For section 1501 the triplet file is "<main>.1603". This matches the 16 → 118
            // pairing seen in an earlier test.
            const std::string triplet = main + "." + std::to_string(kSectionId + 100 + 2);
            ASSERT_FALSE(vtest::FileExists(triplet));
            for (const std::string& name : properties) ASSERT_TRUE(vtest::FileExists(name));
            for (const std::string& name : others) ASSERT_TRUE(vtest::FileExists(name));
            if (c.removeProperties) {
                for (const std::string& name : properties) std::remove(name.c_str());
            }
            if (c.removeOthers) {
                for (const std::string& name : others) std::remove(name.c_str());
            }

            OpenedFiles opened;
            Opened open;
            // With no deferral, the relink loads the geometry, its properties and the wireframe
            // file during the open.
            open.context->DeferGeometryData = 0; // as the browser opens
            open.context->DeferPropertyData = 0;
            open.model.reset(RescueOpenModel(*open.context, main.c_str()));
            ASSERT_NE(open.model, nullptr) << open.Errors();
            // Each missing side file that a record names is reported once,
            // in the order the relink loads them; the model wireframe file,
            // which no record names, is not.
            std::string expected = "Unable to open Rescue Triplet File:" + triplet;
            if (c.removeOthers) expected += "\nUnable to open Rescue Geometry File:" + others[0];
            if (c.removeProperties) {
                for (const std::string& name : properties) expected += "\nUnable to open " + name;
            }
            EXPECT_EQ(open.Errors(), expected);
            // Every side file was asked for, the missing ones too.
            EXPECT_TRUE(opened.Asked(triplet));
            for (const std::string& name : properties) EXPECT_TRUE(opened.Asked(name)) << name;
            for (const std::string& name : others) EXPECT_TRUE(opened.Asked(name)) << name;

            ASSERT_EQ(open.model->GlobalGeometries->Count(), 1);
            auto* geometry = static_cast<RescueGeometry*>(open.model->GlobalGeometries->GetItem(0));
            ASSERT_EQ(geometry->Properties->Count(), 2);
            for (int p = 0; p < 2; ++p) {
                auto* property = static_cast<RescueProperty*>(geometry->Properties->GetItem(p));
                // A removed property file leaves its array without values. The property itself is
                // still listed under the geometry.
                EXPECT_EQ(property->array->HasValues(), !c.removeProperties);
            }
            // With the wireframe file gone, the model stays unloaded, but its section is still
            // read from the main file.
            EXPECT_EQ(open.model->WireframeLoaded, c.removeOthers ? 0 : 1);
            EXPECT_EQ(open.model->Sections->Count(), 1);
        }
    }
}

// Only the main file is cut; the side files stay whole. A main file this
// small is cut at every byte.
TEST(OpenModelFailures, EveryPrefixOfTheSampleModelOpensOrFailsWithAMessage) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TempDir dir;
        MainFileSpec spec;
        ASSERT_EQ(vtest::WriteSampleSideFiles(dir.Path(), binary, spec), "");
        const std::string bytes = MainModelFile(spec);
        const std::string main = dir.File(vtest::SampleMainFile(binary));
        std::map<std::string, std::string> sides;
        for (int n = 0; n < 2; ++n) {
            const std::string name = main + "." + std::to_string(vtest::kSampleFirstArrayId + n);
            // The side files are saved now, to show at the end that no failed open changed them.
            sides[name] = vtest::ReadFile(name);
        }
        sides[main + ".wireframe"] = vtest::ReadFile(main + ".wireframe");

        // With no deferral, any prefix that does open reads the side files as well.
        RescueIOContext context; // reused: every open starts afresh
        context.DeferGeometryData = 0;
        context.DeferPropertyData = 0;
        for (size_t size = 0; size < bytes.size(); ++size) {
            // Only the main file is rewritten at each size. The side files stay whole beside it.
            WriteFile(main, bytes.substr(0, size));
            const size_t before = std::strlen(context.GetErrorText());
            std::unique_ptr<RescueModel> model(RescueOpenModel(context, main.c_str()));
            if (!model) {
                EXPECT_GT(std::strlen(context.GetErrorText()), before) << "prefix " << size;
                EXPECT_EQ(context.CurrentModel, nullptr) << "prefix " << size;
            } else {
                EXPECT_EQ(context.CurrentModel, model.get()) << "prefix " << size;
            }
            // Whether the open succeeds or fails, it leaves neither the main file stream nor the
            // geometry registry in the context.
            EXPECT_EQ(context.MainFile, nullptr) << "prefix " << size;
            EXPECT_EQ(context.GeometryRegistry, nullptr) << "prefix " << size;
        }
        // No open, failed or not, wrote to a side file.
        for (const auto& [name, contents] : sides)
            EXPECT_EQ(vtest::ReadFile(name), contents) << name;

        // The whole file opens after all the failed ones, with nothing new
        // in the error text and its side data loaded.
        WriteFile(main, bytes);
        const std::string before = context.GetErrorText();
        std::unique_ptr<RescueModel> model(RescueOpenModel(context, main.c_str()));
        ASSERT_NE(model, nullptr) << context.GetErrorText();
        // The whole file's open adds nothing to the error text gathered by the failed prefixes.
        EXPECT_EQ(context.GetErrorText(), before);
        EXPECT_EQ(context.CurrentModel, model.get());
        EXPECT_EQ(model->id, 1);
        EXPECT_EQ(model->Units->Count(), 3);
        ASSERT_EQ(model->GlobalGeometries->Count(), 1);
        auto* geometry = static_cast<RescueGeometry*>(model->GlobalGeometries->GetItem(0));
        // The geometry and both property arrays load in full, showing that the reused context kept
        // nothing from the failed opens.
        EXPECT_FALSE(geometry->LoadFailed());
        ASSERT_EQ(geometry->Properties->Count(), 2);
        for (int p = 0; p < 2; ++p) {
            auto* property = static_cast<RescueProperty*>(geometry->Properties->GetItem(p));
            EXPECT_TRUE(property->array->HasValues()) << p;
        }
    }
}

} // namespace
