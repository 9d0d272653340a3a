#include <windows.h>

#include "platform/gbk.h"

namespace platform {

// The converter would make 0x80 a euro sign and other bytes private-use characters:
// gbk_shown has made every byte that is no character a '?' first.
std::wstring gbk_to_wide(const std::string& gbk) {
    std::wstring wide;
    const std::string shown = gbk_shown(gbk);
    const int n = static_cast<int>(shown.size());
    if (n == 0) return wide;
    const int len = MultiByteToWideChar(936, 0, shown.data(), n, nullptr, 0);
    if (len <= 0) return wide;
    wide.resize(static_cast<size_t>(len));
    MultiByteToWideChar(936, 0, shown.data(), n, &wide[0], len);
    return wide;
}

}  // namespace platform
