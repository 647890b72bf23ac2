#pragma once

#include <cstddef>
#include <cstdio>

// The bytes a stream has buffered for reading, consumed exactly as
// getc_unlocked consumes them: with glibc the buffered bytes are the range
// from the stream's read pointer to its read end, and getc_unlocked takes
// them by advancing that pointer. The bulk readers take values and whole
// records the same way; everything else, refilling included, stays with
// getc_unlocked and ungetc. Elsewhere (another C library, or a stream with
// buffered output waiting) Begin and End are null and each byte goes
// through getc_unlocked.
class RescueStreamBytes {
public:
    explicit RescueStreamBytes(FILE* stream) : stream_(stream) {}
    int Get() { return getc_unlocked(stream_); }
    void Unget(int c) { std::ungetc(c, stream_); }
    bool Error() const { return std::ferror(stream_) != 0; }
#if defined(__GLIBC__)
    const unsigned char* Begin() const {
        return Reading() ? reinterpret_cast<const unsigned char*>(stream_->_IO_read_ptr) : nullptr;
    }
    const unsigned char* End() const {
        return Reading() ? reinterpret_cast<const unsigned char*>(stream_->_IO_read_end) : nullptr;
    }
    void Advance(size_t n) {
        stream_->_IO_read_ptr += n;
    }

private:
    // No buffered output waits in the stream.
    bool Reading() const {
        return stream_->_IO_write_ptr <= stream_->_IO_write_base;
    }
#else
    const unsigned char* Begin() const {
        return nullptr;
    }
    const unsigned char* End() const {
        return nullptr;
    }
    void Advance(size_t) {}

private:
#endif
    FILE* stream_;
};
