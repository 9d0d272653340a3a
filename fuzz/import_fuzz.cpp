// The import reader on any bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "store/DRAVO.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    return 0;
}

// Each input replaces the whole import file and is read into a fresh sentinel tree, which is then
// freed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::write("data/import.txt", data, size);
    Node* root = fuzz::make_sentinel();
    import_student(root);
    delete_all(root);
    return 0;
}
