// The archive reader on any bytes: it must stop at what it cannot read, never store
// beyond a buffer, and leave a tree that frees cleanly.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "store/DRAVO.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::write("data/save.txt", data, size);
    Node* root = fuzz::make_sentinel();
    input(root);
    // What was loaded saves, and loads back as the same cards: saved once more, it
    // takes the same bytes (in another order, as the tree's shape changes).
    output(root);
    const long first = fuzz::file_size("data/save.txt");
    Node* again = fuzz::make_sentinel();
    input(again);
    output(again);
    if (fuzz::file_size("data/save.txt") != first) __builtin_trap();
    delete_all(again);
    delete_all(root);
    return 0;
}
