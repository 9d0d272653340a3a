// The archive's byte streams: a buffered writer, and a reader of white-space-separated
// tokens as the runtime library's formatted input sees them.
#ifndef TOKEN_STREAM_H
#define TOKEN_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

class TokenReader {
public:
    explicit TokenReader(FILE* f) : file_(f) { buf_[0] = '\0'; }
    TokenReader(const TokenReader&) = delete;
    TokenReader& operator=(const TokenReader&) = delete;

    // The next token, or false at the end of the file. A token that the end of the
    // file cuts off is not taken: the writer ends every line, so a last token without
    // white space after it belongs to a cut file.
    bool next(const char*& p, size_t& n);
    // Whether the end of the file came inside a token (one that next() did not take).
    bool cut_off() const { return cut_off_; }

private:
    void scan();
    bool refill();

    static constexpr size_t kSize = 1 << 16;
    FILE* file_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool at_end_ = false;
    bool cut_off_ = false;
    std::string long_;
    char buf_[kSize + 1];
};

#endif
