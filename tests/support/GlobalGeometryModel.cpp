#include "GlobalGeometryModel.h"

#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vtest {

namespace {

constexpr int kVersion = 37;

// Reads an object of the library from its binary record, whatever form the
// context writes in.
template <class Make>
auto FromBinaryRecord(RescueIOContext& context, const RecordBytes& r, Make make) {
    const int16_t binary = context.BinaryFlag;
    context.BinaryFlag = 1;
    File in = StreamOf(r.Bytes());
    auto made = make(in.get());
    context.BinaryFlag = binary;
    return made;
}

// The record of a cell-centred float property on a global geometry, read
// by the library's own reader so that the library writes it back.
std::unique_ptr<RescueProperty> FloatProperty(RescueIOContext& context, int id, int arrayId,
                                              int geometryId,
                                              const GlobalGeometrySpec::Property& p) {
    RecordBytes r(true, kVersion);
    r.Int(id).Flag(1).Int(2).Int(0).Int(43); // id, v21 flag, global geometry, selector, floats
    r.String(p.name).String(p.type).String(p.unit).Flag(1).Int(arrayId).Eod().Float(-999.0f);
    r.Int(geometryId).Int(0).Eod(); // no colour table
    return FromBinaryRecord(
        context, r, [&](FILE* in) { return std::make_unique<RescueProperty>(context, in); });
}

// A straight line from (x, y, top) to (x + 1, y + 1, bottom) through nodes
// of distinct Z, read by the library's reader of the pillar's record.
RescueGeometryObject* CoordinateLine(RescueIOContext& context, const GlobalGeometrySpec& spec,
                                     int i, int j) {
    const float x = spec.originX + spec.stepX * i;
    const float y = spec.originY + spec.stepY * j;
    const float shift = 0.001f * static_cast<float>(i + j);
    auto z = [&](int k) { return spec.originZ + spec.stepZ * k + shift; };
    std::vector<float> inner;
    for (int k = 1; k < spec.cellsK; ++k) inner.push_back(z(k));
    RecordBytes r(true, kVersion);
    r.Float(x).Float(y).Float(z(0)).Float(x + 1).Float(y + 1).Float(z(spec.cellsK));
    r.Int(static_cast<int>(inner.size()));
    if (!inner.empty()) r.LiteralGroup(inner);
    r.Eod();
    return FromBinaryRecord(context, r, [&](FILE* in) -> RescueGeometryObject* {
        return new RescueCoordinateLine(context, in, 1);
    });
}

} // namespace

std::string WriteGlobalGeometry(const std::string& base, const GlobalGeometrySpec& spec,
                                std::string& section) {
    RescueIOContext context;
    context.ReadFileVersion = context.FileVersion = kVersion;
    context.BinaryFlag = spec.binary ? 1 : 0;
    context.MakeBackups = 0;
    RescueModel model(context);
    model.SetBasePath(base.c_str());
    model.BinaryFlag = context.BinaryFlag;
    model.ReadVersion = model.WriteVersion = kVersion;

    // The grid counts nodes: one more than cells along each axis.
    auto* grid =
        new RescueGrid(context, 2, 0, spec.cellsI + 1, 0, spec.cellsJ + 1, 0, spec.cellsK + 1);
    const float origins[3] = {spec.originX, spec.originY, spec.originZ};
    const float steps[3] = {spec.stepX, spec.stepY, spec.stepZ};
    for (int n = 0; n < 3; ++n) {
        grid->GetAxis(n)->Origin = origins[n];
        grid->GetAxis(n)->Step = steps[n];
    }
    auto* geometry = new RescueGeometry(&model, grid, -999.0f);
    model.GlobalGeometries->Append(geometry);

    if (spec.coordinateLines) {
        for (int i = 0; i <= spec.cellsI; ++i)
            for (int j = 0; j <= spec.cellsJ; ++j)
                *geometry->PillarSlot(i, j) = CoordinateLine(context, spec, i, j);
        geometry->MaxPillarKind = RescueKindCoordinateLine;
        if (context.StreamFailed()) return "a pillar record did not read back";
    }

    // Status 1 marks an inactive cell, 0 an active one; the status array
    // runs K fastest, then J, then I.
    auto inactive = [&](int i, int j, int k) { return spec.inactive && spec.inactive(i, j, k); };
    RescueBitArray& status = *geometry->CellStatusArray;
    for (int i = 0; i < spec.cellsI; ++i)
        for (int j = 0; j < spec.cellsJ; ++j)
            for (int k = 0; k < spec.cellsK; ++k) {
                if (!inactive(i, j, k)) continue;
                const int64_t index =
                    (static_cast<int64_t>(i) * geometry->JDimension + j) * geometry->KDimension + k;
                if (index >= status.Count) return "the status array is smaller than the grid";
                status.Words[index / status.ValuesPerWord] |=
                    1u << ((index % status.ValuesPerWord) * status.Bits);
            }

    // The values run I fastest, then J, then K.
    const int64_t cells = int64_t{spec.cellsI} * spec.cellsJ * spec.cellsK;
    for (size_t p = 0; p < spec.properties.size(); ++p) {
        const int n = static_cast<int>(p);
        std::unique_ptr<RescueProperty> property =
            FloatProperty(context, spec.firstPropertyId + n, spec.firstArrayId + n, geometry->id,
                          spec.properties[p]);
        if (context.StreamFailed()) return "the property record did not read back";
        RescueProperty* owned = property.release();
        geometry->Properties->Append(owned);
        owned->Relink(geometry);
        auto* array = static_cast<RescueArrayFloat*>(owned->array);
        array->Value = static_cast<float*>(RescueAllocateBulk(sizeof(float) * cells));
        if (!array->Value) return "no memory for the values of " + spec.properties[p].name;
        array->ValueLength = static_cast<int>(cells);
        float* value = array->Value;
        // The record stores the least and the greatest value of the active
        // cells, marked as matching the values.
        bool first = true;
        for (int k = 0; k < spec.cellsK; ++k)
            for (int j = 0; j < spec.cellsJ; ++j)
                for (int i = 0; i < spec.cellsI; ++i) {
                    if (inactive(i, j, k)) {
                        *value++ = -999.0f;
                        continue;
                    }
                    const float v = spec.properties[p].value(i, j, k);
                    *value++ = v;
                    if (first || v < array->MinValue) array->MinValue = v;
                    if (first || v > array->MaxValue) array->MaxValue = v;
                    first = false;
                }
        array->dirtyMinMax = 0;
        array->Modified = 1; // written with the geometry's record
    }

    // The geometry's record; writing it also writes its geometry file and
    // its properties' files.
    File records = EmptyStream();
    RecordBytes count(spec.binary, kVersion);
    count.Int(1);
    std::fwrite(count.Bytes().data(), 1, count.Bytes().size(), records.get());
    geometry->Write(records.get());
    std::fflush(records.get());
    if (*context.GetErrorText()) return context.GetErrorText();
    for (size_t p = 0; p < spec.properties.size(); ++p) {
        const std::string file = base + "." + std::to_string(spec.firstArrayId + p);
        if (!FileExists(file)) return "no property file " + file;
    }
    section = Contents(records.get());
    return "";
}

} // namespace vtest
