/*
 * Implements the shared test helpers: temporary streams loaded with hand-built bytes and read back
 * whole, big-endian encoders that lay out values most significant byte first, a temporary
 * directory that removes itself, and small file utilities. A test builds input with BE16 through
 * BEString and hands StreamOf to a reader, or gives EmptyStream to a writer and compares Contents
 * with the expected bytes.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace vtest {

File StreamOf(const std::string& bytes) {
    FILE* f = std::tmpfile();
    if (!f) throw std::runtime_error("tmpfile failed");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Rewinding lets the code under test read from byte 0 and not from the end of what was just
    // written.
    std::rewind(f);
    return File(f);
}

File EmptyStream() {
    FILE* f = std::tmpfile();
    if (!f) throw std::runtime_error("tmpfile failed");
    return File(f);
}

std::string Contents(FILE* stream) {
    // Flushing first puts bytes still buffered by a writer into the file; the saved position is
    // restored at the end.
    std::fflush(stream);
    long position = std::ftell(stream);
    std::rewind(stream);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) out.append(buffer, n);
    // The loop stops only at end of file, which sets the end flag; clearing it lets the caller
    // keep using the stream after the seek.
    std::clearerr(stream);
    std::fseek(stream, position, SEEK_SET);
    return out;
}

std::string BE16(uint16_t v) {
    std::string s(2, '\0');
    s[0] = static_cast<char>(v >> 8);
    s[1] = static_cast<char>(v);
    return s;
}

std::string BE32(uint32_t v) {
    std::string s(4, '\0');
    // The shifts are 24, 16, 8 and 0, so 0x01020304 becomes the bytes 01 02 03 04.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

std::string BE64(uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (56 - 8 * i));
    return s;
}

std::string BEFloat(float value) {
    uint32_t bits;
    // memcpy takes the float's bit pattern unchanged, so the bytes are its IEEE bits and not a
    // converted integer.
    std::memcpy(&bits, &value, 4);
    return BE32(bits);
}

std::string BEDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return BE64(bits);
}

std::string BEString(const std::string& text) {
    // The length counts the NUL, so "ab" becomes 00 03 'a' 'b' 00.
    return BE16(static_cast<uint16_t>(text.size() + 1)) + text + std::string(1, '\0');
}

std::string Byte(uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantix-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern then holds the created
    // directory's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With the error_code overload, a failed removal is ignored and the destructor does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string ReadFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    // closer closes f on every way out, including when Contents throws.
    File closer(f);
    return Contents(f);
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

std::vector<std::string> TemporaryFilesBeside(const std::string& path) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, so the current directory is listed.
    if (directory.empty()) directory = ".";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            names.push_back(name);
    }
    // directory_iterator gives no fixed order; sorting makes the result comparable in tests.
    std::sort(names.begin(), names.end());
    return names;
}

std::string MissingSideFiles(const std::string& magicColon, const std::string& base,
                             std::initializer_list<int> ids) {
    std::string text;
    for (int id : ids) {
        // Line feeds go only between entries, so there is no trailing one, and an empty id list
        // gives "".
        if (!text.empty()) text += "\n";
        text += "Unable to open " + magicColon + base + "." + std::to_string(id);
    }
    return text;
}

} // namespace vtest
