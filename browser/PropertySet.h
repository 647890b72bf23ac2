#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

class RescueString;

// The properties of one shown object: parallel lists of names, value texts
// and element texts, in the order they were added. Each AddProperty form
// fixes how its kind of value becomes text; array values also carry one
// element text per value, which the property list shows as numbered rows.
// Names may repeat; nothing is ever removed or reordered.
class PropertySet {
public:
    PropertySet();
    ~PropertySet();

    size_t GetCount() const;
    // The index of these four must be below GetCount().
    wxString GetName(size_t i) const;
    wxString GetValue(size_t i) const;
    bool HasElements(size_t i) const;
    wxArrayString GetElements(size_t i) const;

    void AddProperty(const wxString& name, const wxString& value);
    void AddProperty(const wxString& name, const wxString& value, const wxArrayString& elements);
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
    std::vector<wxArrayString> elements;
};
