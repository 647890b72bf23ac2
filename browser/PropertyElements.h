#pragma once

#include <wx/string.h>

#include <cstddef>

// The element texts of one array value, made one at a time when a row
// shows them: an array of ten million values stays ten million values,
// not ten million strings, until someone looks at a part of it.
// Implementations are immutable once made, so that a set and the list
// showing it may share one.
class PropertyElements {
public:
    PropertyElements() = default;
    PropertyElements(const PropertyElements&) = delete;
    PropertyElements& operator=(const PropertyElements&) = delete;
    virtual ~PropertyElements();

    // The number of elements; 0 means the value has none.
    virtual size_t GetCount() const = 0;
    // The text of element i; i must be below GetCount().
    virtual wxString GetText(size_t i) const = 0;
};
