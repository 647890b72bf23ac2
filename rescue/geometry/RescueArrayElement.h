#pragma once

// The element kinds of the typed value arrays and how each is encoded. One
// element type stands for one array kind:
//
//   element       array                 code  property-file body
//   float         RescueArrayFloat      43    run-length coded floats
//   int32_t       RescueArrayInt        75    run-length coded ints
//   uint8_t       RescueArrayByte       40    plain bytes
//   uint16_t      RescueArrayShort      41    plain 16-bit values
//   RescueFloat2  RescueArray2dVector   51    plain float pairs (x, y)
//   RescueFloat3  RescueArray3dVector   52    plain float triples (x, y, z)

#include "core/RescueIOContext.h"
#include "core/RescuePropertyValue.h"
#include "core/RescueTypeCode.h"

#include <cstdint>
#include <cstdio>

// One value of a 2-D vector array.
struct RescueFloat2 {
    float x = 0;
    float y = 0;
    bool operator==(const RescueFloat2&) const = default;
};

// One value of a 3-D vector array.
struct RescueFloat3 {
    float x = 0;
    float y = 0;
    float z = 0;
    bool operator==(const RescueFloat3&) const = default;
};

static_assert(sizeof(RescueFloat2) == 2 * sizeof(float));
static_assert(sizeof(RescueFloat3) == 3 * sizeof(float));

// Encoding of the scalar kinds. Bulk reads and writes go through the
// context's array operations, which give the bytes of the single-value
// operations one after the other.
template <class T> struct RescueElementTraits;

template <> struct RescueElementTraits<float> {
    static constexpr int TypeCode = RescueTypeArrayFloat;
    static constexpr bool RunLength = true;
    static constexpr bool HasLookup = false;
    static constexpr bool InlineValues = true;
    // Floats count every value, null values included, in their minimum and
    // maximum; the other kinds skip null values.
    static constexpr bool MinMaxTakesNulls = true;
    static float ReadOne(RescueIOContext& c, FILE* f) { return c.ReadFloat(f); }
    static void WriteOne(RescueIOContext& c, float v, FILE* f) { c.WriteFloat(v, f); }
    static void ReadMany(RescueIOContext& c, float* v, int n, int coded, FILE* f) {
        c.ReadFloatArray(v, n, coded, f);
    }
    static void WriteMany(RescueIOContext& c, const float* v, int n, int coded, FILE* f) {
        c.WriteFloatArray(v, n, coded, f);
    }
    static void Append(RescuePropertyValue& p, float v) { p.AppendFloat(v); }
    static float Take(RescuePropertyValue& p) { return p.ReadFloat(); }
    static void Lower(float& low, float v) {
        if (v < low) low = v;
    }
    static void Raise(float& high, float v) {
        if (v > high) high = v;
    }
    // Fewest bytes one plainly stored value can take in the file.
    static int64_t MinBytes(const RescueIOContext& c) { return c.BinaryFlag ? 4 : 1; }
};

template <> struct RescueElementTraits<int32_t> {
    static constexpr int TypeCode = RescueTypeArrayInt;
    static constexpr bool RunLength = true;
    static constexpr bool HasLookup = false;
    static constexpr bool InlineValues = true;
    static constexpr bool MinMaxTakesNulls = false;
    static int32_t ReadOne(RescueIOContext& c, FILE* f) { return c.ReadInt(f); }
    static void WriteOne(RescueIOContext& c, int32_t v, FILE* f) { c.WriteInt(v, f); }
    static void ReadMany(RescueIOContext& c, int32_t* v, int n, int coded, FILE* f) {
        c.ReadIntArray(v, n, coded, f);
    }
    static void WriteMany(RescueIOContext& c, const int32_t* v, int n, int coded, FILE* f) {
        c.WriteIntArray(v, n, coded, f);
    }
    static void Append(RescuePropertyValue& p, int32_t v) { p.AppendInt(v); }
    static int32_t Take(RescuePropertyValue& p) { return p.ReadInt(); }
    static void Lower(int32_t& low, int32_t v) {
        if (v < low) low = v;
    }
    static void Raise(int32_t& high, int32_t v) {
        if (v > high) high = v;
    }
    static int64_t MinBytes(const RescueIOContext& c) { return c.BinaryFlag ? 4 : 1; }
};

template <> struct RescueElementTraits<uint8_t> {
    static constexpr int TypeCode = RescueTypeArrayByte;
    static constexpr bool RunLength = false;
    static constexpr bool HasLookup = true;
    static constexpr bool InlineValues = true;
    static constexpr bool MinMaxTakesNulls = false;
    static uint8_t ReadOne(RescueIOContext& c, FILE* f) { return c.ReadByte(f); }
    static void WriteOne(RescueIOContext& c, uint8_t v, FILE* f) { c.WriteByte(v, f); }
    static void ReadMany(RescueIOContext& c, uint8_t* v, int n, int, FILE* f) {
        c.ReadByteArray(v, n, f);
    }
    static void WriteMany(RescueIOContext& c, const uint8_t* v, int n, int, FILE* f) {
        c.WriteByteArray(v, n, f);
    }
    static void Append(RescuePropertyValue& p, uint8_t v) { p.AppendByte(v); }
    static uint8_t Take(RescuePropertyValue& p) { return p.ReadByte(); }
    static void Lower(uint8_t& low, uint8_t v) {
        if (v < low) low = v;
    }
    static void Raise(uint8_t& high, uint8_t v) {
        if (v > high) high = v;
    }
    static int64_t MinBytes(const RescueIOContext&) { return 1; }
};

template <> struct RescueElementTraits<uint16_t> {
    static constexpr int TypeCode = RescueTypeArrayShort;
    static constexpr bool RunLength = false;
    static constexpr bool HasLookup = true;
    static constexpr bool InlineValues = true;
    static constexpr bool MinMaxTakesNulls = false;
    static uint16_t ReadOne(RescueIOContext& c, FILE* f) { return c.ReadUShort(f); }
    static void WriteOne(RescueIOContext& c, uint16_t v, FILE* f) { c.WriteUShort(v, f); }
    static void ReadMany(RescueIOContext& c, uint16_t* v, int n, int, FILE* f) {
        c.ReadUShortArray(v, n, f);
    }
    static void WriteMany(RescueIOContext& c, const uint16_t* v, int n, int, FILE* f) {
        c.WriteUShortArray(v, n, f);
    }
    static void Append(RescuePropertyValue& p, uint16_t v) { p.AppendUShort(v); }
    static uint16_t Take(RescuePropertyValue& p) { return p.ReadUShort(); }
    static void Lower(uint16_t& low, uint16_t v) {
        if (v < low) low = v;
    }
    static void Raise(uint16_t& high, uint16_t v) {
        if (v > high) high = v;
    }
    static int64_t MinBytes(const RescueIOContext& c) { return c.BinaryFlag ? 2 : 1; }
};

// The vector kinds: every component a float, stored in x, y(, z) order; the
// "minMax" value holds the minimum's components, then the maximum's.
template <class V, int N> struct RescueVectorTraits {
    static constexpr bool RunLength = false;
    static constexpr bool HasLookup = false;
    static constexpr bool InlineValues = false;
    static constexpr bool MinMaxTakesNulls = false;
    static constexpr int Components = N;
    // Bulk operations take at most this many vectors at a time, so that the
    // float count stays an int.
    static constexpr int kChunk = 1 << 20;

    static float* Floats(V* v) { return reinterpret_cast<float*>(v); }
    static const float* Floats(const V* v) { return reinterpret_cast<const float*>(v); }

    static V ReadOne(RescueIOContext& c, FILE* f) {
        V v;
        c.ReadFloatArray(Floats(&v), N, 0, f);
        return v;
    }
    static void WriteOne(RescueIOContext& c, const V& v, FILE* f) {
        c.WriteFloatArray(Floats(&v), N, 0, f);
    }
    static void ReadMany(RescueIOContext& c, V* v, int n, int, FILE* f) {
        for (int done = 0; done < n && !c.StreamFailed();) {
            const int part = n - done < kChunk ? n - done : kChunk;
            c.ReadFloatArray(Floats(v + done), part * N, 0, f);
            done += part;
        }
    }
    static void WriteMany(RescueIOContext& c, const V* v, int n, int, FILE* f) {
        for (int done = 0; done < n;) {
            const int part = n - done < kChunk ? n - done : kChunk;
            c.WriteFloatArray(Floats(v + done), part * N, 0, f);
            done += part;
        }
    }
    static void Append(RescuePropertyValue& p, const V& v) {
        const float* x = Floats(&v);
        for (int i = 0; i < N; ++i) p.AppendFloat(x[i]);
    }
    static V Take(RescuePropertyValue& p) {
        V v;
        float* x = Floats(&v);
        for (int i = 0; i < N; ++i) x[i] = p.ReadFloat();
        return v;
    }
    static void Lower(V& low, const V& v) {
        float* l = Floats(&low);
        const float* x = Floats(&v);
        for (int i = 0; i < N; ++i)
            if (x[i] < l[i]) l[i] = x[i];
    }
    static void Raise(V& high, const V& v) {
        float* h = Floats(&high);
        const float* x = Floats(&v);
        for (int i = 0; i < N; ++i)
            if (x[i] > h[i]) h[i] = x[i];
    }
    static int64_t MinBytes(const RescueIOContext& c) { return c.BinaryFlag ? 4 * N : N; }
};

template <> struct RescueElementTraits<RescueFloat2> : RescueVectorTraits<RescueFloat2, 2> {
    static constexpr int TypeCode = RescueTypeArray2dVector;
};

template <> struct RescueElementTraits<RescueFloat3> : RescueVectorTraits<RescueFloat3, 3> {
    static constexpr int TypeCode = RescueTypeArray3dVector;
};
