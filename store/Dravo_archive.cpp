// The archive file: every card of the sentinel's right subtree with both of its
// transaction lists, as white-space-separated tokens.
//
// Texts that a token cannot carry as they stand (empty, holding white space or control
// bytes, longer than 99 bytes, or holding '%') are written escaped: a token that begins
// with '%' holds the text with each such byte as %XX, and a token that ends with a lone
// '%' is continued by the next token. Every other text is written as its bytes, so an
// archive of plain texts reads the same in any reader of the plain token format. The
// escape works on bytes, not characters: inside an escaped token every '%' is an escape
// of our own, so a GBK trail byte can never be mistaken for one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_api.h"
#include "platform/files.h"
#include "screens/FrontEnd.h"
#include "store/DRAVO.h"
#include "store/password_hash.h"

namespace {

constexpr size_t kMaxToken = 99;
constexpr char kEscape = '%';

// White space as the formatted input of the runtime library sees it.
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes that an escaped token carries as %XX: white space, the other control bytes
// (Ctrl-Z ends a text-mode read on Windows) and the escape itself.
bool needs_escape(unsigned char c) { return c < 0x21 || c == 0x7F || c == kEscape; }

bool fits_token(const std::string& s) {
    if (s.empty() || s.size() > kMaxToken) return false;
    for (unsigned char c : s)
        if (needs_escape(c)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Writer

class Out {
public:
    explicit Out(FILE* f) : file_(f) {}

    void put(char c) {
        if (used_ == sizeof buf_) drain();
        buf_[used_++] = c;
    }

    void put(const char* p, size_t n) {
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

    // Room for one formatted number written in place.
    char* reserve(size_t n) {
        if (sizeof buf_ - used_ < n) drain();
        return buf_ + used_;
    }
    void commit(size_t n) { used_ += n; }

    bool finish() {
        drain();
        return ok_;
    }

private:
    void drain() {
        if (used_ > 0 && ok_ && std::fwrite(buf_, 1, used_, file_) != used_) ok_ = false;
        used_ = 0;
    }

    FILE* file_;
    bool ok_ = true;
    size_t used_ = 0;
    char buf_[1 << 16];
};

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

size_t decimal_length(uint64_t v) {
    size_t n = 1;
    for (uint64_t bound = 10; n < 20 && v >= bound; bound *= 10) ++n;
    return n;
}

// Writes exactly `n` digits of v, right-aligned at out + n.
void put_digits(uint64_t v, char* out, size_t n) {
    char* p = out + n;
    while (v >= 100) {
        const unsigned pair = unsigned(v % 100) * 2;
        v /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (v >= 10) {
        *--p = kDigitPairs[v * 2 + 1];
        *--p = kDigitPairs[v * 2];
    } else {
        *--p = char('0' + v);
    }
    while (p > out) *--p = '0';
}

size_t format_uint(uint64_t v, char* out) {
    const size_t n = decimal_length(v);
    put_digits(v, out, n);
    return n;
}

size_t format_int(int64_t v, char* out) {
    if (v < 0) {
        out[0] = '-';
        return 1 + format_uint(uint64_t(0) - uint64_t(v), out + 1);
    }
    return format_uint(uint64_t(v), out);
}

__extension__ typedef unsigned __int128 u128;

constexpr size_t kMaxFixed = 400;  // "%f" of the largest double needs 317 bytes

// The bytes that "%f" gives: the exact binary value rounded to six decimals, ties to
// even. Done by hand in exact integer arithmetic for the amounts a register holds;
// anything larger, and infinities and NaNs, go to the runtime library.
size_t format_fixed6(double x, char* out) {
    if (!(std::fabs(x) < 1e12)) return size_t(std::snprintf(out, kMaxFixed, "%f", x));
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const bool negative = bits >> 63;
    const int field = int((bits >> 52) & 0x7FF);
    const uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    const uint64_t m = field ? (frac | (uint64_t(1) << 52)) : frac;
    const int shift = field ? 1075 - field : 1074;  // x = m / 2^shift, shift > 0 here
    const u128 scaled = u128(m) * 1000000u;
    uint64_t q = 0;
    if (shift < 100) {
        q = uint64_t(scaled >> shift);
        const u128 rest = scaled & ((u128(1) << shift) - 1);
        const u128 half = u128(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }  // else x < 2^-46: rounds to zero
    size_t n = 0;
    if (negative) out[n++] = '-';
    n += format_uint(q / 1000000, out + n);
    out[n++] = '.';
    put_digits(q % 1000000, out + n, 6);
    return n + 6;
}

void put_int(Out& o, int64_t v) { o.commit(format_int(v, o.reserve(24))); }
void put_fixed(Out& o, double v) { o.commit(format_fixed6(v, o.reserve(kMaxFixed))); }

void put_text(Out& o, const std::string& s) {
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

void put_list(Out& o, const Block* b, int count) {
    put_int(o, count);
    o.put('\n');
    for (int i = 0; i < count && b != nullptr; ++i, b = b->next) {
        put_fixed(o, b->get_money());
        o.put(' ');
        put_text(o, b->get_site());
        o.put(' ');
        put_int(o, b->get_date());
        o.put('\n');
    }
}

void put_card(Out& o, const Node& n) {
    const Card& c = n.card;
    const Student& s = c.get_student();
    put_text(o, s.get_name());
    o.put(' ');
    put_text(o, s.get_college());
    o.put(' ');
    put_text(o, s.get_major());
    o.put(' ');
    put_text(o, s.get_class_num());
    o.put(' ');
    put_int(o, c.get_id());
    o.put('\n');
    put_fixed(o, c.get_money());
    o.put(' ');
    put_int(o, c.get_lock() ? 1 : 0);
    o.put(' ');
    put_int(o, c.get_num());
    o.put(' ');
    put_int(o, c.get_indoor() ? 1 : 0);
    o.put(' ');
    put_int(o, c.get_activation() ? 1 : 0);
    o.put(' ');
    const std::string password = c.get_password();
    if (password.empty())
        o.put('$');
    else
        o.put(password.data(), password.size());
    o.put('\n');
    put_list(o, n.consume_head, n.get_total_consume());
    put_list(o, n.recharge_head, n.get_total_recharge());
}

// Preorder, with a stack of our own: the depth of the tree is not the call stack's.
void put_subtree(Out& o, Node* top) {
    std::vector<Node*> todo;
    if (top != nullptr) todo.push_back(top);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        put_card(o, *n);
        if (n->rson != nullptr) todo.push_back(n->rson);
        if (n->lson != nullptr) todo.push_back(n->lson);
    }
}

// ---------------------------------------------------------------------------
// Reader

// Byte classes of the reader: white space, and where a token scan must stop (white
// space, or the NUL that follows the buffered bytes).
struct ByteClasses {
    bool space[256] = {};
    bool stop[256] = {};
    ByteClasses() {
        for (int c = 0; c < 256; ++c) space[c] = stop[c] = is_space(static_cast<unsigned char>(c));
        stop[0] = true;
    }
};
const ByteClasses kClasses;

class Tokens {
public:
    explicit Tokens(FILE* f) : file_(f) { buf_[0] = '\0'; }

    // The next token, or false at the end of the file. A token that the end of the
    // file cuts off is not taken: the writer ends every line, so a last token without
    // white space after it belongs to a cut file.
    bool next(const char*& p, size_t& n) {
        for (;;) {
            while (kClasses.space[static_cast<unsigned char>(buf_[pos_])]) ++pos_;
            if (pos_ < len_) break;
            if (!refill()) return false;
        }
        const size_t start = pos_;
        scan();
        if (pos_ < len_) {
            p = buf_ + start;
            n = pos_ - start;
            return true;
        }
        // The token runs past the buffer: gather it aside.
        long_.assign(buf_ + start, pos_ - start);
        for (;;) {
            if (!refill()) return false;
            scan();
            long_.append(buf_, pos_);
            if (pos_ < len_) break;
        }
        p = long_.data();
        n = long_.size();
        return true;
    }

private:
    // Up to the next white space, or to the end of the buffered bytes.
    void scan() {
        for (;;) {
            while (!kClasses.stop[static_cast<unsigned char>(buf_[pos_])]) ++pos_;
            if (buf_[pos_] != '\0' || pos_ == len_) return;
            ++pos_;  // a NUL of the file's own is part of the token
        }
    }

    bool refill() {
        pos_ = 0;
        len_ = at_end_ ? 0 : std::fread(buf_, 1, kSize, file_);
        buf_[len_] = '\0';
        if (len_ == 0) at_end_ = true;
        return len_ > 0;
    }

    static constexpr size_t kSize = 1 << 16;
    FILE* file_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool at_end_ = false;
    std::string long_;
    char buf_[kSize + 1];
};

bool parse_int64(const char* p, size_t n, int64_t lo, int64_t hi, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    if (i == n) return false;
    const uint64_t limit = negative ? uint64_t(0) - uint64_t(lo) : uint64_t(hi);
    while (i + 1 < n && p[i] == '0') ++i;
    if (n - i > 19) return false;  // 19 digits fit 64 bits unsigned; more is out of range
    uint64_t v = 0;
    for (; i < n; ++i) {
        const unsigned d = unsigned(static_cast<unsigned char>(p[i])) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    if (v > limit) return false;
    out = negative ? int64_t(uint64_t(0) - v) : int64_t(v);
    return true;
}

bool parse_int(const char* p, size_t n, int& out) {
    int64_t v;
    if (!parse_int64(p, n, INT32_MIN, INT32_MAX, v)) return false;
    out = int(v);
    return true;
}

// Exact powers of ten, for the quick decimal path below.
const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool parse_double(const char* p, size_t n, double& out) {
    // digits[.digits] whose digits make an integer below 2^53, with at most 22 of them
    // after the point: integer and power of ten are exact doubles, so one division
    // rounds correctly, as the library's conversion does.
    size_t i = 0;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    uint64_t v = 0;
    size_t digits = 0, after_point = 0;
    bool point = false, quick = true;
    for (; i < n && quick; ++i) {
        const unsigned d = unsigned(static_cast<unsigned char>(p[i])) - '0';
        if (d <= 9) {
            v = v * 10 + d;
            if (++digits > 15) quick = false;
            if (point) ++after_point;
        } else if (p[i] == '.' && !point) {
            point = true;
        } else {
            quick = false;
        }
    }
    if (quick && digits > 0 && after_point <= 22) {
        const double d = double(v) / kPow10[after_point];
        out = negative ? -d : d;
        return true;
    }
    char tmp[512];
    if (n >= sizeof tmp) return false;
    std::memcpy(tmp, p, n);
    tmp[n] = '\0';
    char* end = nullptr;
    out = std::strtod(tmp, &end);
    return end == tmp + n;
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

class Reader {
public:
    explicit Reader(FILE* f) : tokens_(f) {}

    // False at the end of the file.
    bool token() { return tokens_.next(p_, n_); }

    bool text(std::string& out) {
        out.clear();
        if (!token()) return false;
        if (p_[0] != kEscape) {
            out.assign(p_, n_);
            return true;
        }
        Piece piece = decode_piece(p_, n_, out);
        if (piece == Piece::bad) {  // not one of ours: take the token as it stands
            out.assign(p_, n_);
            return true;
        }
        while (piece == Piece::more) {
            if (!token() || p_[0] != kEscape) return false;
            piece = decode_piece(p_, n_, out);
        }
        return piece == Piece::done;
    }

    bool integer(int& out) { return token() && parse_int(p_, n_, out); }

    bool integer64(int64_t& out) {
        return token() && parse_int64(p_, n_, INT64_MIN, INT64_MAX, out);
    }

    bool real(double& out) { return token() && parse_double(p_, n_, out); }

    bool flag(bool& out) {
        int v;
        if (!integer(v)) return false;
        out = v == 1;
        return true;
    }

    bool password(std::string& out) {
        if (!token()) return false;
        out.assign(p_, n_);
        if (out == "$")
            out.clear();
        else if (!password_hash::is_hash(out))
            out = password_hash::make(out);
        return true;
    }

    const char* p_ = nullptr;
    size_t n_ = 0;

private:
    Tokens tokens_;
};

void free_list(Block* b) {
    while (b != nullptr) {
        Block* next = b->next;
        delete b;
        b = next;
    }
}

void free_lone_node(Node* n) {
    free_list(n->consume_head);
    free_list(n->recharge_head);
    delete n;
}

// Reads one list onto the node's head, raising its count with every record.
bool read_list(Reader& r, Node& node, bool consume, std::string& site) {
    int count;
    if (!r.integer(count) || count < 0) return false;
    Block*& head = consume ? node.consume_head : node.recharge_head;
    for (int i = 0; i < count; ++i) {
        double money;
        int date;
        if (!r.real(money) || !r.text(site) || !r.integer(date)) return false;
        Block* b = new Block(money, std::move(site), date);
        b->next = head;
        head = b;
        if (consume)
            node.change_total_consume();
        else
            node.change_total_recharge();
    }
    return true;
}

}  // namespace

void out_all(Node* root) {
    if (root == nullptr) return;
    FILE* f = std::fopen(platform::save_path, "a");
    if (f == nullptr) return;
    Out o(f);
    put_subtree(o, root);
    o.finish();
    std::fclose(f);
}

// The new archive is built beside the old one and put in its place only when it is
// whole and on the disk, so a save that fails or is cut off leaves the old archive.
void output(Node* root) {
    if (root == nullptr) return;
    const std::string fresh = std::string(platform::save_path) + ".new";
    FILE* f = std::fopen(fresh.c_str(), "w");
    if (f == nullptr) return;
    Out o(f);
    put_subtree(o, root->rson);
    bool ok = o.finish();
    ok = std::fflush(f) == 0 && ok;
    ok = platform::sync_to_disk(f) && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || !platform::replace_file(fresh.c_str(), platform::save_path)) std::remove(fresh.c_str());
}

// Loads card by card and stops at the first field that cannot be read; a card is added
// only when it is whole, lists included, so a cut or spoiled file gives the cards
// before the spoiled one.
void input(Node* root) {
    if (root == nullptr || !window_import_save()) return;
    FILE* f = std::fopen(platform::save_path, "rb");
    if (f == nullptr) return;
    Reader r(f);
    std::string name, college, major, class_num, password, site;
    for (;;) {
        int id;
        double money;
        bool lock, indoor, activation;
        int64_t num;
        if (!r.text(name)) break;
        if (!r.text(college) || !r.text(major) || !r.text(class_num) || !r.integer(id) ||
            !r.real(money) || !r.flag(lock) || !r.integer64(num) || !r.flag(indoor) ||
            !r.flag(activation) || !r.password(password))
            break;
        Node* node = new Node(std::move(name), std::move(college), std::move(major),
                              std::move(class_num), id, money, lock, num, indoor, activation,
                              std::move(password));
        if (!read_list(r, *node, true, site) || !read_list(r, *node, false, site)) {
            free_lone_node(node);
            break;
        }
        add(*root, *node);
    }
    std::fclose(f);
}
