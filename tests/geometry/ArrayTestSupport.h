#pragma once

// Fixtures of the array suites: a model with its side files in a temporary
// directory and a grid, array records and property files laid out byte by
// byte, and arrays read from such records.

#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"

#include "TestFiles.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace atest {

using vtest::BE16;
using vtest::BE32;
using vtest::BEFloat;
using vtest::BEString;
using vtest::Byte;

inline const std::string kEnd = "abracadabra jump jump";

// One value of each kind in the binary encoding.
inline std::string Binary(float v) {
    return BEFloat(v);
}
inline std::string Binary(int32_t v) {
    return BE32(static_cast<uint32_t>(v));
}
inline std::string Binary(uint8_t v) {
    return Byte(v);
}
inline std::string Binary(uint16_t v) {
    return BE16(v);
}
inline std::string Binary(const RescueFloat2& v) {
    return BEFloat(v.x) + BEFloat(v.y);
}
inline std::string Binary(const RescueFloat3& v) {
    return BEFloat(v.x) + BEFloat(v.y) + BEFloat(v.z);
}

// A model whose side files live in a temporary directory, with a three-axis
// grid (I from 1, J from 1, K from 1 unless given).
struct ModelFixture {
    explicit ModelFixture(int16_t binary, int ni = 4, int nj = 3, int nk = 2, int kLow = 1)
        : model(context) {
        model.SetBasePath(dir.File("field.bin").c_str());
        model.BinaryFlag = binary;
        context.BinaryFlag = binary;
        grid = std::make_unique<RescueGrid>(context, 0, 1, ni, 1, nj, kLow, nk);
    }
    std::string FileName(int id) const { return RescueSideFile::Name(model.BasePath, id); }

    vtest::TempDir dir;
    RescueIOContext context;
    RescueModel model;
    std::unique_ptr<RescueGrid> grid;
};

// The head of a binary array record: names, CellCentered (version 5 on) and
// the id (version 12 on).
inline std::string RecordHead(int version, int id, int16_t cellCentered = 0,
                              const std::string& name = "Porosity") {
    std::string bytes = BEString(name) + BEString("porosity") + BEString("fraction");
    if (version >= 5) bytes += BE16(static_cast<uint16_t>(cellCentered));
    if (version >= 12) bytes += BE32(static_cast<uint32_t>(id));
    return bytes;
}

// A whole binary record of version 37 with an empty keyed block.
template <class T>
std::string Record37(int id, T nullValue, int lookupId = 0, int16_t cellCentered = 0) {
    std::string bytes = RecordHead(37, id, cellCentered) + BEString("EOD") + Binary(nullValue);
    if constexpr (RescueElementTraits<T>::HasLookup) bytes += BE32(static_cast<uint32_t>(lookupId));
    return bytes;
}

template <class A>
std::unique_ptr<A> ReadRecord(RescueIOContext& context, const std::string& bytes, int version,
                              int16_t binary = 1) {
    context.ReadFileVersion = version;
    context.BinaryFlag = binary;
    vtest::File stream = vtest::StreamOf(bytes);
    return std::make_unique<A>(context, stream.get());
}

// The array class of an element kind.
template <class T> struct ArrayOf;
template <> struct ArrayOf<float> { using Type = RescueArrayFloat; };
template <> struct ArrayOf<int32_t> { using Type = RescueArrayInt; };
template <> struct ArrayOf<uint8_t> { using Type = RescueArrayByte; };
template <> struct ArrayOf<uint16_t> { using Type = RescueArrayShort; };
template <> struct ArrayOf<RescueFloat2> { using Type = RescueArray2dVector; };
template <> struct ArrayOf<RescueFloat3> { using Type = RescueArray3dVector; };

// An array of the fixture's model on its grid, without values.
template <class T>
std::unique_ptr<typename ArrayOf<T>::Type> NewArray(ModelFixture& f, int id, T nullValue,
                                                    int16_t cellCentered = 0) {
    auto array = ReadRecord<typename ArrayOf<T>::Type>(
        f.context, Record37<T>(id, nullValue, 0, cellCentered), 37);
    array->grid = f.grid.get();
    array->Relink(&f.model);
    f.context.BinaryFlag = f.model.BinaryFlag;
    return array;
}

// A property file laid out by hand: header, counter (version 2 and later),
// value count, the body as given, end record.
inline std::string BinaryPropertyFile(int version, int counter, int count,
                                      const std::string& body) {
    std::string bytes = Byte(static_cast<uint8_t>(version)) + "Rescue Property File";
    if (version >= 2) bytes += BE32(static_cast<uint32_t>(counter));
    return bytes + BE32(static_cast<uint32_t>(count)) + body + BEString(kEnd);
}

inline std::string TextPropertyFile(int version, int counter, int count, const std::string& body) {
    std::string text = "Rescue Property File Version " + std::to_string(version) + "\n";
    if (version >= 2) text += std::to_string(counter) + "\n";
    return text + std::to_string(count) + "\n" + body + kEnd + "\n";
}

// Bytes a context writes: runs the writer on a fresh stream in the given
// encoding.
template <class F> std::string Written(int16_t binary, F write) {
    RescueIOContext context;
    context.BinaryFlag = binary;
    vtest::File stream = vtest::EmptyStream();
    write(context, stream.get());
    return vtest::Contents(stream.get());
}

// The property file the library writes for these values.
template <class T>
std::string ExpectedFile(int16_t binary, int counter, const std::vector<T>& values) {
    return Written(binary, [&](RescueIOContext& c, FILE* s) {
        if (binary) {
            std::fputc(2, s);
            std::fputs("Rescue Property File", s);
        } else {
            std::fputs("Rescue Property File Version 2\n", s);
        }
        c.WriteInt(counter, s);
        c.WriteInt(static_cast<int>(values.size()), s);
        RescueElementTraits<T>::WriteMany(c, values.data(), static_cast<int>(values.size()),
                                          RescueElementTraits<T>::RunLength ? 1 : 0, s);
        c.WriteString(kEnd.c_str(), s);
    });
}

// Writes a property file of these values for the array id (binary or text,
// coded where the kind is).
template <class T>
void PutFile(const std::string& name, int16_t binary, int counter, const std::vector<T>& values) {
    vtest::WriteFile(name, ExpectedFile(binary, counter, values));
}

// The values an array holds, as a vector.
template <class A> auto ValuesOf(const A& array) {
    using T = typename A::Element;
    if (!array.Value) return std::vector<T>{};
    return std::vector<T>(array.Value, array.Value + array.ValueLength);
}

// Reads back the values of a property file through a fresh array on the
// same grid.
template <class T> std::vector<T> ReadBack(ModelFixture& f, int id, T nullValue) {
    auto probe = NewArray<T>(f, id, nullValue);
    if (!probe->LoadValues()) return {};
    return ValuesOf(*probe);
}

inline std::vector<float> Iota(int n, float start = 1.0f, float step = 1.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + step * static_cast<float>(i);
    return v;
}

} // namespace atest
