/*
 * Checks PropertySet, an ordered list of named properties, each with one value text and optionally
 * a sequence of element texts. Each test fills a fresh set through one AddProperty overload and
 * reads it back through the indexed getters. Table-driven tests wrap each case in SCOPED_TRACE so
 * a failure names its case. The last test reads past the end and expects a nonfatal gtest failure
 * with a given message, plus an emptied or zeroed result.
 */
#include "PropertySet.h"

#include "core/RescueString.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns the wxArrayString into UTF-8 std::strings so that gtest can compare element lists against
// vector literals and print both sides on a mismatch.
std::vector<std::string> Texts(const wxArrayString& texts) {
    std::vector<std::string> out;
    for (const wxString& t : texts) out.push_back(t.utf8_string());
    return out;
}

// One row of the scalar table: a label for the trace, a call that adds one property named K, and
// the exact value text expected back.
struct ScalarCase {
    const char* what;
    std::function<void(PropertySet&)> add;
    const char* value;
};

// Every scalar overload must give exactly one property with no elements, so each case also checks
// HasElements and GetElements.
TEST(PropertySetTest, ScalarFormsGiveTheirValueTexts) {
    const RescueString withText("Block A");
    // A default-constructed RescueString reads "(null)", while one made from an empty literal
    // reads "", so the two are kept as separate cases.
    const RescueString withoutText;
    const RescueString emptyText("");
    // These expected texts fix the formatting rules. A wxString or a const char* is taken
    // verbatim, even with a % in it. A null const char* reads "(null)". A bool reads true or
    // false. A double shows six fixed decimals, so 1e20 prints all 21 digits and -1.0000006 rounds
    // to -1.000001. A float shows at most six significant digits and switches to exponent form, so
    // 1234567 becomes 1.23457e+06.
    const ScalarCase cases[] = {
        {"text", [](PropertySet& s) { s.AddProperty("K", wxString("as passed %d")); },
         "as passed %d"},
        {"empty text", [](PropertySet& s) { s.AddProperty("K", wxString()); }, ""},
        {"library text", [&](PropertySet& s) { s.AddProperty("K", withText); }, "Block A"},
        {"library text without text", [&](PropertySet& s) { s.AddProperty("K", withoutText); },
         "(null)"},
        {"library text empty", [&](PropertySet& s) { s.AddProperty("K", emptyText); }, ""},
        {"plain text", [](PropertySet& s) { s.AddProperty("K", "100%"); }, "100%"},
        {"null plain text",
         [](PropertySet& s) { s.AddProperty("K", static_cast<const char*>(nullptr)); }, "(null)"},
        {"flag true", [](PropertySet& s) { s.AddProperty("K", true); }, "true"},
        {"flag false", [](PropertySet& s) { s.AddProperty("K", false); }, "false"},
        {"integer", [](PropertySet& s) { s.AddProperty("K", -42); }, "-42"},
        {"integer minimum", [](PropertySet& s) { s.AddProperty("K", INT_MIN); }, "-2147483648"},
        {"double", [](PropertySet& s) { s.AddProperty("K", 2.5); }, "2.500000"},
        {"double rounded to six decimals", [](PropertySet& s) { s.AddProperty("K", -1.0000006); },
         "-1.000001"},
        {"double large", [](PropertySet& s) { s.AddProperty("K", 1e20); },
         "100000000000000000000.000000"},
        {"float widened", [](PropertySet& s) { s.AddProperty("K", 0.1f); }, "0.1"},
        {"float six digits", [](PropertySet& s) { s.AddProperty("K", 1234567.0f); }, "1.23457e+06"},
        {"float small", [](PropertySet& s) { s.AddProperty("K", 0.0001f); }, "0.0001"},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.what);
        PropertySet set;
        c.add(set);
        // ASSERT returns from the whole test body, so a case that adds no property or more than
        // one ends the test before index 0 is read.
        ASSERT_EQ(set.GetCount(), 1u);
        EXPECT_EQ(set.GetName(0), "K");
        EXPECT_EQ(set.GetValue(0).utf8_string(), c.value);
        EXPECT_FALSE(set.HasElements(0));
        EXPECT_TRUE(set.GetElements(0).IsEmpty());
    }
}

// Bytes above 0x7f, passed as const char* or as RescueString, each become one character with the
// same code rather than being decoded as UTF-8. The value therefore keeps its length, round-trips
// through To8BitData, and holds U+00E9 at index 6, the first byte after "Puits ".
TEST(PropertySetTest, EightBitTextsKeepEveryByte) {
    const char latin1[] = "Puits \xe9t\xe9 \xff";
    RescueString library(latin1);
    PropertySet set;
    set.AddProperty("Plain", latin1);
    set.AddProperty("Library", library);
    for (size_t i = 0; i < 2; ++i) {
        const wxString value = set.GetValue(i);
        // sizeof counts the terminating NUL, hence the minus one: 11 characters for 11 bytes.
        EXPECT_EQ(value.length(), sizeof latin1 - 1);
        EXPECT_EQ(std::string(value.To8BitData()), latin1);
        EXPECT_EQ(value[6], wxUniChar(0xe9));
    }
}

// One row of the array table: the label, the call, the marker the property's value must show, and
// the expected element texts in order.
struct ArrayCase {
    const char* what;
    std::function<void(PropertySet&)> add;
    const char* marker;
    std::vector<std::string> elements;
};

const unsigned char bytes[] = {1, 2, 255};
// These are signed shorts that one case reads through an unsigned short pointer, so -1 and
// SHRT_MIN come out as 65535 and 32768.
const short minusOne[] = {-1, 0, SHRT_MIN};
const unsigned short shorts[] = {65535, 7, 32768};
const int ints[] = {INT_MIN, 0, 17};
const double doubles[] = {2.5, -0.25, 1e-7};
// With an offset of 1000, these give 1000.5, 1000.1 and 998, each shown like a float with at most
// six significant digits.
const float floats[] = {0.5f, 0.1f, -2.0f};

// Each array overload sets the value to a marker naming the element type and stores one text per
// value. The marker for unsigned shorts is still "<short array>". A count of zero or below, or a
// null pointer, gives no elements and a null source, but the marker still shows.
TEST(PropertySetTest, ArrayFormsGiveMarkerAndOneTextPerValue) {
    // Doubles use six fixed decimals here too, so 1e-7 reads 0.000000. The fourth float argument
    // is added to each value before formatting.
    const ArrayCase cases[] = {
        {"bytes",
         [](PropertySet& s) { s.AddProperty("K", bytes, 3); },
         "<unsigned char array>",
         {"1", "2", "255"}},
        {"shorts",
         [](PropertySet& s) { s.AddProperty("K", shorts, 3); },
         "<short array>",
         {"65535", "7", "32768"}},
        {"bit pattern of negative shorts",
         [](PropertySet& s) {
             // Reinterprets the bit patterns as unsigned: -1 is 0xFFFF, which is 65535, and
             // SHRT_MIN is 0x8000, which is 32768.
             s.AddProperty("K", reinterpret_cast<const unsigned short*>(minusOne), 3);
         },
         "<short array>",
         {"65535", "0", "32768"}},
        {"ints",
         [](PropertySet& s) { s.AddProperty("K", ints, 3); },
         "<int array>",
         {"-2147483648", "0", "17"}},
        {"doubles",
         [](PropertySet& s) { s.AddProperty("K", doubles, 3); },
         "<double array>",
         {"2.500000", "-0.250000", "0.000000"}},
        {"floats with offset",
         [](PropertySet& s) { s.AddProperty("K", floats, 3, 1000.0); },
         "<float array>",
         {"1000.5", "1000.1", "998"}},
        {"floats without offset",
         [](PropertySet& s) { s.AddProperty("K", floats, 3, 0.0); },
         "<float array>",
         {"0.5", "0.1", "-2"}},
        {"first values only",
         [](PropertySet& s) { s.AddProperty("K", ints, 2); },
         "<int array>",
         {"-2147483648", "0"}},
        {"bytes count 0",
         [](PropertySet& s) { s.AddProperty("K", bytes, 0); },
         "<unsigned char array>",
         {}},
        {"shorts count 0",
         [](PropertySet& s) { s.AddProperty("K", shorts, 0); },
         "<short array>",
         {}},
        {"ints negative count",
         [](PropertySet& s) { s.AddProperty("K", ints, -3); },
         "<int array>",
         {}},
        {"doubles count 0",
         [](PropertySet& s) { s.AddProperty("K", doubles, 0); },
         "<double array>",
         {}},
        {"floats negative count",
         [](PropertySet& s) { s.AddProperty("K", floats, -1, 5.0); },
         "<float array>",
         {}},
        {"null values",
         [](PropertySet& s) { s.AddProperty("K", static_cast<const float*>(nullptr), 4, 0.0); },
         "<float array>",
         {}},
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        PropertySet set;
        c.add(set);
        ASSERT_EQ(set.GetCount(), 1u);
        EXPECT_EQ(set.GetValue(0).utf8_string(), c.marker);
        // HasElements, GetElementCount and a non-null GetElementSource must all agree with whether
        // the expected list is empty.
        EXPECT_EQ(set.HasElements(0), !c.elements.empty());
        EXPECT_EQ(Texts(set.GetElements(0)), c.elements);
        EXPECT_EQ(set.GetElementCount(0), c.elements.size());
        EXPECT_EQ(set.GetElementSource(0) != nullptr, !c.elements.empty());
        // Reads each element by index as well, against the same texts that GetElements returned in
        // bulk.
        for (size_t j = 0; j < c.elements.size(); ++j) {
            EXPECT_EQ(set.GetElementText(0, j).utf8_string(), c.elements[j]);
        }
    }
}

// Array overloads keep the values as they were at the call. After the vectors are overwritten and
// emptied, the set still reads the original numbers with the offset applied, so 1.5 + 0.5 gives 2
// and 2.5 + 0.5 gives 3.
TEST(PropertySetTest, ArrayFormsKeepTheValuesAsTheyWereWhenAdded) {
    std::vector<int> values = {5, 6, 7};
    std::vector<float> coordinates = {1.5f, 2.5f};
    PropertySet set;
    set.AddProperty("Ints", values.data(), 3);
    set.AddProperty("X", coordinates.data(), 2, 0.5);
    values.assign(3, 0);
    coordinates.assign(2, 0.0f);
    // shrink_to_fit asks the vectors to release their buffers, so a set still pointing into them
    // would read freed memory.
    values.clear();
    values.shrink_to_fit();
    coordinates.clear();
    coordinates.shrink_to_fit();
    EXPECT_EQ(Texts(set.GetElements(0)), (std::vector<std::string>{"5", "6", "7"}));
    EXPECT_EQ(Texts(set.GetElements(1)), (std::vector<std::string>{"2", "3"}));
}

// Element i is "e" followed by i; the count is whatever it was made with.
class CountedElements : public PropertyElements {
public:
    explicit CountedElements(size_t count) : count(count) {}
    size_t GetCount() const override { return count; }
    // Builds the text from the index alone, so any index below the count is answered without
    // storage that grows with the count.
    wxString GetText(size_t i) const override {
        return wxString::FromAscii(("e" + std::to_string(i)).c_str());
    }

private:
    size_t count;
};

// A caller's PropertyElements is held by shared pointer and read through it. The count of four
// billion is reported as given, and index 3999999999 is read directly. A null pointer and a source
// with count zero both mean no elements.
TEST(PropertySetTest, CallersSourceIsSharedAndAskedOnlyForWhatIsRead) {
    const auto source = std::make_shared<const CountedElements>(4000000000u);
    PropertySet set;
    set.AddProperty("Long", wxString("<source>"), source);
    set.AddProperty("Null", wxString("<none>"), std::shared_ptr<const PropertyElements>());
    set.AddProperty("Empty", wxString("<none>"), std::make_shared<const CountedElements>(0));
    ASSERT_EQ(set.GetCount(), 3u);
    EXPECT_EQ(set.GetValue(0), "<source>");
    EXPECT_TRUE(set.HasElements(0));
    // Compares the shared pointers themselves, so the set must hand back the very object it was
    // given.
    EXPECT_EQ(set.GetElementSource(0), source);
    EXPECT_EQ(set.GetElementCount(0), 4000000000u);
    EXPECT_EQ(set.GetElementText(0, 3999999999u), "e3999999999");
    EXPECT_EQ(set.GetElementText(0, 12), "e12");
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(set.GetValue(i), "<none>");
        EXPECT_FALSE(set.HasElements(i));
        EXPECT_EQ(set.GetElementCount(i), 0u);
        EXPECT_EQ(set.GetElementSource(i), nullptr);
        EXPECT_TRUE(set.GetElements(i).IsEmpty());
    }
}

// The wxArrayString overload keeps its own copy: later edits to the caller's array don't reach the
// set.
TEST(PropertySetTest, TextWithElementsKeepsItsOwnCopy) {
    wxArrayString given;
    given.Add("first");
    given.Add("second");
    PropertySet set;
    set.AddProperty("Names", wxString("<list>"), given);
    given[0] = "changed";
    given.Add("third");
    EXPECT_EQ(set.GetValue(0), "<list>");
    EXPECT_TRUE(set.HasElements(0));
    EXPECT_EQ(Texts(set.GetElements(0)), (std::vector<std::string>{"first", "second"}));

    // GetElements returns a copy, so clearing it leaves the stored list at two texts.
    wxArrayString copy = set.GetElements(0);
    copy.Clear();
    EXPECT_EQ(set.GetElements(0).GetCount(), 2u);
}

// Each call appends a property and nothing is merged, so a repeated name adds a second entry, and
// indices follow call order.
TEST(PropertySetTest, PropertiesStayInInsertionOrderAndNamesMayRepeat) {
    PropertySet set;
    EXPECT_EQ(set.GetCount(), 0u);
    set.AddProperty("Name", "first");
    set.AddProperty("Count", 3);
    // ints + 1 with a count of 2 reads the last two ints, 0 and 17.
    set.AddProperty("Values", ints + 1, 2);
    set.AddProperty("Name", "second");
    ASSERT_EQ(set.GetCount(), 4u);
    const char* names[] = {"Name", "Count", "Values", "Name"};
    const char* values[] = {"first", "3", "<int array>", "second"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(set.GetName(i), names[i]);
        EXPECT_EQ(set.GetValue(i), values[i]);
        EXPECT_EQ(set.HasElements(i), i == 2);
    }
    EXPECT_EQ(Texts(set.GetElements(2)), (std::vector<std::string>{"0", "17"}));
}

// The failure checks below may only touch objects with static storage.
PropertySet oneProperty;
// Each target starts at a value that a refused call must overwrite (true, 9, "stale", a non-null
// source). The checks at the end therefore show that a refused read returns false, zero, empty or
// null instead of leaving the target untouched.
wxString nameRead, valueRead;
bool elementsFlag = true;
wxArrayString elementsRead;
size_t elementCount = 9;
wxString elementText = "stale";
std::shared_ptr<const PropertyElements> elementSource = std::make_shared<CountedElements>(1);

TEST(PropertySetTest, IndexPastTheEndIsRefused) {
    // One property makes index 0 the only valid property index.
    oneProperty.AddProperty("Only", 1);
    // Gives the array a text, so the refused GetElements must be seen to replace it with an empty
    // array.
    elementsRead.Add("stale");
    EXPECT_NONFATAL_FAILURE(nameRead = oneProperty.GetName(1), "property index out of range");
    EXPECT_NONFATAL_FAILURE(valueRead = oneProperty.GetValue(1), "property index out of range");
    EXPECT_NONFATAL_FAILURE(elementsFlag = oneProperty.HasElements(5),
                            "property index out of range");
    EXPECT_NONFATAL_FAILURE(elementsRead = oneProperty.GetElements(1),
                            "property index out of range");
    EXPECT_NONFATAL_FAILURE(elementCount = oneProperty.GetElementCount(1),
                            "property index out of range");
    EXPECT_NONFATAL_FAILURE(elementText = oneProperty.GetElementText(1, 0),
                            "property index out of range");
    // Property 0 exists but holds a plain int with no elements, so element index 0 is refused with
    // the element message instead of the property message.
    EXPECT_NONFATAL_FAILURE(elementText = oneProperty.GetElementText(0, 0),
                            "element index out of range");
    EXPECT_NONFATAL_FAILURE(elementSource = oneProperty.GetElementSource(1),
                            "property index out of range");
    EXPECT_EQ(nameRead, "");
    EXPECT_EQ(valueRead, "");
    EXPECT_EQ(elementCount, 0u);
    EXPECT_EQ(elementText, "");
    EXPECT_EQ(elementSource, nullptr);
    EXPECT_FALSE(elementsFlag);
    EXPECT_TRUE(elementsRead.IsEmpty());
}

} // namespace
