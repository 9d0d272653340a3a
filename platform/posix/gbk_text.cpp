/*
 * Turns console cells and GBK strings into wide characters and UTF-8: gbk_to_utf8 splits bytes
 * into pairs that gbk_character accepts, decodes each through cell_char, and encodes the result
 * with wide_to_utf8.
 */
#include "platform/posix/gbk_text.h"

#include <unordered_map>

#include "platform/posix/cp936.h"

namespace platform {

wchar_t cell_char(const Cell& cell) {
    switch (cell.kind) {
    case CellKind::wide_trail:
        return 0;
    case CellKind::single:
        // A lone byte of 0x80 or above is not ASCII and shows as '?'.
        return cell.lead < 0x80 ? static_cast<wchar_t>(cell.lead) : L'?';
    default: {
        static std::unordered_map<unsigned, wchar_t> cache;
        // Lead over trail, so lead 0xA9 with trail 0xA4 gives the key 0xA9A4.
        unsigned key = (static_cast<unsigned>(cell.lead) << 8) | cell.trail;
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        wchar_t c = cp936_pair(cell.lead, cell.trail);
        cache.emplace(key, c);
        return c;
    }
    }
}

std::string wide_to_utf8(wchar_t wc) {
    unsigned c = static_cast<unsigned>(wc);
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string gbk_to_utf8(const std::string& gbk) {
    std::string out;
    for (size_t i = 0; i < gbk.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (i + 1 < gbk.size() && gbk_character(b, static_cast<unsigned char>(gbk[i + 1]))) {
            Cell c;
            c.lead = b;
            c.trail = static_cast<unsigned char>(gbk[++i]);
            c.kind = CellKind::wide_lead;
            out += wide_to_utf8(cell_char(c));
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace platform
