#include "platform/gbk.h"

#include <cstddef>
#include <iterator>

namespace platform {
namespace {

// The characters of GBK, as runs of lead bytes that share their runs of trail bytes
// (0x7F is never a trail byte, so 0x40-0xFE stands for every other one). Left out, as no
// character, is every code that code page 936 maps into the private-use area: the
// user-defined areas (AAA1-AFFE, F8A1-FEFE, A140-A7A0) and the codes left open among the
// others (A2AB-A2B0, A6D9-A6DF, A8BC and FE50-FEA0 among them).
struct Trails {
    unsigned char first, last;
};
struct LeadRun {
    unsigned char first, last;
    Trails trails[6];  // a run of {0, 0} ends them
};

const LeadRun kCharacters[] = {
    {0x81, 0xA0, {{0x40, 0xFE}}},
    {0xA1, 0xA1, {{0xA1, 0xFE}}},
    {0xA2, 0xA2, {{0xA1, 0xAA}, {0xB1, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}}},
    {0xA3, 0xA3, {{0xA1, 0xFE}}},
    {0xA4, 0xA4, {{0xA1, 0xF3}}},
    {0xA5, 0xA5, {{0xA1, 0xF6}}},
    {0xA6, 0xA6, {{0xA1, 0xB8}, {0xC1, 0xD8}, {0xE0, 0xEB}, {0xEE, 0xF2}, {0xF4, 0xF5}}},
    {0xA7, 0xA7, {{0xA1, 0xC1}, {0xD1, 0xF1}}},
    {0xA8, 0xA8, {{0x40, 0x95}, {0xA1, 0xBB}, {0xBD, 0xBE}, {0xC0, 0xC0}, {0xC5, 0xE9}}},
    {0xA9, 0xA9, {{0x40, 0x57}, {0x59, 0x5A}, {0x5C, 0x5C}, {0x60, 0x88}, {0x96, 0x96}, {0xA4, 0xEF}}},
    {0xAA, 0xAF, {{0x40, 0xA0}}},
    {0xB0, 0xD6, {{0x40, 0xFE}}},
    {0xD7, 0xD7, {{0x40, 0xF9}}},
    {0xD8, 0xF7, {{0x40, 0xFE}}},
    {0xF8, 0xFD, {{0x40, 0xA0}}},
    {0xFE, 0xFE, {{0x40, 0x4F}}},
};

}  // namespace

bool gbk_character(unsigned char lead, unsigned char trail) {
    if (trail == 0x7F) return false;
    for (const LeadRun& run : kCharacters) {
        if (lead < run.first || lead > run.last) continue;
        for (auto t = std::begin(run.trails); t != std::end(run.trails) && t->first; ++t)
            if (trail >= t->first && trail <= t->last) return true;
        return false;
    }
    return false;
}

std::string gbk_shown(const std::string& bytes) {
    std::string shown = bytes;
    for (size_t i = 0; i < shown.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(shown[i]);
        if (b < 0x80) continue;
        if (i + 1 < shown.size() && gbk_character(b, static_cast<unsigned char>(shown[i + 1])))
            ++i;
        else
            shown[i] = '?';
    }
    return shown;
}

size_t gbk_complete(const std::string& bytes) {
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80 && i + 1 == n) return gbk_lead(b) ? i : n;
        i += b >= 0x80 && gbk_character(b, static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
    }
    return n;
}

}  // namespace platform
