// What hangs off a geometry, end to end: models laid out as files (main
// file and geometry files), opened as the browser opens them, with the
// wellbore cells, curved-pillar links, stair-stepped faults and time-step
// groups resolved through real geometries, then written, unloaded and
// loaded again.

#include "IJSurfaceRecordBytes.h"
#include "MainModelFile.h"
#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescuePillar.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueStairSteppedFault.h"
#include "model/RescueSurface.h"
#include "model/RescueTimeStepGroup.h"
#include "model/RescueWellbore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::MainFileSpec;
using vtest::MainModelFile;
using vtest::MainSection;
using vtest::ReadFile;
using vtest::RecordBytes;
using vtest::TempDir;
using vtest::WriteFile;

namespace {

const std::string kEnd = "abracadabra jump jump";

// --- hand-laid files ------------------------------------------------------------------

// The parts of a corner-point body that the tests vary; everything else is
// empty: no surface cells or maps, no reference surfaces, all statuses 0.
struct Body {
    int ni = 2;
    int nj = 2;
    int nk = 2;
    std::vector<std::pair<int, int>> wellboreCells; // (wellbore id, kept int)
    std::string faults; // the fault list (count and records); empty for none
};

// The body as a geometry file of format 3 holds it, in the form and model
// version of r.
void BodyBytes(RecordBytes& r, const Body& b) {
    const int v = r.Version();
    r.Comment("; Rescue Geometry").Float(-999).Int(b.ni).Int(b.nj).Int(b.nk);
    for (int n = 0; n < b.ni * b.nj; ++n) r.Int(0); // no pillars: nodes from the axes
    r.Int(0);                                       // surface cells
    r.Int(static_cast<int>(b.wellboreCells.size()));
    for (auto [wellbore, kept] : b.wellboreCells) r.Int(wellbore).Int(kept).EodFrom37();
    for (int k = 0; k < b.nk; ++k) r.Int(10 + k); // layer values
    r.Int(0).Int(0);                              // no reference surfaces
    r.Float(0).Float(0).Float(0).Int(0);          // offsets, thickness, lap type
    const int cells = (b.ni - 1) * (b.nj - 1) * (b.nk - 1);
    r.Comment("; RescueBitArray").Int(cells).Int(2);
    for (int w = 0; w < cells / 16 + 1; ++w) r.Unsigned(0);
    r.EodFrom37();
    r.Int(0); // surface-to-grid maps
    if (v >= 30) {
        if (b.faults.empty()) {
            r.Int(0);
        } else {
            r.Raw(b.faults);
        }
    }
    if (v >= 33) r.Int(0).Int(0).Int(0).Int(0); // no map, descriptions, unstructured or radial grid
    r.EodFrom37();
}

// A whole geometry file of format 3: header, write counter, body, end record.
std::string GeometryFile(bool binary, int version, int counter, const Body& body) {
    RecordBytes r(binary, version);
    r.Raw(binary ? vtest::Byte(3) + "Rescue Geometry File" : "Rescue Geometry File Version 3\n");
    r.Int(counter);
    BodyBytes(r, body);
    r.Raw(binary ? vtest::BEString(kEnd) : kEnd + "\n");
    return r.Bytes();
}

// A global geometry's record on a grid of ni x nj x nk nodes (axis n with
// origin 1000 n and step 10 (n + 1)); no units, properties or refinements.
void GeometryRecord(RecordBytes& r, int id, const Body& b) {
    const int v = r.Version();
    r.Comment("; Geometry").Int(id);
    vtest::GridRecord(r, id + 1, 2,
                      {{.count = b.ni, .origin = 0, .step = 10},
                       {.count = b.nj, .origin = 1000, .step = 20},
                       {.count = b.nk, .origin = 2000, .step = 30}});
    if (v >= 28) r.Int(0).Int(0); // geometry units, properties
    if (v >= 33) {
        for (int n = 0; n < 9; ++n) r.Int(0); // LGR header: not a refinement
        r.Int(0).Int(0).Int(0);               // no weights
        r.Int(0);                             // no refinements
    }
    r.EodFrom37();
}

// A wellbore without samplings or surfaces, on a grid of two stations.
void WellboreRecord(RecordBytes& r, int id, const std::string& name) {
    vtest::GridRecord(r, id + 1, 0, {{.lowBound = 1, .count = 2}});
    r.Int(id);
    r.Comment("; Triplet Array").Float(-999).Int(id + 2).EodFrom37();
    r.String(name).Int(0).Int(0).EodFrom37();
}

using pgtest::IntsValue;

using ijtest::FaultRecord;

// The coordinate system of MainModelFile's default (version 6 on) with
// another orientation.
std::string CoordinateSystem(bool binary, int version, int orientation) {
    vtest::ValueWriter w(binary, version);
    auto axis = [&](int id, const char* name) {
        w.Comment("; Coordinate system axis").Int(id).String(name).String("m");
        if (version >= 37) w.String("EOD");
    };
    w.Comment("; Coordinate System");
    if (version >= 20) w.Int(2);
    w.String("Local").Int(orientation);
    axis(3, "X");
    axis(4, "Y");
    axis(5, "Z");
    w.Int(0).Int(0).Int(0).Int(0).Int(0);
    for (int i = 0; i < 8; ++i) w.Double(0.0);
    if (version >= 37) w.String("EOD");
    return w.Bytes();
}

// --- opening ----------------------------------------------------------------------------

// A model directory holding one main file and its side files.
struct ModelDir {
    explicit ModelDir(bool binary) : main(dir.File(binary ? "field.bin" : "field.txt")) {}
    std::string Side(int id) const { return main + "." + std::to_string(id); }
    TempDir dir;
    std::string main;
};

// An open model with its context; the model goes first.
struct Opened {
    std::unique_ptr<RescueIOContext> context = std::make_unique<RescueIOContext>();
    std::unique_ptr<RescueModel> model;
    Opened(const std::string& path, bool loadGeometry, bool loadProperties = false) {
        context->DeferGeometryData = loadGeometry ? 0 : 1;
        context->DeferPropertyData = loadProperties ? 0 : 1;
        model.reset(RescueOpenModel(*context, path.c_str()));
    }
    ~Opened() {
        model.reset();
        context.reset();
    }
    std::string Errors() const { return context->GetErrorText(); }
    // The errors so far; the text is empty again after them.
    std::string TakeErrors() {
        std::string text = Errors();
        delete context->ErrorText;
        context->ErrorText = nullptr;
        return text;
    }
    RescueGeometry* Geometry(int n) const {
        return dynamic_cast<RescueGeometry*>(model->GlobalGeometries->GetItem(n));
    }
    // The record of the geometry as the model's context writes it in the
    // model's form, at the model's own version unless another is given.
    std::string WriteRecord(RescueGeometry* geometry, int version = 0) const {
        context->FileVersion = version ? version : model->ReadVersion;
        context->BinaryFlag = model->BinaryFlag;
        model->WriteVersion = context->FileVersion;
        vtest::File out = EmptyStream();
        geometry->Write(out.get());
        return Contents(out.get());
    }
};

bool Holds(RescueTypedSet* set, RescueObject* object) {
    for (int n = 0; set && n < set->Count(); ++n)
        if (set->GetItem(n) == object) return true;
    return false;
}

class EndToEnd : public ::testing::TestWithParam<Form> {};

std::string FormName(const ::testing::TestParamInfo<Form>& info) {
    return vtest::FormName()(info);
}

// --- wellbore cells ------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Forms, EndToEnd, ::testing::ValuesIn(vtest::Forms({30, 33, 37})),
                         FormName);

TEST_P(EndToEnd, WellboreCellsJoinTheirWellboresThroughTheGeometriesThatOwnThem) {
    const Form form = GetParam();
    ModelDir files(form.binary);
    // Geometry 41 crosses both wellbores and names one that does not exist;
    // geometry 42 crosses the first wellbore too.
    Body first;
    first.wellboreCells = {{501, 7}, {502, 8}, {999, 9}};
    Body second;
    second.wellboreCells = {{501, 10}};
    RecordBytes wellbores(form.binary, form.version);
    wellbores.Int(2);
    WellboreRecord(wellbores, 501, "W-1");
    WellboreRecord(wellbores, 502, "W-2");
    RecordBytes geometries(form.binary, form.version);
    geometries.Int(2);
    GeometryRecord(geometries, 41, first);
    GeometryRecord(geometries, 42, second);
    MainFileSpec spec;
    spec.binary = form.binary;
    spec.version = form.version;
    spec.payloads[MainSection::Wellbores] = wellbores.Bytes();
    spec.payloads[MainSection::GlobalGeometries] = geometries.Bytes();
    WriteFile(files.main, MainModelFile(spec));
    const std::string firstFile = GeometryFile(form.binary, form.version, 4, first);
    WriteFile(files.Side(41), firstFile);
    WriteFile(files.Side(42), GeometryFile(form.binary, form.version, 4, second));

    {
        // Loading geometry at relink: the cells resolve while the model opens.
        Opened opened(files.main, true);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        // The wellbores' trajectory files are not there: the relink reports
        // each as it loads it.
        EXPECT_EQ(opened.TakeErrors(),
                  vtest::MissingSideFiles("Rescue Triplet File:", files.main, {503, 504}));
        RescueModel& model = *opened.model;
        ASSERT_EQ(model.Wellbores->Count(), 2);
        auto* w1 = dynamic_cast<RescueWellbore*>(model.Wellbores->GetItem(0));
        auto* w2 = dynamic_cast<RescueWellbore*>(model.Wellbores->GetItem(1));
        ASSERT_NE(w1, nullptr);
        ASSERT_NE(w2, nullptr);
        EXPECT_EQ(w1->id, 501);
        EXPECT_EQ(w2->id, 502);
        ASSERT_EQ(model.GlobalGeometries->Count(), 2);
        RescueGeometry* g1 = opened.Geometry(0);
        RescueGeometry* g2 = opened.Geometry(1);
        ASSERT_NE(g1, nullptr);
        ASSERT_NE(g2, nullptr);
        EXPECT_EQ(g1->Loaded, 1);
        EXPECT_FALSE(g1->LoadFailed());

        struct Expected {
            RescueGeometry* geometry;
            int index;
            RescueWellbore* wellbore;
            int wellboreId;
            int kept;
        };
        const Expected cells[] = {{g1, 0, w1, 501, 7},
                                  {g1, 1, w2, 502, 8},
                                  {g1, 2, nullptr, 999, 9},
                                  {g2, 0, w1, 501, 10}};
        ASSERT_EQ(g1->WellboreCells->Count(), 3);
        ASSERT_EQ(g2->WellboreCells->Count(), 1);
        for (const Expected& e : cells) {
            auto* cell =
                dynamic_cast<RescueWellboreCell*>(e.geometry->WellboreCells->GetItem(e.index));
            ASSERT_NE(cell, nullptr) << e.wellboreId;
            EXPECT_EQ(cell->Geometry, e.geometry) << e.wellboreId;
            EXPECT_EQ(cell->Wellbore, e.wellbore) << e.wellboreId;
            EXPECT_EQ(cell->WellboreId, e.wellboreId);
            EXPECT_EQ(cell->Value, e.kept);
        }
        // Both geometries' cells of the first wellbore share its one set.
        ASSERT_EQ(w1->Cells->Count(), 2);
        EXPECT_EQ(w1->Cells->GetItem(0), g1->WellboreCells->GetItem(0));
        EXPECT_EQ(w1->Cells->GetItem(1), g2->WellboreCells->GetItem(0));
        ASSERT_EQ(w2->Cells->Count(), 1);
        EXPECT_EQ(w2->Cells->GetItem(0), g1->WellboreCells->GetItem(1));

        // Unloading drops the geometry's cells from their wellbores' sets.
        g1->Unload();
        EXPECT_EQ(g1->Loaded, 0);
        EXPECT_EQ(g1->WellboreCells->Count(), 0);
        ASSERT_EQ(w1->Cells->Count(), 1);
        EXPECT_EQ(w1->Cells->GetItem(0), g2->WellboreCells->GetItem(0));
        EXPECT_EQ(w2->Cells->Count(), 0);

        // A query loads the body again, and the new cells join again.
        EXPECT_EQ(g1->CellStatus(0, 0, 0), 0);
        EXPECT_EQ(g1->Loaded, 1);
        ASSERT_EQ(g1->WellboreCells->Count(), 3);
        EXPECT_EQ(w1->Cells->Count(), 2);
        EXPECT_TRUE(Holds(w1->Cells, g1->WellboreCells->GetItem(0)));
        ASSERT_EQ(w2->Cells->Count(), 1);
        EXPECT_EQ(w2->Cells->GetItem(0), g1->WellboreCells->GetItem(1));
        auto* again = dynamic_cast<RescueWellboreCell*>(g1->WellboreCells->GetItem(1));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->Geometry, g1);

        // Writing rewrites the geometry file with the cells as they were
        // read, the unmatched wellbore id included, under the next counter.
        opened.WriteRecord(g1);
        EXPECT_EQ(opened.Errors(), "");
        EXPECT_EQ(ReadFile(files.Side(41)), GeometryFile(form.binary, form.version, 5, first));
    }
    WriteFile(files.Side(41), firstFile);
    {
        // Deferred: no body and no cell until a query needs the body, and
        // then only that geometry's cells.
        Opened opened(files.main, false);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        auto* w1 = dynamic_cast<RescueWellbore*>(opened.model->Wellbores->GetItem(0));
        ASSERT_NE(w1, nullptr);
        RescueGeometry* g1 = opened.Geometry(0);
        ASSERT_NE(g1, nullptr);
        EXPECT_EQ(g1->Loaded, 0);
        EXPECT_EQ(g1->WellboreCells->Count(), 0);
        EXPECT_EQ(w1->Cells->Count(), 0);

        // At write version 9 the record is the body itself, cells included:
        // read for the write from the geometry file, which stays as it was,
        // and dropped again afterwards.
        RescueGeometry* g2 = opened.Geometry(1);
        ASSERT_NE(g2, nullptr);
        RecordBytes inline9(form.binary, 9);
        inline9.Comment("; Rescue Geometry").Float(-999).Int(2).Int(2).Int(2);
        inline9.Int(0).Int(0).Int(0).Int(0);    // no pillars
        inline9.Int(0).Int(1).Int(501).Int(10); // no surface cells; one wellbore cell
        inline9.Int(10).Int(11).Int(0).Int(0).Float(0).Float(0).Float(0).Int(0);
        EXPECT_EQ(opened.WriteRecord(g2, 9), inline9.Bytes());
        EXPECT_EQ(g2->Loaded, 0);
        EXPECT_EQ(g2->WellboreCells->Count(), 0);
        EXPECT_EQ(w1->Cells->Count(), 0);
        EXPECT_EQ(ReadFile(files.Side(42)), GeometryFile(form.binary, form.version, 4, second));

        EXPECT_EQ(g1->CellStatus(0, 0, 0), 0);
        ASSERT_EQ(g1->WellboreCells->Count(), 3);
        ASSERT_EQ(w1->Cells->Count(), 1);
        EXPECT_EQ(w1->Cells->GetItem(0), g1->WellboreCells->GetItem(0));
        EXPECT_EQ(g2->Loaded, 0);
        EXPECT_EQ(opened.Errors(), "");
    }
}

// --- stair-stepped faults -----------------------------------------------------------------

// Two faults on the IJ surface 170 of section 70, one on an IJ surface that
// does not exist; the second carries data-container set 905.
const std::vector<RescueIJKCellPair> kFirstPairs = {{0, 0, 0, 1, 2, 1, 0, 0, 3, -1},
                                                    {0, 1, 1, 2, 5, 1, 1, 1, 4, 6}};
const std::vector<RescueIJKCellPair> kSecondPairs = {{1, 1, 0, 5, 0, 0, 1, 0, 6, 0}};
constexpr int kFaultContainers = 905;
// The triplet array of IJ surface 170, whose file the tests do not write.
constexpr int kFaultTriplet = 172;

// Lays out the model of the fault tests in the directory: the section, and
// geometry 41 whose body (returned) holds the three faults, in a geometry
// file of counter 1.
Body LayFaultModel(const ModelDir& files, const Form& form) {
    const int v = form.version;
    RecordBytes faults(form.binary, v);
    faults.Int(3);
    FaultRecord(faults, 801, 170, kFirstPairs);
    FaultRecord(faults, 802, 170, kSecondPairs, kFaultContainers);
    FaultRecord(faults, 803, 999, {});
    Body body;
    body.ni = 3;
    body.nk = 3;
    body.faults = faults.Bytes();

    RecordBytes sections(form.binary, v);
    sections.Int(1);
    surftest::SectionRecord(sections, 70, "F1", 1, 0);
    RecordBytes geometries(form.binary, v);
    geometries.Int(1);
    GeometryRecord(geometries, 41, body);
    MainFileSpec spec;
    spec.binary = form.binary;
    spec.version = v;
    spec.payloads[MainSection::Sections] = sections.Bytes();
    spec.payloads[MainSection::GlobalGeometries] = geometries.Bytes();
    WriteFile(files.main, MainModelFile(spec));
    WriteFile(files.Side(41), GeometryFile(form.binary, v, 1, body));
    return body;
}

TEST_P(EndToEnd, StairSteppedFaultsRelinkWriteAndUnloadWithTheirGeometry) {
    const Form form = GetParam();
    const int v = form.version;
    ModelDir files(form.binary);
    const Body body = LayFaultModel(files, form);
    const auto& firstPairs = kFirstPairs;
    const auto& secondPairs = kSecondPairs;

    Opened opened(files.main, true);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    // The section's IJ surface has no triplet file: the relink reports it
    // as it loads it.
    EXPECT_EQ(opened.TakeErrors(),
              vtest::MissingSideFiles("Rescue Triplet File:", files.main, {kFaultTriplet}));
    ASSERT_EQ(opened.model->Sections->Count(), 1);
    auto* section = dynamic_cast<RescueSurface*>(opened.model->Sections->GetItem(0));
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->IJSurfaces->Count(), 1);
    auto* ij = dynamic_cast<RescueIJSurface*>(section->IJSurfaces->GetItem(0));
    ASSERT_NE(ij, nullptr);
    EXPECT_EQ(ij->id, 170);
    RescueGeometry* geometry = opened.Geometry(0);
    ASSERT_NE(geometry, nullptr);

    // What the faults read and resolved, as the version holds it: faces
    // from 33, local-grid ids from 37 (else 0 and -1).
    auto expectFaults = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(geometry->StairSteppedFaults->Count(), 3);
        const std::vector<RescueIJKCellPair>* pairs[] = {&firstPairs, &secondPairs, nullptr};
        for (int n = 0; n < 3; ++n) {
            auto* fault =
                dynamic_cast<RescueStairSteppedFault*>(geometry->StairSteppedFaults->GetItem(n));
            ASSERT_NE(fault, nullptr);
            EXPECT_EQ(fault->id, 801 + n);
            EXPECT_EQ(fault->Geometry, geometry);
            EXPECT_EQ(fault->IJSurface, n < 2 ? ij : nullptr);
            EXPECT_EQ(fault->DataContainerSetId, n == 1 && v >= 37 ? kFaultContainers : 0);
            const int count = pairs[n] ? static_cast<int>(pairs[n]->size()) : 0;
            ASSERT_EQ(fault->CellPairCount, count);
            EXPECT_EQ(fault->GetCellPair(count), nullptr);
            for (int p = 0; p < count; ++p) {
                const RescueIJKCellPair& e = (*pairs[n])[p];
                const RescueIJKCellPair* got = fault->GetCellPair(p);
                ASSERT_NE(got, nullptr);
                const std::vector<int> expected = {
                    e.i1, e.j1, e.k1, v >= 33 ? e.face1 : 0, v >= 37 ? e.lgrid1 : -1,
                    e.i2, e.j2, e.k2, v >= 33 ? e.face2 : 0, v >= 37 ? e.lgrid2 : -1};
                const std::vector<int> actual = {got->i1,     got->j1,    got->k1, got->face1,
                                                 got->lgrid1, got->i2,    got->j2, got->k2,
                                                 got->face2,  got->lgrid2};
                EXPECT_EQ(actual, expected) << "fault " << n << " pair " << p;
            }
        }
        ASSERT_EQ(ij->StairSteppedFaults->Count(), 2);
        EXPECT_EQ(ij->StairSteppedFaults->GetItem(0), geometry->StairSteppedFaults->GetItem(0));
        EXPECT_EQ(ij->StairSteppedFaults->GetItem(1), geometry->StairSteppedFaults->GetItem(1));
    };
    expectFaults("loaded at relink");

    // A loaded geometry rewrites its file: the faults come back byte for
    // byte, under the next counter.
    const std::string record = opened.WriteRecord(geometry);
    EXPECT_EQ(opened.Errors(), "");
    EXPECT_EQ(ReadFile(files.Side(41)), GeometryFile(form.binary, v, 2, body));
    expectFaults("after writing");

    // Unloading deletes the faults, and they leave their IJ surface.
    geometry->Unload();
    EXPECT_EQ(geometry->Loaded, 0);
    EXPECT_EQ(geometry->StairSteppedFaults->Count(), 0);
    EXPECT_EQ(ij->StairSteppedFaults->Count(), 0);

    // An unloaded geometry of a model that loads geometry at relink reads
    // its file for the write, writes it again and unloads once more.
    EXPECT_EQ(opened.WriteRecord(geometry), record);
    EXPECT_EQ(opened.Errors(), "");
    EXPECT_EQ(ReadFile(files.Side(41)), GeometryFile(form.binary, v, 3, body));
    EXPECT_EQ(geometry->Loaded, 0);
    EXPECT_EQ(geometry->StairSteppedFaults->Count(), 0);
    EXPECT_EQ(ij->StairSteppedFaults->Count(), 0);

    // Saved elsewhere, the body is read from where the model came from and
    // written where it goes; the source stays as it was.
    ModelDir target(form.binary);
    opened.model->SetSourcePath(files.main.c_str());
    opened.model->SetBasePath(target.main.c_str());
    EXPECT_EQ(opened.WriteRecord(geometry), record);
    // From version 37 the second fault names data-container set 905, whose
    // file this model does not have: the copy to the new place is reported.
    const std::string source = files.Side(kFaultContainers);
    EXPECT_EQ(opened.TakeErrors(),
              v < 37 ? ""
                     : "Unable to open Rescue Data Container File:" + source +
                           "\nData-container set 905: unable to copy Rescue Data Container "
                           "File " +
                           source + " to " + target.Side(kFaultContainers));
    EXPECT_FALSE(vtest::FileExists(target.Side(kFaultContainers)));
    EXPECT_EQ(ReadFile(target.Side(41)), GeometryFile(form.binary, v, 4, body));
    EXPECT_EQ(ReadFile(files.Side(41)), GeometryFile(form.binary, v, 3, body));
    EXPECT_EQ(geometry->Loaded, 0);
    EXPECT_EQ(ij->StairSteppedFaults->Count(), 0);

    // Loading (twice: the second load replaces the first body) attaches
    // the faults once.
    EXPECT_EQ(geometry->Load(), 1);
    EXPECT_EQ(geometry->Load(), 1);
    expectFaults("loaded again");
    EXPECT_EQ(geometry->WriteCounter, 4);
    EXPECT_EQ(opened.Errors(), "");
}

// A data-container file holding no container, under this write counter.
std::string EmptyContainerFile(bool binary, int counter) {
    RecordBytes r(binary, 37);
    pgtest::FileHead(r, counter);
    r.Int(0).String(kEnd);
    return r.Bytes();
}

TEST(StairSteppedFaultsEndToEnd, WithPropertyDataLoadedAFaultRewritesItsContainersWithTheBody) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const Form form{binary, 37};
        ModelDir files(binary);
        const Body body = LayFaultModel(files, form);
        WriteFile(files.Side(kFaultContainers), EmptyContainerFile(binary, 4));

        Opened opened(files.main, true, true);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        EXPECT_EQ(opened.TakeErrors(),
                  vtest::MissingSideFiles("Rescue Triplet File:", files.main, {kFaultTriplet}));
        RescueGeometry* geometry = opened.Geometry(0);
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(geometry->StairSteppedFaults->Count(), 3);
        // The set is made by the write, not by reading.
        auto* fault =
            dynamic_cast<RescueStairSteppedFault*>(geometry->StairSteppedFaults->GetItem(1));
        ASSERT_NE(fault, nullptr);
        EXPECT_EQ(fault->DataContainerSet, nullptr);

        // The fault reads its set for the write, names it by the same id and
        // writes its file again.
        const std::string record = opened.WriteRecord(geometry);
        EXPECT_EQ(opened.Errors(), "");
        EXPECT_EQ(ReadFile(files.Side(41)), GeometryFile(binary, 37, 2, body));
        EXPECT_NE(fault->DataContainerSet, nullptr);
        EXPECT_EQ(ReadFile(files.Side(kFaultContainers)), EmptyContainerFile(binary, 5));

        // Saved elsewhere from an unloaded body, the set goes with it and
        // the source stays as it was.
        geometry->Unload();
        ModelDir target(binary);
        opened.model->SetSourcePath(files.main.c_str());
        opened.model->SetBasePath(target.main.c_str());
        EXPECT_EQ(opened.WriteRecord(geometry), record);
        EXPECT_EQ(opened.Errors(), "");
        EXPECT_EQ(ReadFile(target.Side(41)), GeometryFile(binary, 37, 3, body));
        EXPECT_EQ(ReadFile(target.Side(kFaultContainers)), EmptyContainerFile(binary, 6));
        EXPECT_EQ(ReadFile(files.Side(kFaultContainers)), EmptyContainerFile(binary, 5));
        EXPECT_EQ(geometry->Loaded, 0);
    }
}

// --- curved pillars linked to other columns -------------------------------------------------

// One global geometry of 3 x 2 x 3 nodes written by the library at version
// 37: curved pillars in four columns (column 2 empty), their Z layers at
// 1000, 1050 and 1100.
//   (0, 0) A: from (0, 0, 1000) to (10, 0, 1100); its lower link names
//          (1, 1) at depth 1050.
//   (1, 1) B: from (100, 100, 1000) to (120, 100, 1100); its lower link
//          names the empty column (2, 1) and is inert.
//   (1, 0) C: from (50, 0, 1000) to (50, 20, 1100); its lower link names
//          (0, 0) at depth 1040, its upper link (1, 1) at depth 1060.
//   (0, 1) D: vertical at (0, 100); its lower link names (0, 2), beyond
//          the J axis (the table slot of (1, 0) if J were not checked).
// Returns the geometry's id.
int WriteLinkedPillarModel(const std::string& main, bool binary, int orientation) {
    RescueIOContext context;
    context.ReadFileVersion = context.FileVersion = 37;
    context.BinaryFlag = binary ? 1 : 0;
    RescueModel model(context);
    model.SetBasePath(main.c_str());
    model.BinaryFlag = binary ? 1 : 0;
    model.ReadVersion = model.WriteVersion = 37;
    auto* grid = new RescueGrid(context, 2, 0, 3, 0, 2, 0, 3);
    const float origins[3] = {0, 0, 1000};
    const float steps[3] = {100, 100, 50};
    for (int n = 0; n < 3; ++n) {
        grid->GetAxis(n)->Origin = origins[n];
        grid->GetAxis(n)->Step = steps[n];
    }
    auto* geometry = new RescueGeometry(&model, grid, -999.0f);
    model.GlobalGeometries->Append(geometry);
    const float layers[3] = {1000, 1050, 1100};
    auto curved = [&](int i, int j, RescuePoint top, RescuePoint bottom) {
        RescuePillar* pillar = geometry->SetCurvedPillar(i, j);
        pillar->AddPoint(top);
        pillar->AddPoint(bottom);
        pillar->SetZValues(geometry, layers);
        return pillar;
    };
    auto link = [](int i, int j, float depth) {
        auto* l = new RescuePillarLink();
        l->I = i;
        l->J = j;
        l->Extra = 0;
        l->Depth = depth;
        return l;
    };
    curved(0, 0, {0, 0, 1000}, {10, 0, 1100})->LowerLink = link(1, 1, 1050);
    curved(1, 1, {100, 100, 1000}, {120, 100, 1100})->LowerLink = link(2, 1, 0);
    curved(0, 1, {0, 100, 1000}, {0, 100, 1100})->LowerLink = link(0, 2, 2000);
    RescuePillar* c = curved(1, 0, {50, 0, 1000}, {50, 20, 1100});
    c->LowerLink = link(0, 0, 1040);
    c->UpperLink = link(1, 1, 1060);

    vtest::File records = EmptyStream();
    RecordBytes count(binary, 37);
    count.Int(1);
    std::fwrite(count.Bytes().data(), 1, count.Bytes().size(), records.get());
    geometry->Write(records.get());
    std::fflush(records.get());
    EXPECT_STREQ(context.GetErrorText(), "");
    MainFileSpec spec;
    spec.binary = binary;
    spec.payloads[MainSection::CoordinateSystem] = CoordinateSystem(binary, 37, orientation);
    spec.payloads[MainSection::GlobalGeometries] = Contents(records.get());
    WriteFile(main, MainModelFile(spec));
    return geometry->id;
}

TEST(PillarLinksEndToEnd, ALinkedColumnTakesTheOtherColumnsCurveBeyondTheLinkDepth) {
    struct Node {
        int i, j, k;
        float x, y, z;
    };
    // A corner of cell (0, 0, k).
    struct Corner {
        int k, corner;
        float x, y, z;
    };
    struct Case {
        bool binary;
        int orientation; // 2 (LDF): Z grows downwards; 0 (LUF): upwards
        std::vector<Node> nodes;
        std::vector<Corner> corners;
    };
    const Case cases[] = {
        {true,
         2,
         {// A: its own curve to its link depth (1050 applies neither), then B's.
          {0, 0, 0, 0, 0, 1000},
          {0, 0, 1, 5, 0, 1050},
          {0, 0, 2, 120, 100, 1100},
          // B: its link names a column without a curved pillar.
          {1, 1, 0, 100, 100, 1000},
          {1, 1, 1, 110, 100, 1050},
          {1, 1, 2, 120, 100, 1100},
          // C: above 1060 B's curve, which wins over A's below 1040; deeper
          // than 1060 A's curve.
          {1, 0, 0, 100, 100, 1000},
          {1, 0, 1, 110, 100, 1050},
          {1, 0, 2, 10, 0, 1100},
          // The empty column: the grid axes.
          {2, 1, 1, 200, 100, 1050}},
         // Corner 5 of cell (0, 0, 1) is node (1, 0, 2) on C; corner 2 of
         // cell (0, 0, 0) node (1, 1, 0) on B.
         {{1, 5, 10, 0, 1100}, {0, 2, 100, 100, 1000}}},
        {false,
         0,
         {// A: deeper means lower Z: B's curve below 1050.
          {0, 0, 0, 100, 100, 1000},
          {0, 0, 1, 5, 0, 1050},
          {0, 0, 2, 10, 0, 1100},
          {1, 1, 1, 110, 100, 1050},
          // C: A's curve below 1040, B's above 1060, its own between.
          {1, 0, 0, 0, 0, 1000},
          {1, 0, 1, 50, 10, 1050},
          {1, 0, 2, 120, 100, 1100},
          {2, 1, 2, 200, 100, 1100}},
         {{1, 5, 120, 100, 1100}, {0, 2, 100, 100, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        ModelDir files(c.binary);
        const int id = WriteLinkedPillarModel(files.main, c.binary, c.orientation);
        Opened opened(files.main, false);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        RescueGeometry* geometry = opened.Geometry(0);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->id, id);
        EXPECT_EQ(geometry->Orientation(), c.orientation);
        for (int pass = 0; pass < 2; ++pass) {
            for (const Node& n : c.nodes) {
                float x = -1, y = -1, z = -1;
                EXPECT_EQ(geometry->NodeValues(n.i, n.j, n.k, &x, &y, &z), 1);
                EXPECT_FLOAT_EQ(x, n.x) << n.i << " " << n.j << " " << n.k;
                EXPECT_FLOAT_EQ(y, n.y) << n.i << " " << n.j << " " << n.k;
                EXPECT_FLOAT_EQ(z, n.z) << n.i << " " << n.j << " " << n.k;
            }
            for (const Corner& n : c.corners) {
                float x = -1, y = -1, z = -1;
                geometry->CornerValues(0, 0, n.k, n.corner, &x, &y, &z);
                EXPECT_FLOAT_EQ(x, n.x) << "corner " << n.corner;
                EXPECT_FLOAT_EQ(y, n.y) << "corner " << n.corner;
                EXPECT_FLOAT_EQ(z, n.z) << "corner " << n.corner;
            }
            // A link beyond the grid fails the column's queries.
            float x = -1, y = -1, z = -1;
            try {
                geometry->NodeValues(0, 1, 0, &x, &y, &z);
                ADD_FAILURE() << "a link off the grid answered " << x << " " << y << " " << z;
            } catch (const RescueException& e) {
                EXPECT_STREQ(e.Text(), "Off the grid");
            }
            // Unloaded, the pillars and their links come back from the file.
            geometry->Unload();
        }
        EXPECT_EQ(opened.Errors(), "");
    }
}

// --- time-step groups and local grid refinements ------------------------------------------

// Global geometries of a version-37 model written by the library: root 1
// with refinements a (reference id 5, refined again by a1, 6) and b (8,
// refined by b1, 9); root 2 with one refinement c (5).
struct RefinedModel {
    int root1 = 0, a = 0, a1 = 0, b = 0, b1 = 0, root2 = 0, c = 0;
};

RescueGeometry* NewGeometry(RescueModel& model, int nodes, int referenceId) {
    auto* grid = new RescueGrid(*model.IOContext, 2, 0, nodes, 0, nodes, 0, nodes);
    auto* geometry = new RescueGeometry(&model, grid, -999.0f);
    geometry->ReferenceID = referenceId;
    geometry->LGRType = referenceId ? 3 : 0; // unconstrained: nodes of its own
    return geometry;
}

RefinedModel WriteRefinedModel(const std::string& main, bool binary,
                               const std::function<std::string(const RefinedModel&)>& groups) {
    RescueIOContext context;
    context.ReadFileVersion = context.FileVersion = 37;
    context.BinaryFlag = binary ? 1 : 0;
    RescueModel model(context);
    model.SetBasePath(main.c_str());
    model.BinaryFlag = binary ? 1 : 0;
    model.ReadVersion = model.WriteVersion = 37;
    RescueGeometry* root1 = NewGeometry(model, 3, 0);
    RescueGeometry* a = NewGeometry(model, 2, 5);
    RescueGeometry* a1 = NewGeometry(model, 2, 6);
    RescueGeometry* b = NewGeometry(model, 2, 8);
    RescueGeometry* b1 = NewGeometry(model, 2, 9);
    RescueGeometry* root2 = NewGeometry(model, 3, 0);
    RescueGeometry* c = NewGeometry(model, 2, 5);
    root1->LGRs->Append(a);
    a->LGRs->Append(a1);
    root1->LGRs->Append(b);
    b->LGRs->Append(b1);
    root2->LGRs->Append(c);
    model.GlobalGeometries->Append(root1);
    model.GlobalGeometries->Append(root2);
    const RefinedModel ids{root1->id, a->id, a1->id, b->id, b1->id, root2->id, c->id};

    vtest::File records = EmptyStream();
    RecordBytes count(binary, 37);
    count.Int(2);
    std::fwrite(count.Bytes().data(), 1, count.Bytes().size(), records.get());
    root1->Write(records.get());
    root2->Write(records.get());
    std::fflush(records.get());
    EXPECT_STREQ(context.GetErrorText(), "");
    MainFileSpec spec;
    spec.binary = binary;
    spec.payloads[MainSection::GlobalGeometries] = Contents(records.get());
    spec.payloads[MainSection::GlobalGeometryPropertyGroups] = groups(ids);
    WriteFile(main, MainModelFile(spec));
    return ids;
}

TEST(TimeStepGroupsEndToEnd, LgrBagPairsResolveThroughTheRootsRefinements) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ModelDir files(binary);
        // Pairs: root 1 itself, b1 (found after a's subtree fails), root 2's
        // own reference id 5 (not root 1's), a reference id root 1 does not
        // hold, a root that does not exist, then a.
        auto groups = [&](const RefinedModel& m) {
            RecordBytes r(binary, 37);
            r.Int(1);
            pgtest::GroupHead(r, 600, "Pressure", 0, 0);
            r.Int(2);
            pgtest::TimeStepRecord(
                r, 610, "2001", 0, {},
                {m.root1, 0, m.root1, 9, m.root2, 5, m.root1, 77, 99999, 0, m.root1, 5});
            pgtest::TimeStepRecord(r, 611, "2002", 0, {}, {m.root2, 0});
            r.Eod();
            return r.Bytes();
        };
        const RefinedModel m = WriteRefinedModel(files.main, binary, groups);

        Opened opened(files.main, false);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        EXPECT_EQ(opened.Errors(), "");
        ASSERT_EQ(opened.model->GlobalGeometries->Count(), 2);
        RescueGeometry* root1 = opened.Geometry(0);
        RescueGeometry* root2 = opened.Geometry(1);
        ASSERT_NE(root1, nullptr);
        ASSERT_NE(root2, nullptr);
        ASSERT_EQ(root1->LGRCount(), 2);
        ASSERT_EQ(root2->LGRCount(), 1);
        RescueGeometry* a = root1->GetLGR(0);
        RescueGeometry* b = root1->GetLGR(1);
        ASSERT_EQ(b->LGRCount(), 1);
        RescueGeometry* b1 = b->GetLGR(0);
        RescueGeometry* c = root2->GetLGR(0);
        EXPECT_EQ(a->id, m.a);
        EXPECT_EQ(b1->id, m.b1);
        EXPECT_EQ(c->id, m.c);
        EXPECT_EQ(b1->ParentGeometry, b);
        EXPECT_EQ(b1->RootGeometry(), root1);

        ASSERT_EQ(opened.model->GlobalGeometryPropertyGroups->Count(), 1);
        auto* group = dynamic_cast<RescuePropertyGroup*>(
            opened.model->GlobalGeometryPropertyGroups->GetItem(0));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->TimeStepGroups->Count(), 2);
        auto* first = dynamic_cast<RescueTimeStepGroup*>(group->TimeStepGroups->GetItem(0));
        auto* second = dynamic_cast<RescueTimeStepGroup*>(group->TimeStepGroups->GetItem(1));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);

        EXPECT_EQ(first->PropertyCount(), 0); // resolves the pending pairs
        const RescueGeometry* expected[] = {root1, b1, c, a};
        ASSERT_EQ(first->Geometries->Count(), 4);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(first->Geometries->GetItem(n), expected[n]) << n;
        EXPECT_EQ(second->PropertyCount(), 0);
        ASSERT_EQ(second->Geometries->Count(), 1);
        EXPECT_EQ(second->Geometries->GetItem(0), root2);
        // The refinements came from the records alone: no body was read.
        for (RescueGeometry* g : {root1, a, b, b1, root2, c}) EXPECT_EQ(g->Loaded, 0) << g->id;

        // Written back, each geometry is its root's id and its own
        // reference id; what named nothing is gone.
        opened.context->FileVersion = 37;
        opened.context->BinaryFlag = binary ? 1 : 0;
        vtest::File out = EmptyStream();
        first->Write(out.get());
        RecordBytes written(binary, 37);
        pgtest::TimeStepRecord(written, 610, "2001", 0, {},
                               {m.root1, 0, m.root1, 9, m.root2, 5, m.root1, 5});
        EXPECT_EQ(Contents(out.get()), written.Bytes());
        EXPECT_EQ(opened.Errors(), "");
    }
}

} // namespace
