#pragma once

// Hand-laid records of the property-group and data-container suites: the
// time-step-group, property-group, property, grid and data-container
// records, value by value in either form.

#include "RecordBytes.h"
#include "TestFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pgtest {

using vtest::RecordBytes;

// A keyed value of ints.
inline void IntsValue(RecordBytes& r, const std::vector<int32_t>& ints) {
    if (r.Binary()) {
        std::string payload;
        for (int32_t v : ints) payload += vtest::BE32(static_cast<uint32_t>(v));
        r.Int(static_cast<int>(payload.size())).Raw(payload);
    } else {
        std::string lines;
        for (int32_t v : ints) lines += std::to_string(static_cast<uint32_t>(v)) + "\n";
        r.Int(static_cast<int>(ints.size())).Int(static_cast<int>(lines.size())).Raw(lines);
    }
}

// A time-step group; bag holds the (root id, reference id) pairs of the
// "lgrBag" of version 37.
inline void TimeStepRecord(RecordBytes& r, int id, const std::string& name, int16_t flag,
                           const std::vector<int>& propertyIds, const std::vector<int>& bag) {
    r.Comment("; RescueTimeStepGroup").Int(id).String(name);
    if (r.Version() >= 21) r.Flag(flag);
    r.Int(static_cast<int>(propertyIds.size()));
    for (int p : propertyIds) r.Int(p);
    if (r.Version() >= 37) {
        std::vector<int32_t> value = {static_cast<int32_t>(bag.size() / 2)};
        value.insert(value.end(), bag.begin(), bag.end());
        r.String("lgrBag");
        IntsValue(r, value);
        r.Eod();
    }
}

// The property-group fields before its list (time-step groups from version
// 11, properties before).
inline void GroupHead(RecordBytes& r, int id, const std::string& name, int16_t flag, int subId) {
    r.Comment("; Block Unit Property Group").Int(id).String(name);
    if (r.Version() >= 21) r.Flag(flag);
    r.Int(subId);
}

// A whole property group whose time-step groups hold nothing, one per id.
inline void EmptyGroup(RecordBytes& r, int id, int subId, const std::vector<int>& steps = {}) {
    GroupHead(r, id, "Group " + std::to_string(id), 0, subId);
    r.Int(static_cast<int>(steps.size()));
    for (int step : steps) TimeStepRecord(r, step, "t", 0, {}, {});
    r.EodFrom37();
}

// A float property of a file older than 11: no id, no owner kind, a float
// array record without inline values.
inline void OldProperty(RecordBytes& r, const std::string& name) {
    r.Comment("; Property").Int(43);
    r.String(name).String("pressure").String("bar").Flag(0).Float(-999.0f).Int(0);
}

// A data-container property of version 20 or later, as its writer lays it
// out (no comment line): a float array on the container's grid.
inline void ContainerProperty(RecordBytes& r, int id, int arrayId) {
    const int v = r.Version();
    r.Int(id);
    if (v >= 21) r.Flag(0);
    r.Int(4);
    if (v >= 27) r.Int(0);
    r.Int(43);
    r.String("Saturation").String("saturation").String("fraction").Flag(0);
    if (v >= 12) r.Int(arrayId);
    if (v >= 37) {
        // The array's block: minimum and maximum unknown, both 0.
        r.String("dirtyMinMax");
        if (r.Binary()) {
            r.Int(2).Raw(vtest::BE16(1));
        } else {
            r.Int(1).Int(2).Raw("1\n");
        }
        r.String("minMax");
        if (r.Binary()) {
            r.Int(8).Raw(vtest::BEFloat(0) + vtest::BEFloat(0));
        } else {
            r.Int(2).Int(4).Raw("0\n0\n");
        }
        r.Eod();
    }
    r.Float(-1.0f);
    r.Int(0); // no colour table
    r.EodFrom37();
}

// A one-axis grid record as its writer lays it out.
inline void GridRecord(RecordBytes& r, int id, int count) {
    vtest::GridRecord(r, id, 0, {{.lowBound = 1, .count = count}});
}

// A data container: a grid of `cells` values, a name/value table of the
// pairs, the properties (ids and array ids) and the property groups laid
// out by the caller.
struct Pair {
    std::string name, value;
};
inline void ContainerRecord(RecordBytes& r, int gridId, int cells, const std::vector<Pair>& pairs,
                            const std::vector<int>& propertyIds, int groupCount,
                            const RecordBytes& groups) {
    GridRecord(r, gridId, cells);
    r.Int(static_cast<int>(pairs.size()));
    for (const Pair& p : pairs) {
        r.Int(static_cast<int>(p.name.size())).String(p.name);
        r.Int(static_cast<int>(p.value.size())).String(p.value);
    }
    r.Int(static_cast<int>(propertyIds.size()));
    for (int p : propertyIds) ContainerProperty(r, p, p + 1000);
    r.Int(groupCount).Append(groups);
}

// The data-container file head: the header of format version 1 and the
// write counter.
inline void FileHead(RecordBytes& r, int counter) {
    if (r.Binary()) {
        r.Raw(vtest::Byte(1) + "Rescue Data Container File");
    } else {
        r.Raw("Rescue Data Container File Version 1\n");
    }
    r.Int(counter);
}

} // namespace pgtest
