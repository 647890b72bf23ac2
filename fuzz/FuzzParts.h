#pragma once

// The round trip of a target whose stream holds several lists in a row,
// some of which the library cannot write: the second pass reads the
// writable lists as written and the others as the input's own bytes.
//
// A pass calls Part before reading each list and End after the last. The
// first pass (FuzzParts()) records where each list starts; Splice then
// builds the second pass's bytes: each writable list's written bytes in its
// place, the input's bytes of every other list, and the input's bytes after
// the last list (whether a text value reads whole may depend on what
// follows it). The second pass (FuzzParts(format)) reads the writable lists
// in the writer's formats and the others in the input's integer formats.

#include "FuzzCheck.h"
#include "FuzzInput.h"

#include <cstdio>
#include <string>
#include <vector>

class FuzzParts {
public:
    FuzzParts() = default;
    explicit FuzzParts(const FuzzFormat& input) : input_(&input) {}

    void Part(RescueIOContext& context, FILE* stream, bool writable) {
        if (input_) {
            NoteFailure(context);
            lastWritable_ = writable;
            if (writable)
                input_->ApplyWritten(context);
            else
                input_->ApplyIntegers(context);
            return;
        }
        starts_.push_back(std::ftell(stream));
        writable_.push_back(writable);
    }
    void End(RescueIOContext& context, FILE* stream) {
        if (input_) {
            NoteFailure(context);
            input_->ApplyWritten(context);
        } else
            starts_.push_back(std::ftell(stream));
    }

    // In the second pass: whether the read first failed inside one of the
    // input's own lists. A list may read whole only with the bytes that
    // followed it in the input (a reader that holds a stated size to what
    // the stream can still hold, for instance), and those are the written
    // lists now: such a failure says nothing about the writers.
    bool FailedOnInput() const { return failedOnInput_; }

    // The second pass's bytes from the input stream and the writable
    // lists' written bytes, in order; false when a part would not join
    // cleanly to the one before it (see fuzzcheck::JoinsCleanly).
    bool Splice(FILE* input, bool binary, const std::vector<std::string>& written,
                std::string& out) const {
        out.clear();
        if (starts_.size() != writable_.size() + 1) return false;
        const std::string all = fuzzcheck::Rest(input, 0);
        size_t next = 0;
        bool afterWritten = false;
        auto append = [&](const std::string& part, bool fromWriter) {
            if (part.empty()) return true;
            if (afterWritten && !fuzzcheck::JoinsCleanly(binary, part)) return false;
            out += part;
            afterWritten = fromWriter;
            return true;
        };
        for (size_t i = 0; i < writable_.size(); ++i) {
            const long from = starts_[i], to = starts_[i + 1];
            if (from < 0 || to < from || static_cast<size_t>(to) > all.size()) return false;
            if (writable_[i]) {
                if (next >= written.size() || !append(written[next++], true)) return false;
            } else if (!append(all.substr(from, to - from), false)) {
                return false;
            }
        }
        return next == written.size() && append(all.substr(starts_.back()), false);
    }

private:
    void NoteFailure(const RescueIOContext& context) {
        if (context.StreamFailed() && !failed_) {
            failed_ = true;
            failedOnInput_ = !lastWritable_;
        }
    }

    const FuzzFormat* input_ = nullptr;
    bool lastWritable_ = true;
    bool failed_ = false;
    bool failedOnInput_ = false;
    std::vector<long> starts_;
    std::vector<bool> writable_;
};

// What one pass of such a round trip leaves: the writable lists as
// written, in order, and whether every read was clean.
struct FuzzPartsPass {
    std::vector<std::string> written;
    bool clean = false;
};

// The second pass of such a round trip. It is ready when the first pass
// read clean, what the writers write at the input's form reads back
// (readsBack: the format's WrittenReadsBack or WrittenArraysReadBack) and
// the parts splice; the second pass then reads Stream() through Context(),
// of the writer's form, with Parts(), and Checked(second) tells whether the
// writers' lists are to be compared: not when the read first failed inside
// one of the input's own lists, and only after checking that it read clean.
// A pass over Context() must be made after this and so end before it.
class FuzzReplay {
public:
    FuzzReplay(const FuzzInput& input, bool readsBack, const FuzzPartsPass& first,
               const FuzzParts& parts)
        : parts_(input.format) {
        if (!first.clean || !readsBack ||
            !parts.Splice(input.stream, input.format.binary, first.written, bytes_))
            return;
        input.format.ApplyWritten(context_);
        stream_ = fuzzcheck::StreamOver(bytes_);
        ready_ = true;
    }
    FuzzReplay(const FuzzReplay&) = delete;
    FuzzReplay& operator=(const FuzzReplay&) = delete;

    bool Ready() const { return ready_; }
    RescueIOContext& Context() { return context_; }
    FILE* Stream() const { return stream_.get(); }
    FuzzParts& Parts() { return parts_; }

    bool Checked(const FuzzPartsPass& second) {
        if (parts_.FailedOnInput()) return false;
        fuzzcheck::CheckReadBack(second.clean, bytes_, context_.GetErrorText());
        return true;
    }

private:
    std::string bytes_;
    FuzzContext context_;
    fuzzcheck::File stream_;
    FuzzParts parts_;
    bool ready_ = false;
};
