#include "PropertySet.h"

#include "core/RescueString.h"

namespace {

// Library texts are 8-bit and carry no encoding of their own: each byte
// becomes one character, so no text is dropped for not fitting the
// current locale's multibyte encoding.
wxString Text8Bit(const char* text) {
    if (text == nullptr) return wxString("(null)");
    return wxString::From8BitData(text);
}

template <typename T, typename Format>
wxArrayString ElementTexts(const T* values, int count, Format format) {
    wxArrayString texts;
    if (values == nullptr || count <= 0) return texts;
    texts.Alloc(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) texts.Add(format(values[i]));
    return texts;
}

} // namespace

PropertySet::PropertySet() = default;

PropertySet::~PropertySet() = default;

size_t PropertySet::GetCount() const {
    return names.GetCount();
}

wxString PropertySet::GetName(size_t i) const {
    wxCHECK_MSG(i < GetCount(), wxString(), "property index out of range");
    return names[i];
}

wxString PropertySet::GetValue(size_t i) const {
    wxCHECK_MSG(i < GetCount(), wxString(), "property index out of range");
    return values[i];
}

bool PropertySet::HasElements(size_t i) const {
    wxCHECK_MSG(i < GetCount(), false, "property index out of range");
    return !elements[i].IsEmpty();
}

wxArrayString PropertySet::GetElements(size_t i) const {
    wxCHECK_MSG(i < GetCount(), wxArrayString(), "property index out of range");
    return elements[i];
}

void PropertySet::AddProperty(const wxString& name, const wxString& value) {
    AddProperty(name, value, wxArrayString());
}

void PropertySet::AddProperty(const wxString& name, const wxString& value,
                              const wxArrayString& elementTexts) {
    names.Add(name);
    values.Add(value);
    elements.push_back(elementTexts);
}

void PropertySet::AddProperty(const wxString& name, const RescueString& value) {
    AddProperty(name, Text8Bit(value.RawText()));
}

void PropertySet::AddProperty(const wxString& name, const char* value) {
    AddProperty(name, Text8Bit(value));
}

void PropertySet::AddProperty(const wxString& name, bool value) {
    AddProperty(name, wxString(value ? "true" : "false"));
}

void PropertySet::AddProperty(const wxString& name, int value) {
    AddProperty(name, wxString::Format("%d", value));
}

void PropertySet::AddProperty(const wxString& name, double value) {
    AddProperty(name, wxString::Format("%f", value));
}

void PropertySet::AddProperty(const wxString& name, float value) {
    AddProperty(name, wxString::Format("%g", static_cast<double>(value)));
}

void PropertySet::AddProperty(const wxString& name, const unsigned char* array, int count) {
    AddProperty(name, wxString("<unsigned char array>"),
                ElementTexts(array, count, [](unsigned char v) {
                    return wxString::Format("%d", static_cast<int>(v));
                }));
}

void PropertySet::AddProperty(const wxString& name, const unsigned short* array, int count) {
    AddProperty(name, wxString("<short array>"), ElementTexts(array, count, [](unsigned short v) {
                    return wxString::Format("%d", static_cast<int>(v));
                }));
}

void PropertySet::AddProperty(const wxString& name, const int* array, int count) {
    AddProperty(name, wxString("<int array>"),
                ElementTexts(array, count, [](int v) { return wxString::Format("%d", v); }));
}

void PropertySet::AddProperty(const wxString& name, const double* array, int count) {
    AddProperty(name, wxString("<double array>"),
                ElementTexts(array, count, [](double v) { return wxString::Format("%f", v); }));
}

void PropertySet::AddProperty(const wxString& name, const float* array, int count, double offset) {
    AddProperty(name, wxString("<float array>"), ElementTexts(array, count, [offset](float v) {
                    return wxString::Format("%g", static_cast<double>(v) + offset);
                }));
}
