// What the two readers' fuzz targets share: a scratch working folder, a quiet console
// stream, and the input written to a data file.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>

#include "store/Class.h"

namespace fuzz {

// Enters a fresh scratch folder with data/ inside and silences std::cout.
void set_up();
// Empties data/: every export that does not replace a whole-loaded archive keeps the
// old one under a name of its own, and those would pile up run after run.
void clear_data();
// Writes the bytes to the file (relative to the scratch folder).
void write(const char* path, const uint8_t* data, size_t size);
Node* make_sentinel();
long file_size(const char* path);

}  // namespace fuzz

#endif
