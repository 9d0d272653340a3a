/*
 * Converts one GBK lead and trail byte pair to a wide character, through MultiByteToWideChar on
 * Windows and an iconv descriptor elsewhere; any pair that fails to convert gives L'?'.
 */
#include "platform/posix/cp936.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace platform {

#ifdef _WIN32

wchar_t cp936_pair(unsigned char lead, unsigned char trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t out[2] = {0, 0};
    // Only one wide character out counts; MB_ERR_INVALID_CHARS makes an unmapped pair fail.
    if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, out, 2) != 1) return L'?';
    return out[0];
}

#else

wchar_t cp936_pair(unsigned char lead, unsigned char trail) {
    // Opened on the first call and kept; if it fails, every call answers '?'.
    static iconv_t cd = iconv_open("WCHAR_T", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return L'?';
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t out[2] = {0, 0};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 2, ol = sizeof out;
    // Resets the shift state, so an earlier failed pair leaves nothing behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Both bytes must be consumed.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return L'?';
    return out[0];
}

#endif

}  // namespace platform
