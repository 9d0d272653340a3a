#include "store/archive_text.h"

#include "store/token_stream.h"

// Texts that a token cannot carry as they stand (empty, holding white space or control
// bytes, longer than 99 bytes, or holding '%') are written escaped: a token that begins
// with '%' holds the text with each such byte as %XX, and a token that ends with a lone
// '%' is continued by the next token. Every other text is written as its bytes, so an
// archive of plain texts reads the same in any reader of the plain token format. The
// escape works on bytes, not characters: inside an escaped token every '%' is an escape
// of our own, so a GBK trail byte can never be mistaken for one.

namespace archive_text {

namespace {

constexpr char kEscape = '%';

// Bytes that an escaped token carries as %XX: white space, the other control bytes
// (Ctrl-Z ends a text-mode read on Windows) and the escape itself.
bool needs_escape(unsigned char c) { return c < 0x21 || c == 0x7F || c == kEscape; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

enum class Piece { done, more, bad };

// Decodes an escaped token (its first byte is the escape) onto out.
Piece decode_piece(const char* p, size_t n, std::string& out) {
    for (size_t i = 1; i < n;) {
        if (p[i] != kEscape) {
            out.push_back(p[i++]);
            continue;
        }
        if (i + 1 == n) return Piece::more;
        if (i + 2 >= n) return Piece::bad;
        const int hi = hex_value(p[i + 1]), lo = hex_value(p[i + 2]);
        if (hi < 0 || lo < 0) return Piece::bad;
        out.push_back(char(hi * 16 + lo));
        i += 3;
    }
    return Piece::done;
}

}  // namespace

bool fits_token(const std::string& s) {
    if (s.empty() || s.size() > kMaxToken) return false;
    for (unsigned char c : s)
        if (needs_escape(c)) return false;
    return true;
}

void put(TokenWriter& o, const std::string& s) {
    if (fits_token(s)) {
        o.put(s.data(), s.size());
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    o.put(kEscape);
    size_t token = 1;
    for (unsigned char c : s) {
        const size_t need = needs_escape(c) ? 3 : 1;
        if (token + need + 1 > kMaxToken) {  // leave room for the continuation mark
            o.put(kEscape);
            o.put(' ');
            o.put(kEscape);
            token = 1;
        }
        if (need == 3) {
            o.put(kEscape);
            o.put(hex[c >> 4]);
            o.put(hex[c & 15]);
        } else {
            o.put(char(c));
        }
        token += need;
    }
}

bool read(TokenReader& in, std::string& out) {
    out.clear();
    const char* p;
    size_t n;
    if (!in.next(p, n)) return false;
    if (p[0] != kEscape) {
        out.assign(p, n);
        return true;
    }
    Piece piece = decode_piece(p, n, out);
    if (piece == Piece::bad) {  // not one of ours: take the token as it stands
        out.assign(p, n);
        return true;
    }
    while (piece == Piece::more) {
        if (!in.next(p, n) || p[0] != kEscape) return false;
        piece = decode_piece(p, n, out);
    }
    return piece == Piece::done;
}

}  // namespace archive_text
