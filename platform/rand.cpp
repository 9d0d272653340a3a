#include <cstdint>
#include <cstdlib>

#include "platform/console_api.h"

#ifdef _WIN32

int platform::rand() { return ::rand(); }

void platform::srand(unsigned seed) { ::srand(seed); }

#else

// Constant-initialised, so a card made during another unit's static initialisation
// still draws the first number of the sequence.
static uint32_t state = 1;

// The Windows runtime's recurrence, so every platform grows the same tree.
int platform::rand() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

void platform::srand(unsigned seed) { state = seed; }

#endif
