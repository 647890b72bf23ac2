/*
 * Keeps properties as three parallel lists indexed together: names, value texts and shared element
 * sources. Each scalar form turns its value into text and calls the two-string form, which calls
 * the source-taking form. That last form is the only one that appends, so the three lists grow in
 * step. Array forms copy the caller's values into a ValueElements whose formatter makes one
 * element's text only when GetText asks. The string-list form wraps a copy in TextElements.
 */
#include "PropertySet.h"

#include "core/RescueString.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// Library texts are 8-bit and carry no encoding of their own: each byte
// becomes one character, so no text is dropped for not fitting the
// current locale's multibyte encoding.
wxString Text8Bit(const char* text) {
    // A null C string shows as "(null)", so a missing text stays distinguishable from an empty
    // one.
    if (text == nullptr) return wxString("(null)");
    return wxString::From8BitData(text);
}

// A list of ready-made element texts, held as a copy.
class TextElements : public PropertyElements {
public:
    explicit TextElements(const wxArrayString& texts) : texts(texts) {}
    size_t GetCount() const override { return texts.GetCount(); }
    // There is no bounds check here; the shown callers keep i below GetCount.
    wxString GetText(size_t i) const override { return texts[i]; }

private:
    const wxArrayString texts;
};

// A copy of count plain values. A large copy asks for huge pages: filling
// a fresh block page by page faults in every 4 KiB on its own, which can
// cost far more than copying the bytes.
template <typename T> class ValueCopy {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    // 2 MiB is both the threshold for the huge-page path and its alignment and size unit.
    static constexpr size_t kHugePage = size_t{2} << 20;

    ValueCopy(const T* values, size_t count) : count(count) {
        const size_t bytes = count * sizeof(T); // count is an int's: no overflow
        // For example, 600,000 doubles are 4,800,000 bytes, which is over 2,097,152, so they take
        // this path; 1,000 ints (4,000 bytes) go to malloc instead.
        if (bytes >= kHugePage) {
            // aligned_alloc wants a size that is a multiple of the alignment, so the size is
            // rounded up: 4,800,000 bytes become 3 × 2,097,152 = 6,291,456.
            const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            data = static_cast<T*>(std::aligned_alloc(kHugePage, rounded));
#ifdef MADV_HUGEPAGE
            // madvise only advises. Where MADV_HUGEPAGE is not defined, the block is used with
            // ordinary pages.
            if (data != nullptr) madvise(data, rounded, MADV_HUGEPAGE);
#endif
        } else {
            // count is at least 1 here because CopyValues rejects counts of 0 or less, so bytes is
            // never 0.
            data = static_cast<T*>(std::malloc(bytes));
        }
        // The bad_alloc propagates out of CopyValues before AddProperty runs, so nothing is
        // appended.
        if (data == nullptr) throw std::bad_alloc();
        std::memcpy(data, values, bytes);
    }
    // Copying is deleted because the destructor frees data, and two copies would free it twice.
    ValueCopy(const ValueCopy&) = delete;
    ValueCopy& operator=(const ValueCopy&) = delete;
    ~ValueCopy() {
        // free releases blocks from both malloc and aligned_alloc.
        std::free(data);
    }

    size_t size() const {
        return count;
    }
    const T& operator[](size_t i) const {
        return data[i];
    }

private:
    T* data = nullptr;
    const size_t count;
};

// A copy of an array's values, each formatted when its text is asked for.
template <typename T, typename Format> class ValueElements : public PropertyElements {
public:
    ValueElements(const T* first, size_t count, Format format)
        : values(first, count), format(std::move(format)) {}
    size_t GetCount() const override { return values.size(); }
    // Every call formats afresh with the stored lambda; nothing is cached.
    wxString GetText(size_t i) const override { return format(values[i]); }

private:
    const ValueCopy<T> values;
    const Format format;
};

// Returns null for a null pointer or a count of 0 or less, which AddProperty records as a property
// without elements. The int is widened to size_t only after that check, so a negative count never
// becomes a huge size.
template <typename T, typename Format>
std::shared_ptr<const PropertyElements> CopyValues(const T* values, int count, Format format) {
    if (values == nullptr || count <= 0) return nullptr;
    return std::make_shared<const ValueElements<T, Format>>(values, static_cast<size_t>(count),
                                                            std::move(format));
}

} // namespace

PropertySet::PropertySet() = default;

PropertySet::~PropertySet() = default;

size_t PropertySet::GetCount() const {
    return names.GetCount();
}

wxString PropertySet::GetName(size_t i) const {
    // A failed check is reported and the empty value is returned, instead of reading past the
    // list.
    wxCHECK_MSG(i < GetCount(), wxString(), "property index out of range");
    return names[i];
}

wxString PropertySet::GetValue(size_t i) const {
    wxCHECK_MSG(i < GetCount(), wxString(), "property index out of range");
    return values[i];
}

bool PropertySet::HasElements(size_t i) const {
    wxCHECK_MSG(i < GetCount(), false, "property index out of range");
    // This is never true for a zero-element source, since AddProperty drops those.
    return elements[i] != nullptr;
}

wxArrayString PropertySet::GetElements(size_t i) const {
    wxCHECK_MSG(i < GetCount(), wxArrayString(), "property index out of range");
    wxArrayString texts;
    if (elements[i] == nullptr) return texts;
    const size_t count = elements[i]->GetCount();
    texts.Alloc(count);
    for (size_t j = 0; j < count; ++j) texts.Add(elements[i]->GetText(j));
    return texts;
}

size_t PropertySet::GetElementCount(size_t i) const {
    wxCHECK_MSG(i < GetCount(), 0, "property index out of range");
    return elements[i] == nullptr ? 0 : elements[i]->GetCount();
}

wxString PropertySet::GetElementText(size_t i, size_t j) const {
    wxCHECK_MSG(i < GetCount(), wxString(), "property index out of range");
    // GetElementCount is 0 for a property without elements, so this check rejects every j there
    // and the dereference below never meets null.
    wxCHECK_MSG(j < GetElementCount(i), wxString(), "element index out of range");
    return elements[i]->GetText(j);
}

std::shared_ptr<const PropertyElements> PropertySet::GetElementSource(size_t i) const {
    wxCHECK_MSG(i < GetCount(), nullptr, "property index out of range");
    // The copy shares ownership, so the source outlives this set for as long as a holder keeps it.
    return elements[i];
}

void PropertySet::AddProperty(const wxString& name, const wxString& value) {
    AddProperty(name, value, std::shared_ptr<const PropertyElements>());
}

void PropertySet::AddProperty(const wxString& name, const wxString& value,
                              const wxArrayString& elementTexts) {
    std::shared_ptr<const PropertyElements> source;
    if (!elementTexts.IsEmpty()) source = std::make_shared<const TextElements>(elementTexts);
    AddProperty(name, value, std::move(source));
}

void PropertySet::AddProperty(const wxString& name, const wxString& value,
                              std::shared_ptr<const PropertyElements> source) {
    // A zero-element source becomes null, so HasElements and GetElementSource see a single form of
    // "no elements".
    if (source != nullptr && source->GetCount() == 0) source.reset();
    names.Add(name);
    values.Add(value);
    elements.push_back(std::move(source));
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
    // %f prints six decimals, so 0.5 shows as 0.500000; the float form's %g shows it as 0.5.
    AddProperty(name, wxString::Format("%f", value));
}

void PropertySet::AddProperty(const wxString& name, float value) {
    AddProperty(name, wxString::Format("%g", static_cast<double>(value)));
}

void PropertySet::AddProperty(const wxString& name, const unsigned char* array, int count) {
    AddProperty(name, wxString("<unsigned char array>"),
                CopyValues(array, count, [](unsigned char v) {
                    // The value is cast to int so %d receives an int through varargs: byte 200
                    // shows as 200.
                    return wxString::Format("%d", static_cast<int>(v));
                }));
}

void PropertySet::AddProperty(const wxString& name, const unsigned short* array, int count) {
    AddProperty(name, wxString("<short array>"), CopyValues(array, count, [](unsigned short v) {
                    return wxString::Format("%d", static_cast<int>(v));
                }));
}

void PropertySet::AddProperty(const wxString& name, const int* array, int count) {
    AddProperty(name, wxString("<int array>"),
                CopyValues(array, count, [](int v) { return wxString::Format("%d", v); }));
}

void PropertySet::AddProperty(const wxString& name, const double* array, int count) {
    AddProperty(name, wxString("<double array>"),
                CopyValues(array, count, [](double v) { return wxString::Format("%f", v); }));
}

void PropertySet::AddProperty(const wxString& name, const float* array, int count, double offset) {
    AddProperty(name, wxString("<float array>"), CopyValues(array, count, [offset](float v) {
                    return wxString::Format("%g", static_cast<double>(v) + offset);
                }));
}
