// The archive reader on any bytes: it must stop at what it cannot read, never store
// beyond a buffer, and leave a tree that frees cleanly. And the writer on any texts:
// what it saves loads back exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "store/DRAVO.h"

namespace {

// The input cut into texts: a length byte, then that many bytes, so a text may be
// empty, long, white space or any byte at all.
std::vector<std::string> texts_of(const uint8_t* data, size_t size) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < size;) {
        const size_t n = data[i++];
        const size_t take = n < size - i ? n : size - i;
        texts.emplace_back(reinterpret_cast<const char*>(data + i), take);
        i += take;
    }
    return texts;
}

std::vector<std::string> texts_in(Node* top) {
    std::vector<std::string> texts;
    std::vector<Node*> todo{top->rson};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (n == nullptr) continue;
        const Student& s = n->card.get_student();
        const int id = n->card.get_id();
        std::vector<std::string> card = {s.get_name(), s.get_college(), s.get_major(),
                                         s.get_class_num()};
        for (const Block* b = n->consume_head; b != nullptr; b = b->next)
            card.push_back(b->get_site());
        if (texts.size() < size_t(id) * 5) texts.resize(size_t(id) * 5);
        for (size_t k = 0; k < card.size() && k < 5; ++k) texts[size_t(id - 1) * 5 + k] = card[k];
        todo.push_back(n->lson);
        todo.push_back(n->rson);
    }
    return texts;
}

// Five texts a card: name, college, major, class and the place of one payment.
void round_trip(const uint8_t* data, size_t size) {
    std::vector<std::string> texts = texts_of(data, size);
    texts.resize((texts.size() + 4) / 5 * 5);
    Node* saved = fuzz::make_sentinel();
    for (size_t k = 0; k < texts.size(); k += 5) {
        const int id = int(k / 5) + 1;
        Node* n = new Node(texts[k], texts[k + 1], texts[k + 2], texts[k + 3], id, 1.5, false,
                           100000000LL + id, false, true, std::string());
        add(*saved, *n);
        n->consume_head = new Block(2.25, texts[k + 4], 20200101);
        n->change_total_consume();
    }
    if (!output(saved)) __builtin_trap();
    Node* loaded = fuzz::make_sentinel();
    input(loaded);
    if (texts_in(loaded) != texts) __builtin_trap();
    delete_all(loaded);
    delete_all(saved);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::clear_data();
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

    round_trip(data, size);
    return 0;
}
