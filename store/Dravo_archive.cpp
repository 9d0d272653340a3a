// The archive file: every card of the sentinel's right subtree with both of its
// transaction lists, as white-space-separated tokens.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_api.h"
#include "platform/crypto_api.h"
#include "screens/FrontEnd.h"
#include "store/DRAVO.h"
#include "store/archive_memory.h"
#include "store/archive_numbers.h"
#include "store/archive_text.h"
#include "store/card_passwords.h"
#include "store/file_replace.h"
#include "store/password_hash.h"
#include "store/register_dirty.h"
#include "store/token_stream.h"

namespace {

using archive_text::Form;

ArchiveMemory memory;
LoadOutcome load_outcome;
ExportOutcome export_outcome;

// Preorder, with a stack of our own: the depth of the tree is not the call stack's.
template <class Visit>
void preorder(Node* top, Visit visit) {
    std::vector<Node*> todo;
    if (top != nullptr) todo.push_back(top);
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        visit(*n);
        if (n->rson != nullptr) todo.push_back(n->rson);
        if (n->lson != nullptr) todo.push_back(n->lson);
    }
}

// ---------------------------------------------------------------------------
// Writer

bool sites_fit_plain(const Block* b) {
    for (; b != nullptr; b = b->next)
        if (!archive_text::fits_plain(b->get_site())) return false;
    return true;
}

// Whether every text of the subtree fits the plain form, which is then the form used.
bool plain_texts(Node* top) {
    bool plain = true;
    preorder(top, [&plain](const Node& n) {
        const Student& s = n.card.get_student();
        plain = plain && archive_text::fits_plain(s.get_name()) &&
                archive_text::fits_plain(s.get_college()) &&
                archive_text::fits_plain(s.get_major()) &&
                archive_text::fits_plain(s.get_class_num()) && sites_fit_plain(n.consume_head) &&
                sites_fit_plain(n.recharge_head);
    });
    return plain;
}

// Each writer answers whether the form carried every text it wrote (see archive_text::put).
bool put_list(TokenWriter& o, const Block* b, int count, Form form) {
    bool carried = true;
    o.put_int(count);
    o.put('\n');
    for (int i = 0; i < count && b != nullptr; ++i, b = b->next) {
        o.put_fixed(b->get_money());
        o.put(' ');
        carried &= archive_text::put(o, b->get_site(), form);
        o.put(' ');
        o.put_int(b->get_date());
        o.put('\n');
    }
    return carried;
}

bool put_card(TokenWriter& o, const Node& n, Form form) {
    const Card& c = n.card;
    const Student& s = c.get_student();
    bool carried = archive_text::put(o, s.get_name(), form);
    o.put(' ');
    carried &= archive_text::put(o, s.get_college(), form);
    o.put(' ');
    carried &= archive_text::put(o, s.get_major(), form);
    o.put(' ');
    carried &= archive_text::put(o, s.get_class_num(), form);
    o.put(' ');
    o.put_int(c.get_id());
    o.put('\n');
    o.put_fixed(c.get_money());
    o.put(' ');
    o.put_int(c.get_lock() ? 1 : 0);
    o.put(' ');
    o.put_int(c.get_num());
    o.put(' ');
    o.put_int(c.get_indoor() ? 1 : 0);
    o.put(' ');
    o.put_int(c.get_activation() ? 1 : 0);
    o.put(' ');
    const std::string& password = c.get_password();
    if (password.empty())
        o.put('$');
    else
        o.put(password.data(), password.size());
    o.put('\n');
    carried &= put_list(o, n.consume_head, n.get_total_consume(), form);
    carried &= put_list(o, n.recharge_head, n.get_total_recharge(), form);
    return carried;
}

bool put_subtree(TokenWriter& o, Node* top, Form form) {
    bool carried = true;
    preorder(top, [&o, form, &carried](const Node& n) { carried &= put_card(o, n, form); });
    return carried;
}

// ---------------------------------------------------------------------------
// Reader

class Reader {
public:
    Reader(FILE* f, Form form) : tokens_(f), form_(form) {}

    // False at the end of the file.
    bool token() { return tokens_.next(p_, n_); }

    archive_text::Read text_or_end(std::string& out) {
        const archive_text::Read got = archive_text::read(tokens_, form_, out);
        too_long_ = too_long_ || got == archive_text::Read::too_long;
        return got;
    }
    bool text(std::string& out) { return text_or_end(out) == archive_text::Read::text; }
    // Whether the file ended inside a token, not after one.
    bool cut_off() const { return tokens_.cut_off(); }
    // Whether a token or a text was longer than any the archive holds.
    bool too_long() const { return too_long_ || tokens_.too_long(); }
    uint64_t token_at() const { return tokens_.token_at(); }

    // A number's token is no longer than its longest form.
    bool integer(int& out) {
        return tokens_.next(p_, n_, archive_numbers::kMaxInt) && archive_numbers::parse_int(p_, n_, out);
    }

    bool integer64(int64_t& out) {
        return tokens_.next(p_, n_, archive_numbers::kMaxInt) &&
               archive_numbers::parse_int64(p_, n_, INT64_MIN, INT64_MAX, out);
    }

    bool real(double& out) {
        return tokens_.next(p_, n_, archive_numbers::kMaxFixed) && archive_numbers::parse_double(p_, n_, out);
    }

    bool flag(bool& out) {
        int v;
        if (!integer(v)) return false;
        out = v == 1;
        return true;
    }

    // A token that does not even begin as a hash is a password written in plain text:
    // `plain` tells. One that begins so but is no hash is damage, and stops the load.
    bool password(std::string& out, bool& plain) {
        if (!token()) return false;
        out.assign(p_, n_);
        plain = false;
        if (out == "$") {
            out.clear();
            return true;
        }
        if (password_hash::is_hash(out)) return true;
        if (password_hash::claims_hash(out)) return false;
        plain = true;
        return true;
    }

    const char* p_ = nullptr;
    size_t n_ = 0;

private:
    TokenReader tokens_;
    Form form_;
    bool too_long_ = false;
};

void free_list(Block* b) {
    while (b != nullptr) {
        Block* next = b->next;
        delete b;
        b = next;
    }
}

void free_lone_node(Node* n) {
    free_list(n->consume_head);
    free_list(n->recharge_head);
    delete n;
}

// Reads one list onto the node's head, raising its count with every record.
bool read_list(Reader& r, Node& node, bool consume, std::string& site) {
    int count;
    if (!r.integer(count) || count < 0) return false;
    Block*& head = consume ? node.consume_head : node.recharge_head;
    for (int i = 0; i < count; ++i) {
        double money;
        int date;
        if (!r.real(money) || !r.text(site) || !r.integer(date)) return false;
        Block* b = new Block(money, std::move(site), date);
        b->next = head;
        head = b;
        if (consume)
            node.change_total_consume();
        else
            node.change_total_recharge();
    }
    return true;
}

// The whole cards of a read, in the file's order, and whether it went to the end.
struct Loaded {
    std::vector<Node*> cards;
    std::vector<PlainPassword> plain_passwords;  // hashed together once the read ends
    std::vector<std::pair<uint64_t, size_t>> plain_at;  // each one's place in the file
    bool whole = false;
    bool too_long = false;  // it stopped at a text or token longer than any it holds
    bool placed = true;     // the places are known
};

// Reads card by card and stops at the first field that cannot be read; a card is kept
// only when it is whole, lists included.
Loaded read_cards(FILE* f, Form form) {
    Loaded got;
    const long start = std::ftell(f);
    got.placed = start >= 0;
    Reader r(f, form);
    std::string name, college, major, class_num, password, site;
    for (;;) {
        int id;
        double money;
        bool lock, indoor, activation, plain;
        int64_t num;
        const archive_text::Read first = r.text_or_end(name);
        if (first == archive_text::Read::end) {
            got.whole = !r.cut_off() && !std::ferror(f);
            break;
        }
        if (first != archive_text::Read::text || !r.text(college) || !r.text(major) ||
            !r.text(class_num) || !r.integer(id) || !r.real(money) || !r.flag(lock) ||
            !r.integer64(num) || !r.flag(indoor) || !r.flag(activation) ||
            !r.password(password, plain))
            break;
        const uint64_t password_at = uint64_t(start) + r.token_at();
        Node* node = new Node(std::move(name), std::move(college), std::move(major),
                              std::move(class_num), id, money, lock, num, indoor, activation,
                              plain ? std::string() : std::move(password));
        if (!read_list(r, *node, true, site) || !read_list(r, *node, false, site)) {
            free_lone_node(node);
            break;
        }
        got.cards.push_back(node);
        if (plain) {
            got.plain_at.emplace_back(password_at, password.size());
            got.plain_passwords.push_back({&node->card, std::move(password)});
        }
    }
    got.too_long = r.too_long();
    platform::wipe(password);  // a plain one of a card that was not whole
    return got;
}

}  // namespace

// Appends in the form the archive has: a plain archive cannot take texts that need
// escapes, and then nothing is appended.
void out_all(Node* root) {
    if (root == nullptr) return;
    Form form = Form::plain;
    bool empty = true;
    platform::FileInfo there;
    if (FILE* in = platform::open_to_read(platform::save_path, false, there)) {
        const bool read = archive_text::read_mark(in, form);
        empty = form == Form::plain && std::fgetc(in) == EOF;
        std::fclose(in);
        if (!read) return;
    } else if (there.kind != platform::FileKind::absent) {
        return;  // no regular file: nothing to append to
    }
    const bool plain = plain_texts(root);
    if (empty)
        form = plain ? Form::plain : Form::escaped;
    else if (form == Form::plain && !plain)
        return;
    FILE* f = std::fopen(platform::save_path, "a");
    if (f == nullptr) return;
    TokenWriter o(f);
    if (empty && form == Form::escaped) archive_text::put_mark(o);
    put_subtree(o, root, form);
    o.finish();
    std::fclose(f);
}

namespace {

// The archive loaded, from `from`, with each password in clear replaced by its token.
bool put_converted(FILE* from, FILE* to) {
    // Unbuffered: a buffer of the stream's own would keep the passwords it held.
    platform::FileInfo about;
    if (std::setvbuf(from, nullptr, _IONBF, 0) != 0 || !platform::fstat_file(from, about)) return false;
    uint64_t done = 0;
    std::string skipped;
    for (const ArchiveMemory::Converted& c : memory.converted) {
        if (c.at < done || !copy_bytes(from, to, c.at - done)) return false;
        skipped.resize(c.size);
        const size_t got = platform::read_bytes(from, &skipped[0], c.size);
        platform::wipe(skipped);
        if (got != c.size) {
            errno = EIO;
            return false;
        }
        if (std::fwrite(c.token.data(), 1, c.token.size(), to) != c.token.size()) return false;
        done = c.at + c.size;
    }
    return about.size >= done && copy_bytes(from, to, about.size - done);
}

}  // namespace

bool write_archive(FILE* f, Node* root) {
    TokenWriter o(f);
    // Plain, as every writer of the format has it, unless a text needs more: then the
    // archive is written again, marked, with that text escaped. One walk for the usual
    // register, where a walk of its own to decide would cost as much.
    if (put_subtree(o, root->rson, Form::plain)) return o.finish();
    if (!o.finish() || !truncate_file(f)) return false;
    archive_text::put_mark(o);
    put_subtree(o, root->rson, Form::escaped);
    return o.finish();
}

bool output(Node* root) {
    export_outcome = ExportOutcome();
    if (root == nullptr) return true;
    // An archive this register does not hold whole, or one that changed on disk since,
    // is kept where no export replaces it. No copy kept holds a password in clear that
    // the load hashed: where the load had all of them, their tokens stand in their
    // places; where it had not, the copy is its owner's alone.
    const bool whole = memory.state == ArchiveState::whole;
    Replacement r;
    r.keep = whole ? KeepOld::as_bak : KeepOld::under_own_name;
    r.known = whole ? &memory.archive : nullptr;
    if (whole && !memory.converted.empty()) r.rewrite_kept = put_converted;
    if (memory.clear_passwords_left) r.kept_mode = 0600;
    const bool saved = replace_file_safely(
        platform::save_path, [root](FILE* f) { return write_archive(f, root); }, r);
    ExportOutcome& told = export_outcome;
    if (!saved) {
        told.saved = false;
        told.why = r.why;
        return false;
    }
    told.kept = r.kept;
    told.kept_told = true;
    if (r.changed) {
        told.because = memory.written_last ? KeptBecause::changed_since_export : KeptBecause::changed_since_load;
    } else if (r.keep == KeepOld::under_own_name && !r.kept.empty()) {
        told.because = memory.state == ArchiveState::nothing ? KeptBecause::not_loaded
                                                              : KeptBecause::loaded_in_part;
        told.note.clear_passwords = r.kept_mode != 0;
        told.note.owner_only = r.kept_mode_taken;
    } else if (!r.bak_refused.empty()) {
        told.because = KeptBecause::bak_refused;
        told.note.bak_refused = r.bak_refused;
    } else {
        told.kept_told = false;
    }
    memory.forget();
    memory.state = ArchiveState::whole;
    memory.archive = r.written;
    memory.written_last = true;
    mark_register_clean();
    return true;
}

const ExportOutcome& last_export() { return export_outcome; }

ArchiveMemory& archive_memory() { return memory; }

void input(Node* root) { input(root, nullptr); }

// The cards before a spoiled one are loaded, and the outcome says where the archive
// stopped, or why it could not be read, for the user to be told, so that no export
// drops the rest unawares. What the load adds, and the hashing of the archive's plain
// passwords, the archive on disk holds: only a register changed before the load stays
// dirty.
void input(Node* root, const PasswordProgress& progress) {
    memory.forget();
    load_outcome = LoadOutcome();
    LoadOutcome& told = load_outcome;
    if (root == nullptr || !window_import_save()) return;
    struct KeepClean {
        bool was_dirty = register_dirty();
        ~KeepClean() {
            if (!was_dirty) mark_register_clean();
        }
    } keep_clean;
    memory.state = ArchiveState::part;
    platform::FileInfo seen;
    FILE* f = platform::open_to_read(platform::save_path, false, seen);
    if (f == nullptr) {
        const bool refused = platform::is_irregular(seen);
        told.kind = refused ? LoadOutcome::Kind::refused : LoadOutcome::Kind::unreadable;
        told.reason = refused ? reason_not_regular(seen.kind) : reason_of(errno);
        return;
    }
    // Unbuffered: the file's bytes, plain passwords among them, go straight to the token
    // reader, which wipes them; a buffer of the stream's own would be freed unwiped.
    std::setvbuf(f, nullptr, _IONBF, 0);
    // The form of the texts. A marked archive is read `escaped`: a token there that
    // begins with '%' is always one of our escapes, so one that is no well-formed escape
    // is damage. An unmarked archive is read `plain`, every token its text as it stands,
    // '%' or not, as every writer of the format has it: it is never decoded.
    // A seek that fails leaves the file at no known place: what follows is not read.
    errno = 0;
    Form form;
    if (!archive_text::read_mark(f, form)) {
        told.kind = LoadOutcome::Kind::unreadable;
        told.reason = reason_of(errno);
        std::fclose(f);
        return;
    }
    Loaded got = read_cards(f, form);
    const bool unreadable = std::ferror(f) != 0;
    const int read_error = errno;
    // Read in place by another writer meanwhile, it may have given a mix of two archives.
    platform::FileInfo by_fd, by_name;
    const bool changed = !unreadable && (!platform::fstat_file(f, by_fd) || !same_file(by_fd, seen) ||
                                         !platform::stat_file(platform::save_path, by_name) ||
                                         !same_file(by_name, seen));
    std::fclose(f);
    change_passwords(got.plain_passwords, progress);
    told.hashed = got.plain_passwords.size();
    for (Node* n : got.cards) add(*root, *n);
    const bool whole = got.whole && !unreadable && !changed;
    if (whole) {
        memory.state = ArchiveState::whole;
        memory.archive = seen;
        memory.written_last = false;
    }
    if (whole && got.placed) {
        for (size_t i = 0; i < got.plain_passwords.size(); ++i)
            memory.converted.push_back({got.plain_at[i].first, got.plain_at[i].second,
                                        got.plain_passwords[i].card->get_password()});
    } else {
        memory.clear_passwords_left = !got.plain_passwords.empty();
    }
    told.count = int(got.cards.size());
    if (unreadable) {
        told.kind = LoadOutcome::Kind::unreadable;
        told.reason = reason_of(read_error);
    } else if (changed || !got.whole) {
        told.kind = LoadOutcome::Kind::stopped;
        told.why = changed ? LoadStop::changed : got.too_long ? LoadStop::too_long : LoadStop::spoiled;
    }
}

const LoadOutcome& last_load() { return load_outcome; }
