#include "store/archive_text.h"

#include <cstring>

#include "store/token_stream.h"

// In a marked archive, a text that a token cannot carry as it stands (empty, holding
// white space or control bytes, longer than 99 bytes, or holding '%') is escaped: a
// token that begins with '%' holds the text with each such byte as %XX, and a token
// that ends with a lone '%' is continued by the next token, which begins with '%'
// again. A long text is split between characters, never inside a GBK pair, so the file
// stays GBK. Inside an escaped token every '%' is ours: no GBK byte is '%' or white space.

namespace archive_text {

namespace {

constexpr char kEscape = '%';
const char kMark[] = "%NELK-ARCHIVE texts escaped as %XX";

// Bytes that an escaped token carries as %XX: white space, the other control bytes
// (Ctrl-Z ends a text-mode read on Windows) and the escape itself.
bool needs_escape(unsigned char c) { return c < 0x21 || c == 0x7F || c == kEscape; }

// A GBK double-byte character starting at s[i].
bool gbk_pair(const std::string& s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x81 || lead > 0xFE || i + 1 >= s.size()) return false;
    const unsigned char trail = static_cast<unsigned char>(s[i + 1]);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// 1 to 99 bytes, none of them one that `refused` names.
bool fits_token(const std::string& s, bool (*refused)(unsigned char)) {
    if (s.empty() || s.size() > kMaxToken) return false;
    for (unsigned char c : s)
        if (refused(c)) return false;
    return true;
}

bool fits_bare(const std::string& s) { return fits_token(s, needs_escape); }

void put_escaped(TokenWriter& o, const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    o.put(kEscape);
    size_t token = 1;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t bytes = gbk_pair(s, i) ? 2 : 1;
        const size_t need = needs_escape(c) ? 3 : bytes;
        if (token + need + 1 > kMaxToken) {  // leave room for the continuation mark
            o.put("% %", 3);
            token = 1;
        }
        if (need == 3) {
            o.put(kEscape);
            o.put(hex[c >> 4]);
            o.put(hex[c & 15]);
        } else {
            o.put(s.data() + i, bytes);
        }
        token += need;
        i += bytes;
    }
}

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

bool fits_plain(const std::string& s) { return fits_token(s, is_token_space); }

void put_mark(TokenWriter& o) {
    o.put(kMark, sizeof kMark - 1);
    o.put('\n');
}

bool read_mark(FILE* f, Form& form) {
    const size_t n = sizeof kMark - 1;
    char head[sizeof kMark + 1];
    const size_t got = std::fread(head, 1, sizeof head, f);
    size_t skip = 0;
    if (got > n && std::memcmp(head, kMark, n) == 0) {
        if (head[n] == '\n')
            skip = n + 1;
        else if (got > n + 1 && head[n] == '\r' && head[n + 1] == '\n')
            skip = n + 2;
    }
    form = skip > 0 ? Form::escaped : Form::plain;
    return std::fseek(f, long(skip), SEEK_SET) == 0;
}

bool put(TokenWriter& o, const std::string& s, Form form) {
    if (form == Form::plain) {
        o.put(s.data(), s.size());
        return fits_plain(s);
    }
    if (fits_bare(s))
        o.put(s.data(), s.size());
    else
        put_escaped(o, s);
    return true;
}

Read read(TokenReader& in, Form form, std::string& out) {
    const char* p;
    size_t n;
    if (!in.next(p, n, kMaxText)) return in.too_long() ? Read::too_long : Read::end;
    if (form == Form::plain || p[0] != kEscape) {
        out.assign(p, n);
        return Read::text;
    }
    out.clear();
    Piece piece = decode_piece(p, n, out);
    if (piece == Piece::bad) return Read::bad;
    while (piece == Piece::more) {
        if (out.size() > kMaxText) return Read::too_long;
        if (!in.next(p, n, kMaxText)) return in.too_long() ? Read::too_long : Read::bad;
        if (p[0] != kEscape) return Read::bad;
        piece = decode_piece(p, n, out);
    }
    if (out.size() > kMaxText) return Read::too_long;
    return piece == Piece::done ? Read::text : Read::bad;
}

}  // namespace archive_text
