// One GBK (code page 936) double-byte character as a wide character. Kept apart from
// the stand-in console's types, so the Windows test program can use the platform's
// own converter here.
#ifndef PLATFORM_POSIX_CP936_H
#define PLATFORM_POSIX_CP936_H

namespace platform {

// L'?' for a pair that GBK does not map.
wchar_t cp936_pair(unsigned char lead, unsigned char trail);

}  // namespace platform

#endif
