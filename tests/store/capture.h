// Captures what std::cout receives, and how often it was flushed.
#ifndef TESTS_STORE_CAPTURE_H
#define TESTS_STORE_CAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(&buf_)), flags_(std::cout.flags()) {}
    ~CoutCapture() {
        std::cout.rdbuf(old_);
        std::cout.flags(flags_);
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return buf_.str(); }
    // Flushes since the last take, so each show can be checked on its own.
    int take_syncs() {
        int n = buf_.syncs;
        buf_.syncs = 0;
        return n;
    }
    void clear() { buf_.str(std::string()); }

private:
    struct CountingBuf : std::stringbuf {
        int syncs = 0;
        int sync() override {
            ++syncs;
            return std::stringbuf::sync();
        }
    };
    CountingBuf buf_;
    std::streambuf* old_;
    std::ios::fmtflags flags_;
};

#endif
