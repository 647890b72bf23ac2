#pragma once

#include <exception>
#include <string>

// The library's one exception type. It carries exactly the library's
// message text ("Off the grid", "64 bit file has values too large to read.")
// and nothing else; every throw in the library throws it, and the few places
// that catch a library message catch it.
class RescueException : public std::exception {
public:
    explicit RescueException(const char* text) : text_(text) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const char* Text() const noexcept { return text_.c_str(); }

private:
    std::string text_;
};

// Message thrown when memory cannot be had: the C allocator refused it, or
// the size asked for cannot be represented. The library's one form of out
// of memory (no std::bad_alloc leaves it).
inline constexpr const char* kRescueOutOfMemory = "Out of memory.";

// Message thrown when an 8-byte integer in a file does not fit in 32 bits.
inline constexpr const char* kRescue64BitMessage = "64 bit file has values too large to read.";
