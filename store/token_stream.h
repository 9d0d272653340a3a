// The archive's byte streams: a buffered writer, and a reader of white-space-separated
// tokens as the runtime library's formatted input sees them.
#ifndef TOKEN_STREAM_H
#define TOKEN_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class TokenWriter {
public:
    explicit TokenWriter(FILE* f) : file_(f) {}
    TokenWriter(const TokenWriter&) = delete;
    TokenWriter& operator=(const TokenWriter&) = delete;

    void put(char c) {
        if (used_ == sizeof buf_) drain();
        buf_[used_++] = c;
    }
    void put(const char* p, size_t n);
    void put_int(int64_t v);
    void put_fixed(double v);

    // Writes what is held back; false if any write failed.
    bool finish();

private:
    // Room for one formatted number written in place.
    char* reserve(size_t n) {
        if (sizeof buf_ - used_ < n) drain();
        return buf_ + used_;
    }
    void drain();

    FILE* file_;
    bool ok_ = true;
    size_t used_ = 0;
    char buf_[1 << 16];
};

// White space as the formatted input of the runtime library sees it.
inline bool is_token_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first of eight bytes at p that is below 0x21 (white space, NUL and the other
// control bytes are), or 8. Bytes at and above 0x80 are never taken for one.
inline unsigned first_low_byte(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    const uint64_t low = (v - 0x2121212121212121ull) & ~v & 0x8080808080808080ull;
    return low == 0 ? 8 : unsigned(__builtin_ctzll(low)) / 8;
}

// A file's bytes may hold passwords in plain text: the reader wipes every byte it held
// when it ends.
class TokenReader {
public:
    explicit TokenReader(FILE* f) : file_(f) {}
    TokenReader(const TokenReader&) = delete;
    TokenReader& operator=(const TokenReader&) = delete;
    ~TokenReader();

    // The next token, of at most `most` bytes, or false at the end of the file. A token
    // that the end of the file cuts off is not taken: the writer ends every line, so a
    // last token without white space after it belongs to a cut file. Nor is a longer
    // one, found as soon as it passes `most`: what it holds then is all that is kept.
    bool next(const char*& p, size_t& n, size_t most = kMaxTokenBytes) {
        // Inline, the usual case: one white space byte, then a token that ends at white
        // space inside the buffer. Anything else goes the long way.
        size_t start = pos_;
        if (is_token_space(static_cast<unsigned char>(buf_[start]))) ++start;
        if (start < len_ && !is_token_space(static_cast<unsigned char>(buf_[start]))) {
            size_t end = start;
            unsigned k;
            while ((k = first_low_byte(buf_ + end)) == 8) end += 8;
            end += k;
            if (end < len_ && is_token_space(static_cast<unsigned char>(buf_[end])) &&
                end - start <= most) {
                pos_ = end;
                at_ = base_ + start;
                p = buf_ + start;
                n = end - start;
                return true;
            }
        }
        return next_slowly(p, n, most);
    }
    // Whether the end of the file came inside a token (one that next() did not take).
    bool cut_off() const { return cut_off_; }
    // Whether next() stopped at a token longer than it was to take.
    bool too_long() const { return too_long_; }
    // Where in the file the last token taken begins, counted from where the reader began.
    uint64_t token_at() const { return at_; }

    // Far beyond any text a register holds, and any token the archive writes.
    static constexpr size_t kMaxTokenBytes = 4096;

private:
    bool next_slowly(const char*& p, size_t& n, size_t most);
    void scan();
    bool refill();
    void gather(const char* p, size_t n);

    static constexpr size_t kSize = 1 << 16;
    FILE* file_;
    size_t pos_ = 0;
    size_t len_ = 0;
    uint64_t base_ = 0;  // where in the file buf_ begins
    uint64_t at_ = 0;
    bool at_end_ = false;
    bool cut_off_ = false;
    bool too_long_ = false;
    std::string long_;
    // The bytes read, a NUL, and room for the scan's last eight-byte step.
    char buf_[kSize + 1 + 8] = {};
};

#endif
