/*
 * Tests how geobodies, their parts, volumes and surfaces are read, linked, registered and written
 * back, at each file version, in both text and binary form. Small helpers build the bytes of each
 * record with RecordBytes in the order the reader takes them. GeobodyModel connects a model and
 * its id registries to one IO context. Its Read appends the geobody to the model and checks a
 * trailing sentinel, so each record must be consumed exactly. The tests then relink against the
 * model and check upward links, colours, older properties, property group owners, wireframe edge
 * set stubs, history links and byte-exact rewriting, always in the order read, append, relink,
 * write.
 */
#include "model/RescueGeobody.h"
#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueProperty.h"
#include "model/RescueBlock.h"
#include "model/RescueColor.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueHistory.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::RecordReader;
using vtest::StreamOf;

namespace {

// Written after every record that GeobodyModel::Read consumes; reading it back next proves the
// reader stopped exactly at the record's end.
constexpr int kSentinel = 777;

// The four ints of a geobody surface in written order; the tests read them back as id,
// SurfaceTypeCode, SurfaceId and CarriedInt.
struct SurfaceFields {
    int id;
    int code;
    int surfaceId;
    int carried;
};

// A comment header, the four fields in declaration order, then EodFrom37; SurfaceRecord(r, {72,
// 34, 17, 4}) yields a surface whose id is 72 and whose CarriedInt is 4.
void SurfaceRecord(RecordBytes& r, const SurfaceFields& s) {
    r.Comment("; RescueGeobodySurface").Int(s.id).Int(s.code).Int(s.surfaceId).Int(s.carried);
    r.EodFrom37();
}

// The volume id and its surface count, then each surface record in list order; an empty list
// writes a count of 0 and no surface records.
void VolumeRecord(RecordBytes& r, int id, const std::vector<SurfaceFields>& surfaces) {
    r.Comment("; RescueGeobodyVolume").Int(id).Int(static_cast<int>(surfaces.size()));
    for (const SurfaceFields& s : surfaces) SurfaceRecord(r, s);
    r.EodFrom37();
}

// A count followed by the ids, so {90, 91} writes 2, 90, 91 and an empty list writes only 0.
void IdList(RecordBytes& r, const std::vector<int>& ids) {
    r.Int(static_cast<int>(ids.size()));
    for (int id : ids) r.Int(id);
}

// A part without geometries. colourPresence < 0 leaves the colour field
// out (it exists from version 22 on); 1 adds a colour record.
struct PartFields {
    // Defaults to 60, the part id that the tests look up with FindObject and FindPart.
    int id = 60;
    std::vector<int> groupIds;
    std::vector<std::pair<int, std::vector<SurfaceFields>>> volumes;
    std::vector<int> blockUnitIds;
    int colourPresence = 0;
};

// Field order: id, property group ids, a geometry count of 0, the volumes, the property block
// (below 28 only), block unit ids, then the colour field (from 22 on) and EodFrom37.
void PartRecord(RecordBytes& r, const PartFields& p, const std::string& olderProperties = "") {
    const int v = r.Version();
    r.Comment("; RescueGeobodyPart").Int(p.id);
    IdList(r, p.groupIds);
    // Always zero here; a test that needs geometries writes the part record by hand instead.
    r.Int(0); // geometries
    r.Int(static_cast<int>(p.volumes.size()));
    for (const auto& volume : p.volumes) VolumeRecord(r, volume.first, volume.second);
    // Only records older than 28 carry a property block between the volumes and the block unit
    // ids.
    if (v < 28) {
        if (olderProperties.empty()) {
            r.Int(0);
        } else {
            // Written as it is, so the string must begin with its own count, as the strings built
            // by OlderProperty do.
            r.Raw(olderProperties);
        }
    }
    IdList(r, p.blockUnitIds);
    if (v >= 22) {
        r.Int(p.colourPresence);
        // Only presence 1 is followed by a colour record: a name, three floats and EodFrom37.
        if (p.colourPresence == 1)
            r.String("Orange").Float(1.0f).Float(0.5f).Float(0.25f).EodFrom37();
    }
    r.EodFrom37();
}

// The geobody id, 7 and the name "Channel", then one empty property group per sub id, then the
// parts.
void GeobodyRecord(RecordBytes& r, int id, const std::vector<int>& groupSubIds,
                   const std::vector<PartFields>& parts) {
    r.Comment("; RescueGeobody").Int(id).Int(7).String("Channel");
    r.Int(static_cast<int>(groupSubIds.size()));
    // Groups get ids 80, 81 and so on, in sub-id order, so {61, 99} gives group 80 with sub id 61
    // and group 81 with sub id 99; a part whose groupIds is {80} names the first.
    int groupId = 80;
    for (int subId : groupSubIds) pgtest::EmptyGroup(r, groupId++, subId);
    r.Int(static_cast<int>(parts.size()));
    for (const PartFields& p : parts) PartRecord(r, p);
    r.EodFrom37();
}

// A model being read in one form, with the open's registries of parts,
// volumes, properties and property groups.
struct GeobodyModel {
    // Shared by the model and every object read through it; Read passes it to each constructor.
    RescueIOContext context;
    RescueIdRegistry parts, volumes, properties, groups;
    std::unique_ptr<RescueModel> model;

    // Read and write versions both start at the form's version, so a Write with no change to
    // FileVersion uses the layout that was read. The model is made first and then set as
    // CurrentModel, and the registries are pointed at this object's members.
    explicit GeobodyModel(const Form& form) {
        context.BinaryFlag = form.binary ? 1 : 0;
        context.ReadFileVersion = form.version;
        context.FileVersion = form.version;
        model = std::make_unique<RescueModel>(context);
        context.CurrentModel = model.get();
        context.GeobodyPartRegistry = &parts;
        context.GeobodyVolumeRegistry = &volumes;
        context.PropertyRegistry = &properties;
        context.PropertyGroupRegistry = &groups;
    }
    // The model goes first, while the registries are still reachable. The pointers are then
    // cleared so that the context, which is destroyed after the registries, holds no pointers to
    // them.
    ~GeobodyModel() {
        model.reset();
        context.GeobodyPartRegistry = context.GeobodyVolumeRegistry = nullptr;
        context.PropertyRegistry = context.PropertyGroupRegistry = nullptr;
    }
    // Reads the record (followed by the sentinel) into the model's list.
    RescueGeobody* Read(const RecordBytes& record) {
        // Works on a copy, so the caller's record stays free of the sentinel and can be compared
        // byte for byte with what Write produces.
        RecordBytes bytes = record;
        bytes.Int(kSentinel);
        auto file = StreamOf(bytes.Bytes());
        auto* geobody = new RescueGeobody(context, file.get());
        // Appending makes the geobody reachable through the model's lists and FindObject, as the
        // tests require.
        model->Geobodies->Append(geobody);
        // EXPECT rather than ASSERT, so the geobody is still returned and the calling test goes on
        // to report its own checks.
        EXPECT_FALSE(context.StreamFailed()) << context.GetErrorText();
        EXPECT_EQ(context.ReadInt(file.get()), kSentinel);
        return geobody;
    }
};

// Unchecked static casts, so index must lie below the list's Count; the tests assert counts first
// where it matters.
RescueGeobodyPart* PartOf(RescueGeobody* geobody, int index) {
    return static_cast<RescueGeobodyPart*>(geobody->Parts->GetItem(index));
}
RescueGeobodyVolume* VolumeOf(RescueGeobodyPart* part, int index) {
    return static_cast<RescueGeobodyVolume*>(part->Volumes->GetItem(index));
}
RescueGeobodySurface* SurfaceOf(RescueGeobodyVolume* volume, int index) {
    return static_cast<RescueGeobodySurface*>(volume->Surfaces->GetItem(index));
}

TEST(RescueGeobody, ReadingLinksEachLevelUpwardsAndRegistersPartsAndVolumes) {
    // Binary for the even versions (20, 28) and text for the odd ones (25, 37), so both forms and
    // both sides of versions 22 and 28 are covered.
    for (int version : {20, 25, 28, 37}) {
        const Form form{version % 2 == 0, version};
        GeobodyModel m(form);
        RecordBytes r(form.binary, version);
        PartFields part;
        part.groupIds = {80};
        // Volume 70 holds surfaces 71 and 72; the second is checked field by field to show that
        // the four ints come back in written order.
        part.volumes = {{70, {{71, 6, 16, 3}, {72, 34, 17, 4}}}};
        part.blockUnitIds = {90, 91};
        GeobodyRecord(r, 55, {60}, {part});
        RescueGeobody* geobody = m.Read(r);
        EXPECT_EQ(geobody->id, 55);
        EXPECT_EQ(geobody->NameEquals("Channel"), 1);
        EXPECT_EQ(geobody->NameEquals("Chan"), 0);
        EXPECT_EQ(geobody->GetModel(), m.model.get());
        ASSERT_EQ(geobody->Parts->Count(), 1);
        RescueGeobodyPart* p = PartOf(geobody, 0);
        EXPECT_EQ(p->geobody, geobody);
        // Before any Relink, the part keeps its group and block unit ids as pending lists.
        EXPECT_EQ(*p->PendingPropertyGroupIds, std::vector<int>({80}));
        EXPECT_EQ(*p->PendingBlockUnitIds, std::vector<int>({90, 91}));
        RescueGeobodyVolume* volume = VolumeOf(p, 0);
        EXPECT_EQ(volume->part, p);
        EXPECT_EQ(volume->Geobody(), geobody);
        ASSERT_EQ(volume->Surfaces->Count(), 2);
        RescueGeobodySurface* second = SurfaceOf(volume, 1);
        EXPECT_EQ(second->volume, volume);
        EXPECT_EQ(second->id, 72);
        EXPECT_EQ(second->SurfaceTypeCode, 34);
        EXPECT_EQ(second->SurfaceId, 17);
        EXPECT_EQ(second->CarriedInt, 4);
        // Reading alone registers the part and volume ids, and the geobody is found by its own id
        // as well.
        EXPECT_EQ(m.model->FindObject(RescueTypeGeobodyPart, 60), p);
        EXPECT_EQ(m.model->FindObject(RescueTypeGeobodyVolume, 70), volume);
        EXPECT_EQ(m.model->FindObject(RescueTypeGeobody, 55), geobody);
    }
}

// A geobody surface may name its surface by the code of any surface (21);
// the writer stores the code and id of the object it resolved to.
TEST(RescueGeobodySurface, IsWrittenWithTheCodeOfTheSurfaceItFound) {
    // Surface 71 names id 16 with the RescueTypeSurface code; relinking resolves it to the section
    // appended here, and writing stores RescueTypeSection, the code of the object found, in place
    // of the code that was read.
    for (bool binary : {false, true}) {
        GeobodyModel m({binary, 37});
        m.model->Sections->Append(new vtest::StandInSurface(m.context, m.model.get(), 16));
        RecordBytes r(binary, 37);
        PartFields part;
        part.volumes = {{70, {{71, RescueTypeSurface, 16, 3}}}};
        GeobodyRecord(r, 55, {}, {part});
        RescueGeobody* geobody = m.Read(r);
        geobody->Relink(m.model.get());
        RescueGeobodySurface* surface = SurfaceOf(VolumeOf(PartOf(geobody, 0), 0), 0);
        ASSERT_EQ(surface->Surface, m.model->Sections->GetItem(0));
        // Set explicitly, so the write layout does not depend on what the read left in the
        // context.
        m.context.FileVersion = 37;
        auto out = EmptyStream();
        surface->Write(out.get());
        RecordBytes expected(binary, 37);
        SurfaceRecord(expected, {71, RescueTypeSection, 16, 3});
        EXPECT_EQ(Contents(out.get()), expected.Bytes()) << binary;
    }
}

TEST(RescueGeobody, TheClassesAnswerTheirCodes) {
    GeobodyModel m({true, 37});
    RecordBytes r(true, 37);
    PartFields part;
    part.volumes = {{70, {{71, 6, 16, 3}}}};
    GeobodyRecord(r, 55, {}, {part});
    RescueGeobody* geobody = m.Read(r);
    RescueGeobodyPart* p = PartOf(geobody, 0);
    RescueGeobodyVolume* volume = VolumeOf(p, 0);
    struct Case {
        RescueObject* object;
        std::vector<int> yes;
    };
    // Each object must answer IsA for exactly the codes listed with it and for no other.
    for (const Case& c : {Case{geobody, {55, 74, 50, 1}}, Case{p, {56, 50, 1}},
                          Case{volume, {58, 50, 1}}, Case{SurfaceOf(volume, 0), {1}}}) {
        // Scanning every code from 0 to 82 catches any extra code an object answers, not only the
        // expected ones.
        for (int code = 0; code <= 82; ++code) {
            const bool yes = std::find(c.yes.begin(), c.yes.end(), code) != c.yes.end();
            EXPECT_EQ(c.object->IsA(code) != 0, yes) << c.object->typeCode << " " << code;
        }
    }
}

struct ColourCase {
    int version;
    // With -1, PartRecord at these versions writes no colour field at all.
    int presence; // -1: no colour field
    bool coloured;
};

class PartColour : public ::testing::TestWithParam<std::tuple<bool, ColourCase>> {};

// Builds one part with the given colour presence and checks that Color is set only when the record
// carries one. When it is, the name and the second float (0.5) must come through.
TEST_P(PartColour, OnlyPresenceOneReadsAColourRecord) {
    const bool binary = std::get<0>(GetParam());
    const ColourCase& c = std::get<1>(GetParam());
    GeobodyModel m({binary, c.version});
    RecordBytes r(binary, c.version);
    PartFields part;
    part.colourPresence = c.presence;
    GeobodyRecord(r, 55, {}, {part});
    RescueGeobodyPart* p = PartOf(m.Read(r), 0);
    ASSERT_EQ(p->Color != nullptr, c.coloured);
    if (c.coloured) {
        EXPECT_STREQ(p->Color->name->GetText(), "Orange");
        EXPECT_FLOAT_EQ(p->Color->components[1], 0.5f);
    }
}

// 20 and 21 have no colour field; from 22 the field is read, but only a presence of 1 gives a
// colour, and 0 and 2 leave Color null. Each case runs in both forms.
INSTANTIATE_TEST_SUITE_P(
    Versions, PartColour,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(ColourCase{20, -1, false}, ColourCase{21, -1, false},
                                         ColourCase{22, 1, true}, ColourCase{25, 1, true},
                                         ColourCase{25, 2, false}, ColourCase{25, 0, false},
                                         ColourCase{37, 1, true})));

// A version-27 float property of a block unit's geometry, laid out by hand:
// id, flag, owner kind 1, element selector, array code, the array record
// (names, cell-centred flag, id, null value), the geometry id, no colour
// table.
std::string OlderProperty(bool binary, int propertyId, int geometryId) {
    // Always written at version 27 and led by a count of 1; the multi-property test below strips
    // that count to join several of these strings.
    RecordBytes r(binary, 27);
    r.Int(1); // one property
    r.Comment("; Property").Int(propertyId).Flag(0).Int(1).Int(0).Int(43);
    // The array's id is propertyId + 1, so property 300 carries array 301.
    r.String("Porosity").String("porosity").String("fraction").Flag(0).Int(propertyId + 1);
    r.Float(-999.0f).Int(geometryId).Int(0);
    return r.Bytes();
}

TEST(RescueGeobodyPart, AnOlderPropertyNamingNoGeometryIsDroppedAndUnregistered) {
    // The hand-written geobody has one part with no geometries, so property 300, which names
    // geometry 7, has nowhere to go. It is registered while being read and then taken out again.
    for (bool binary : {false, true}) {
        GeobodyModel m({binary, 27});
        RecordBytes r(binary, 27);
        r.Comment("; RescueGeobody").Int(55).Int(0).Int(0).Int(1);
        PartRecord(r, PartFields{}, OlderProperty(binary, 300, 7));
        RescueGeobody* geobody = m.Read(r);
        EXPECT_EQ(m.properties.count, 1); // it was read and registered
        // Find and FindObject both miss 300, which shows it was unregistered, not just left out of
        // the part.
        EXPECT_EQ(m.properties.Find(300), nullptr);
        EXPECT_EQ(m.model->FindObject(RescueTypeProperty, 300), nullptr);
        EXPECT_EQ(PartOf(geobody, 0)->Geometries->Count(), 0);
    }
}

TEST(RescueGeobodyPart, OlderPropertiesMoveIntoTheGeometriesTheyName) {
    // Two geometries, 7 and 8, each with a block grid record (ids 57 and 58), followed by three
    // version-27 properties. Each property must land in the geometry whose id it names, and 304,
    // which names 99, must be dropped.
    for (bool binary : {false, true}) {
        GeobodyModel m({binary, 27});
        RecordBytes r(binary, 27);
        r.Comment("; RescueGeobody").Int(55).Int(7).String("Channel").Int(0).Int(1);
        r.Comment("; RescueGeobodyPart").Int(60);
        r.Int(0); // property groups
        r.Int(2);
        for (int geometryId : {7, 8}) {
            r.Comment("; Geometry").Int(geometryId);
            surftest::BlockGridRecord(r, geometryId + 50);
        }
        r.Int(0); // volumes
        // Each property names its geometry; 304 names none there is.
        std::string properties;
        for (auto [propertyId, geometryId] : {std::pair{300, 8}, {302, 7}, {304, 99}}) {
            const std::string one = OlderProperty(binary, propertyId, geometryId);
            // Drop the count of one that each piece starts with.
            properties += one.substr(RecordBytes(binary, 27).Int(1).Bytes().size());
        }
        r.Int(3).Raw(properties);
        r.Int(0); // block units
        r.Int(0); // no colour
        RescueGeobody* geobody = m.Read(r);
        RescueGeobodyPart* part = PartOf(geobody, 0);
        ASSERT_EQ(part->Geometries->Count(), 2);
        auto* first = dynamic_cast<RescueGeometry*>(part->Geometries->GetItem(0));
        auto* second = dynamic_cast<RescueGeometry*>(part->Geometries->GetItem(1));
        ASSERT_TRUE(first && second);
        ASSERT_EQ(first->Properties->Count(), 1);
        ASSERT_EQ(second->Properties->Count(), 1);
        // Placement follows the named geometry, not reading order: 302 goes to geometry 7 (first)
        // and 300 to geometry 8 (second).
        EXPECT_EQ(first->Properties->GetItem(0)->id, 302);
        EXPECT_EQ(second->Properties->GetItem(0)->id, 300);
        EXPECT_EQ(m.properties.Find(300), second->Properties->GetItem(0));
        EXPECT_EQ(m.properties.Find(304), nullptr);
        // Relinked, a moved property reaches its geometry's grid and its part.
        geobody->Relink(m.model.get());
        auto* moved = static_cast<RescueProperty*>(second->Properties->GetItem(0));
        EXPECT_EQ(moved->OwnerGeometry, second);
        ASSERT_NE(moved->array, nullptr);
        EXPECT_EQ(moved->array->grid, second->Grid);
        EXPECT_EQ(second->OwnerGeobodyPart, part);
    }
}

class GeobodyRoundTrip : public ::testing::TestWithParam<Form> {};

// A surface that names an object of the model writes that object's code and
// id; one that names nothing keeps the pair it read.
TEST_P(GeobodyRoundTrip, AGeobodyWritesBackTheRecordItRead) {
    // Surface 71 names id 16, which the section appended below has, and surface 72 names 99, which
    // nothing has. From 23 on, the written bytes must equal the record read. Below 23 the writer
    // adds a geometry, so the test instead rereads what was written and checks that a second write
    // repeats it.
    const Form form = GetParam();
    GeobodyModel m(form);
    // The geometry a part gets below 23 writes its geometry file there.
    vtest::TempDir dir;
    // The base path goes into a temporary directory, so a geometry file written for versions below
    // 23 lands there.
    m.model->SetBasePath(dir.File("field.bin").c_str());
    // Section id 16 is the one surface 71 names, so relinking resolves that surface to this
    // object.
    auto* section = new wftest::StandInOwner(m.context, RescueTypeSection, m.model.get(), 16);
    m.model->Sections->Append(section);
    RecordBytes r(form.binary, form.version);
    PartFields part;
    part.groupIds = {80};
    part.volumes = {{70, {{71, 6, 16, 3}, {72, 6, 99, 4}}}};
    // The colour field exists only from 22, so older versions get -1, which writes nothing.
    part.colourPresence = form.version >= 22 ? 1 : -1;
    GeobodyRecord(r, 55, {60}, {part});
    RescueGeobody* geobody = m.Read(r);
    geobody->Relink(m.model.get());
    RescueGeobodyPart* p = PartOf(geobody, 0);
    ASSERT_EQ(p->PropertyGroups->Count(), 1);
    // Relinking turns pending group id 80 into the geobody's first group and releases the pending
    // list.
    EXPECT_EQ(p->PropertyGroups->GetItem(0), geobody->PropertyGroups->GetItem(0));
    EXPECT_EQ(p->PendingPropertyGroupIds, nullptr);
    RescueGeobodyVolume* volume = VolumeOf(p, 0);
    EXPECT_EQ(SurfaceOf(volume, 0)->Surface, section);
    EXPECT_EQ(SurfaceOf(volume, 1)->Surface, nullptr);

    auto out = EmptyStream();
    geobody->Write(out.get());
    const std::string written = Contents(out.get());
    if (form.version >= 23) {
        // r holds no sentinel, because Read appended it to a copy.
        EXPECT_EQ(written, r.Bytes());
        return;
    }
    // Below 23 every part holds a geometry, here one the writer made: what
    // it wrote reads back at its version and writes the same bytes again.
    ASSERT_EQ(p->Geometries->Count(), 1);
    RecordBytes again(form.binary, form.version);
    again.Raw(written);
    // A second geobody, read from the bytes written at the same version, with the sentinel check
    // confirming it took all of them.
    RescueGeobody* back = m.Read(again);
    back->Relink(m.model.get());
    ASSERT_EQ(PartOf(back, 0)->Geometries->Count(), 1);
    EXPECT_EQ(VolumeOf(PartOf(back, 0), 0)->Surfaces->Count(), 2);
    auto second = EmptyStream();
    back->Write(second.get());
    EXPECT_EQ(Contents(second.get()), written);
}

// Every version that holds geobodies, in both forms.
INSTANTIATE_TEST_SUITE_P(Versions, GeobodyRoundTrip,
                         ::testing::ValuesIn(vtest::Forms({20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                           30, 31, 32, 33, 34, 35, 36, 37})),
                         vtest::FormName());

TEST(RescuePropertyGroup, AGeobodyGroupFindsThePartItsSubObjectIdNames) {
    // Two parts, 60 and 61, and two groups with sub ids 61 and 99. After relinking, only the group
    // naming 61 finds a part (index 1), FindPart misses 99, and FindOwnerProperty(5, …) returns
    // null and sets container to false.
    GeobodyModel m({true, 37});
    RecordBytes r(true, 37);
    PartFields first, second;
    first.id = 60;
    second.id = 61;
    GeobodyRecord(r, 55, {61, 99}, {first, second});
    RescueGeobody* geobody = m.Read(r);
    geobody->Relink(m.model.get());
    auto* named = static_cast<RescuePropertyGroup*>(geobody->PropertyGroups->GetItem(0));
    auto* unnamed = static_cast<RescuePropertyGroup*>(geobody->PropertyGroups->GetItem(1));
    EXPECT_EQ(named->Geobody, geobody);
    EXPECT_EQ(named->GeobodyPart, PartOf(geobody, 1));
    EXPECT_EQ(named->WrittenOwnerSubObjectId(), 61);
    EXPECT_EQ(unnamed->GeobodyPart, nullptr);
    EXPECT_EQ(geobody->FindPart(60), PartOf(geobody, 0));
    EXPECT_EQ(geobody->FindPart(99), nullptr);
    bool container = true;
    EXPECT_EQ(named->FindOwnerProperty(5, container), nullptr);
    EXPECT_FALSE(container);
}

TEST(RescuePropertyGroup, AUnitGroupTakesTheUnitAndItsModel) {
    GeobodyModel m({false, 37});
    RecordBytes r(false, 37);
    // Unit 4, named "Tarbert", with one property group (id 80, sub id 12) and Eod.
    r.Comment("; Unit").Int(4).String("Tarbert").Int(1);
    pgtest::EmptyGroup(r, 80, 12);
    r.Eod();
    RecordReader reader(r);
    // The reader's own context is used, so CurrentModel must be set on it before the unit is
    // constructed.
    reader.context.CurrentModel = m.model.get();
    auto* unit = new RescueUnit(reader.context, reader.file.get());
    m.model->Units->Append(unit);
    unit->Relink(m.model.get());
    EXPECT_EQ(unit->model, m.model.get());
    auto* group = static_cast<RescuePropertyGroup*>(unit->PropertyGroups->GetItem(0));
    EXPECT_EQ(group->ParentUnit, unit);
    // No block unit of the model has id 12.
    EXPECT_EQ(group->ParentBlockUnit, nullptr);
}

// --- wireframe parts ---------------------------------------------------------

// A geobody of one part with volume 70 bounded by the given surfaces, read
// into a model whose wireframe is loaded.
RescueGeobody* ReadGeobody(wftest::ModelWithFiles& m, bool binary, int version,
                           const std::vector<SurfaceFields>& surfaces) {
    // Colour presence 0 from 22 on, so no colour record follows the field. Prepare loads the
    // wireframe bytes into the context before the geobody is read. No sentinel is checked here,
    // since the wireframe stream is read separately afterwards.
    RecordBytes r(binary, version);
    PartFields part;
    part.volumes = {{70, surfaces}};
    part.colourPresence = version >= 22 ? 0 : -1;
    GeobodyRecord(r, 55, {}, {part});
    wftest::Prepare(m.context, wftest::Bytes(binary, version));
    auto file = StreamOf(r.Bytes());
    auto* geobody = new RescueGeobody(m.context, file.get());
    m.model->Geobodies->Append(geobody);
    EXPECT_FALSE(m.context.StreamFailed());
    return geobody;
}

// The older layout: the volume's edge sets are read whole, handed to the
// wireframe set, and placed into the geobody's wireframe before the
// geobodies are relinked.
TEST(RescueGeobodyVolume, OlderEdgeSetsArePlacedInTheGeobodysWireframeBeforeItsRelink) {
    // At version 25 the stream holds poly lines, trim vertices, the volume's edge sets (2) and
    // then one edge set per surface (2). The four entries end up in the set. Relinking the set
    // builds the geobody's wireframe, and the later geobody Relink keeps that same wireframe.
    for (bool binary : {false, true}) {
        wftest::ModelWithFiles m(25);
        RescueGeobody* geobody = ReadGeobody(m, binary, 25, {{71, 6, 16, 0}, {72, 6, 17, 0}});
        RescueGeobodyVolume* volume = VolumeOf(PartOf(geobody, 0), 0);

        wftest::Bytes b(binary, 25);
        b.Int(0).Int(0); // no poly lines, no trim vertices
        b.Int(2);        // the volume's edge sets
        wftest::EdgeSet(b, 0, {});
        wftest::EdgeSet(b, 0, {});
        wftest::EdgeSet(b, 0, {}); // one per surface
        wftest::EdgeSet(b, 0, {});
        auto file = StreamOf(b.out);
        // The three reads follow the stream's order; the poly lines and trim vertices are read
        // before the volume's part.
        m.Set().ReadPolyLines(m.context, file.get());
        m.Set().ReadTrimVertices(m.context, file.get());
        volume->ReadWireframePart(m.model.get(), file.get());
        ASSERT_FALSE(m.context.StreamFailed());
        EXPECT_EQ(m.Set().EntryCount(), 4);

        m.Set().Relink(m.model.get());
        RescueWireframe* wireframe = geobody->Wireframe;
        ASSERT_NE(wireframe, nullptr);
        EXPECT_EQ(wireframe->EdgeSetCount(), 4);
        ASSERT_EQ(volume->EdgeSetStubs->Count(), 2);
        auto* stub = static_cast<RescueEdgeSetStub*>(volume->EdgeSetStubs->GetItem(1));
        // The stub records which wireframe it belongs to, and resolving it gives an edge set owned
        // by the volume type.
        EXPECT_EQ(stub->wireframeId, wireframe->id);
        RescueEdgeSet* edgeSet = stub->Resolve(m.model.get(), 0);
        ASSERT_NE(edgeSet, nullptr);
        EXPECT_EQ(edgeSet->OwnerTypeCode, RescueTypeGeobodyVolume);
        RescueGeobodySurface* surface = SurfaceOf(volume, 1);
        ASSERT_NE(surface->EdgeSetStub, nullptr);
        RescueEdgeSet* surfaceEdges = surface->EdgeSetStub->Resolve(m.model.get(), 0);
        ASSERT_NE(surfaceEdges, nullptr);
        EXPECT_EQ(surfaceEdges->OwnerTypeCode, RescueTypeGeobodySurface);
        // The surface's edge set records the owning surface's type and its id, 72.
        EXPECT_EQ(surfaceEdges->OwnerId, 72);

        geobody->Relink(m.model.get());
        EXPECT_EQ(geobody->Wireframe, wireframe);
    }
}

TEST(RescueGeobodyVolume, StubRecordsReplaceTheStubsHeldBefore) {
    for (auto [binary, version] :
         {std::pair{false, 30}, std::pair{true, 30}, std::pair{true, 28}}) {
        wftest::ModelWithFiles m(version);
        RescueGeobody* geobody = ReadGeobody(m, binary, version, {{71, 6, 16, 0}, {72, 6, 17, 0}});
        RescueGeobodyVolume* volume = VolumeOf(PartOf(geobody, 0), 0);
        // Two rounds with different ids: each read must replace the stubs held before, so the
        // count stays at 1 and the id is the latest one (300 + round).
        for (int round = 0; round < 2; ++round) {
            wftest::Bytes b(binary, version);
            // A count of 1, then a pair of 5 and the stub's id; the first surface's count of 0
            // leaves it without a stub.
            b.Int(1).Int(5).Int(300 + round); // one volume stub
            b.Int(0);                         // the first surface has none
            b.Int(1).Int(5).Int(400 + round); // the second one stub
            b.Int(kSentinel);
            auto file = StreamOf(b.out);
            volume->ReadWireframePart(m.model.get(), file.get());
            EXPECT_EQ(m.context.ReadInt(file.get()), kSentinel);
            ASSERT_EQ(volume->EdgeSetStubs->Count(), 1);
            EXPECT_EQ(
                static_cast<RescueWireframeStub*>(volume->EdgeSetStubs->GetItem(0))->ObjectId(),
                300 + round);
            EXPECT_EQ(SurfaceOf(volume, 0)->EdgeSetStub, nullptr);
            ASSERT_NE(SurfaceOf(volume, 1)->EdgeSetStub, nullptr);
            EXPECT_EQ(SurfaceOf(volume, 1)->EdgeSetStub->ObjectId(), 400 + round);
        }
        // Unloading clears the volume's stubs and the surfaces' stubs alike.
        volume->UnloadWireframe();
        EXPECT_EQ(volume->EdgeSetStubs->Count(), 0);
        EXPECT_EQ(SurfaceOf(volume, 1)->EdgeSetStub, nullptr);
        // The model's unloading reaches every volume of every part.
        wftest::Bytes again(binary, version);
        again.Int(1).Int(5).Int(302).Int(0).Int(1).Int(5).Int(402);
        auto file = StreamOf(again.out);
        volume->ReadWireframePart(m.model.get(), file.get());
        ASSERT_EQ(volume->EdgeSetStubs->Count(), 1);
        // Stubs are read again so that unloading through the model, not the volume, is what clears
        // them here.
        m.model->UnloadWireframe();
        EXPECT_EQ(volume->EdgeSetStubs->Count(), 0);
        EXPECT_EQ(SurfaceOf(volume, 1)->EdgeSetStub, nullptr);
    }
}

// --- histories ---------------------------------------------------------------

// A history naming the pairs in its first and its second list.
RescueHistory* ReadHistory(RescueIOContext& context, int id,
                           const std::vector<std::pair<int, int>>& pairs) {
    // The history's id and four zeros, then two lists holding the same pairs, each list led by its
    // count; form and version come from the context.
    RecordBytes r(context.BinaryFlag != 0, context.ReadFileVersion);
    r.Comment("; RescueHistory").Int(id).Int(0).Int(0).Int(0).Int(0);
    for (int list = 0; list < 2; ++list) {
        r.Int(static_cast<int>(pairs.size()));
        for (const auto& pair : pairs) r.Int(pair.first).Int(pair.second);
    }
    r.EodFrom37();
    auto file = StreamOf(r.Bytes());
    return new RescueHistory(context, file.get());
}

TEST(RescueHistory, UnitsBlocksAndGeobodiesNamedByHistoriesEndInEitherOrder) {
    // The same setup runs twice, deleting the histories first in one run and the named objects
    // first in the other. Either way, both sides must drop their links so that nothing is left
    // pointing at deleted objects.
    for (bool historiesFirst : {true, false}) {
        GeobodyModel m({true, 37});
        RecordBytes unitRecord(true, 37), blockRecord(true, 37), geobodyRecord(true, 37);
        // Unit 4 and block 3, each with a name, a zero and Eod.
        unitRecord.Int(4).String("u").Int(0).Eod();
        blockRecord.Int(3).String("b").Int(0).Eod();
        PartFields part;
        part.volumes = {{70, {{71, 6, 16, 0}}}};
        GeobodyRecord(geobodyRecord, 55, {}, {part});
        auto unitFile = StreamOf(unitRecord.Bytes());
        auto blockFile = StreamOf(blockRecord.Bytes());
        m.model->Units->Append(new RescueUnit(m.context, unitFile.get()));
        m.model->Blocks->Append(new RescueBlock(m.context, blockFile.get()));
        RescueGeobody* geobody = m.Read(geobodyRecord);
        const std::vector<std::pair<int, int>> pairs = {
            {4, 4}, {3, 3}, {55, 55}, {56, 60}, {58, 70}};
        m.model->Histories->Append(ReadHistory(m.context, 90, pairs));
        m.model->Histories->Append(ReadHistory(m.context, 91, pairs));
        m.model->Histories->RelinkAll(m.model.get());
        auto* history = static_cast<RescueHistory*>(m.model->Histories->GetItem(0));
        ASSERT_EQ(history->FirstObjects->Count(), 5);
        ASSERT_EQ(history->SecondObjects->Count(), 5);
        // Each of the two histories adds one link to the geobody.
        EXPECT_EQ(geobody->FirstHistoryLinks->Count(), 2);

        if (historiesFirst) {
            m.model->Histories->DeleteAll();
            // Deleting the histories removes the links they had added to the geobody.
            EXPECT_EQ(geobody->FirstHistoryLinks->Count(), 0);
        } else {
            // Deleting the units, blocks and geobodies empties both lists of every history that
            // named them.
            for (RescueObjectList* list : {m.model->Units, m.model->Blocks, m.model->Geobodies}) {
                list->DeleteAll();
            }
            EXPECT_EQ(history->FirstObjects->Count(), 0);
            EXPECT_EQ(history->SecondObjects->Count(), 0);
        }
    }
}

} // namespace
