// For tests only: starts the generator's sequence again from its first number.
#ifndef PLATFORM_RAND_TESTING_H
#define PLATFORM_RAND_TESTING_H

namespace platform {
void rand_reset_for_tests();
}

#endif
