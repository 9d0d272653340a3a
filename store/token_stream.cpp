#include "store/token_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/crypto_api.h"
#include "platform/file_api.h"
#include "store/archive_numbers.h"

void TokenWriter::put(const char* p, size_t n) {
    while (n > 0) {
        if (used_ == sizeof buf_) drain();
        size_t take = sizeof buf_ - used_;
        if (take > n) take = n;
        std::memcpy(buf_ + used_, p, take);
        used_ += take;
        p += take;
        n -= take;
    }
}

void TokenWriter::put_int(int64_t v) {
    used_ += archive_numbers::format_int(v, reserve(archive_numbers::kMaxInt));
}

void TokenWriter::put_fixed(double v) {
    used_ += archive_numbers::format_fixed6(v, reserve(archive_numbers::kMaxFixed));
}

bool TokenWriter::finish() {
    drain();
    return ok_;
}

void TokenWriter::drain() {
    if (used_ > 0 && ok_ && std::fwrite(buf_, 1, used_, file_) != used_) ok_ = false;
    used_ = 0;
}

bool TokenReader::next_slowly(const char*& p, size_t& n, size_t most) {
    for (;;) {
        while (is_token_space(static_cast<unsigned char>(buf_[pos_]))) ++pos_;
        if (pos_ < len_) break;
        if (!refill()) return false;
    }
    const size_t start = pos_;
    at_ = base_ + start;
    scan();
    if (pos_ - start > most) {
        too_long_ = true;
        return false;
    }
    if (pos_ < len_) {
        p = buf_ + start;
        n = pos_ - start;
        return true;
    }
    // The token runs past the buffer: gather it aside.
    long_.clear();
    gather(buf_ + start, pos_ - start);
    for (;;) {
        if (!refill()) {
            cut_off_ = true;
            return false;
        }
        scan();
        if (long_.size() + pos_ > most) {
            too_long_ = true;
            return false;
        }
        gather(buf_, pos_);
        if (pos_ < len_) break;
    }
    p = long_.data();
    n = long_.size();
    return true;
}

// Up to the next white space, or to the end of the buffered bytes. Eight bytes a step:
// the buffer has room for a step past its end.
void TokenReader::scan() {
    for (;;) {
        unsigned k;
        while ((k = first_low_byte(buf_ + pos_)) == 8) pos_ += 8;
        pos_ += k;
        // The NUL after the bytes read ends the scan; any other byte below 0x21 that is
        // no white space (a control byte, a NUL of the file's own) is part of the token.
        if (pos_ == len_ || is_token_space(static_cast<unsigned char>(buf_[pos_]))) return;
        ++pos_;
    }
}

// Appends to the long token. Where it must grow, it moves to storage of its own making,
// so that the storage it leaves is wiped before it is freed.
void TokenReader::gather(const char* p, size_t n) {
    if (n > long_.capacity() - long_.size()) {
        std::string bigger;
        bigger.reserve(std::max(2 * long_.capacity(), long_.size() + n));
        bigger.append(long_);
        platform::wipe(long_);
        long_.swap(bigger);
    }
    long_.append(p, n);
}

TokenReader::~TokenReader() {
    platform::wipe(buf_, sizeof buf_);
    platform::wipe(long_);
}

bool TokenReader::refill() {
    base_ += len_;
    pos_ = 0;
    len_ = at_end_ ? 0 : platform::read_bytes(file_, buf_, kSize);
    buf_[len_] = '\0';
    if (len_ == 0) at_end_ = true;
    return len_ > 0;
}
