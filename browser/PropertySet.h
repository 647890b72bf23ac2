#pragma once

#include "PropertyElements.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <vector>

class RescueString;

// The properties of one shown object: parallel lists of names, value texts
// and element sources, in the order they were added. Each AddProperty form
// fixes how its kind of value becomes text; array values also carry their
// elements, which the property list shows as numbered rows.
//
// Element texts are not made up front: an array form keeps a copy of the
// values (the same bytes as the array, so a set never refers to memory its
// caller may free) and formats element j only when it is asked for. The
// list showing the set shares these sources, so a set may be discarded as
// soon as it has been shown. Names may repeat; nothing is ever removed or
// reordered.
class PropertySet {
public:
    PropertySet();
    ~PropertySet();

    size_t GetCount() const;
    // The index of these accessors must be below GetCount().
    wxString GetName(size_t i) const;
    wxString GetValue(size_t i) const;
    bool HasElements(size_t i) const;
    // Every element text of property i at once: meant for short lists; the
    // list control reads long ones row by row through the source.
    wxArrayString GetElements(size_t i) const;
    size_t GetElementCount(size_t i) const;
    // Element j of property i; j must be below GetElementCount(i).
    wxString GetElementText(size_t i, size_t j) const;
    // The elements of property i, shared; null when it has none.
    std::shared_ptr<const PropertyElements> GetElementSource(size_t i) const;

    void AddProperty(const wxString& name, const wxString& value);
    void AddProperty(const wxString& name, const wxString& value, const wxArrayString& elements);
    // Elements made by the caller's own source; a null source or one of no
    // elements gives none.
    void AddProperty(const wxString& name, const wxString& value,
                     std::shared_ptr<const PropertyElements> elements);
    // The library's 8-bit string; one without text shows as "(null)".
    void AddProperty(const wxString& name, const RescueString& value);
    // An 8-bit C string; a null pointer shows as "(null)".
    void AddProperty(const wxString& name, const char* value);
    void AddProperty(const wxString& name, bool value);
    void AddProperty(const wxString& name, int value);
    void AddProperty(const wxString& name, double value);
    void AddProperty(const wxString& name, float value);
    // Arrays: the value text is the array's marker, the elements are the
    // values in order; a count of 0 or less gives no elements.
    void AddProperty(const wxString& name, const unsigned char* values, int count);
    void AddProperty(const wxString& name, const unsigned short* values, int count);
    void AddProperty(const wxString& name, const int* values, int count);
    void AddProperty(const wxString& name, const double* values, int count);
    // Each element is the value widened to double plus the offset.
    void AddProperty(const wxString& name, const float* values, int count, double offset);

private:
    wxArrayString names;
    wxArrayString values;
    std::vector<std::shared_ptr<const PropertyElements>> elements;
};
