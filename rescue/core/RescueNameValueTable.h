#pragma once

#include <cstdio>

class RescueIOContext;
class RescueString;

// The model's table of free (name, value) string pairs, read and written
// whole from the main file's section "Name/Value Pairs". The table owns its
// strings.
class RescueNameValueTable {
public:
    RescueNameValueTable();
    RescueNameValueTable(RescueIOContext& context, FILE* stream);
    ~RescueNameValueTable();

    RescueNameValueTable(const RescueNameValueTable&) = delete;
    RescueNameValueTable& operator=(const RescueNameValueTable&) = delete;

    void Write(RescueIOContext& context, FILE* stream) const;

    int Count() const { return count; }
    RescueString* GetName(int index) const;
    RescueString* GetValue(int index) const;

    RescueString** names = nullptr;
    RescueString** values = nullptr;
    int capacity = 0;
    int count = 0;

private:
    // Deletes every string and frees both arrays.
    void Release();
};
