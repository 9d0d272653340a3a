// The import file: one student a line, five blank-separated fields, each line reported
// on a row of its own. A number that already has a card gets no second one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "console/win32-API.h"
#include "platform/console_api.h"
#include "platform/file_api.h"
#include "screens/FrontEnd.h"
#include "store/DRAVO.h"
#include "store/archive_numbers.h"
#include "store/archive_text.h"
#include "store/file_replace.h"

namespace {

class LineReader {
public:
    explicit LineReader(Node* root) : root_(root) { fields_[0].clear(); }

    void feed(const char* p, size_t n) {
        if (n == 0) return;
        any_ = true;
        last_ = p[n - 1];
        for (size_t i = 0; i < n;) {
            if (!good_) {  // nothing more of a malformed line counts but its end
                const void* end = std::memchr(p + i, '\n', n - i);
                if (end == nullptr) break;
                i = size_t(static_cast<const char*>(end) - p);
            }
            const char ch = p[i];
            if (ch == '\n') {
                finish();
                now_ = 0;
                after_blank_ = false;
                good_ = true;
                fields_[0].clear();
                ++count_;
                ++i;
                continue;
            }
            if (ch == ' ' || ch == '\r') {
                // A carriage return counts as the previous byte too: blank, CR, byte
                // begins no field.
                after_blank_ = ch == ' ';
                ++i;
                continue;
            }
            if (after_blank_) {
                if (now_ == 4) {
                    good_ = false;  // a sixth field
                } else if (!fields_[now_].empty()) {
                    ++now_;
                    fields_[now_].clear();
                }
                after_blank_ = false;
            }
            // The rest of the run of ordinary bytes belongs to the same field. A field
            // longer than any text is no student's; the line's rest is not kept.
            size_t end = i + 1;
            while (end < n && p[end] != ' ' && p[end] != '\r' && p[end] != '\n') ++end;
            if (good_ && fields_[now_].size() + (end - i) > archive_text::kMaxText) good_ = false;
            if (good_) fields_[now_].append(p + i, end - i);
            i = end;
        }
    }

    // The last line may end at the end of the file; an empty file has no line.
    void end() {
        if (any_ && last_ != '\n') finish();
    }

    // A read failed inside the current line, which is not taken.
    void cut(int error) {
        go_to_x_y(34, 9 + count_);
        window_failed_import_read(count_, reason_of(error));
    }

private:
    void finish() {
        // Every byte of a line puts the cursor on its report row; placing it once, just
        // before the report, leaves the same screen.
        go_to_x_y(34, 9 + count_);
        int id = 0;
        if (!good_ || now_ != 4 || !number(fields_[4], id)) {
            window_failed_import(count_);
        } else if (find(*root_, id) != nullptr) {
            // A second card would hide the first from every look-up by the number, and
            // every visit to the import would add the file again.
            window_failed_import_exist(count_);
        } else {
            window_sucess_import(count_);
            // Every field is cleared before it is filled again, so its text can go.
            Node* node = new Node(Student(std::move(fields_[0]), std::move(fields_[1]),
                                          std::move(fields_[2]), std::move(fields_[3]), id));
            add(*root_, *node);
        }
    }

    // Decimal digits only, at most 2147483647.
    static bool number(const std::string& text, int& out) {
        int64_t v;
        if (!archive_numbers::parse_int64(text.data(), text.size(), 0, INT32_MAX, v,
                                          archive_numbers::Sign::none))
            return false;
        out = int(v);
        return true;
    }

    Node* root_;
    std::string fields_[5];
    int now_ = 0;  // index of the field being filled
    bool after_blank_ = false;
    bool good_ = true;
    int count_ = 1;
    bool any_ = false;
    char last_ = 0;
};

ImportOutcome outcome;

}  // namespace

void import_student(Node* root) {
    outcome = ImportOutcome();
    if (root == nullptr) return;
    platform::FileInfo seen;
    FILE* f = platform::open_to_read(platform::import_path, true, seen);
    if (f == nullptr) {
        // A file that the guard passed but that cannot be opened is not reported.
        if (platform::is_irregular(seen)) {
            outcome.refused = true;
            outcome.reason = reason_not_regular(seen.kind);
        }
        return;
    }
    LineReader lines(root);
    // Large reads: a malformed line of any length is skipped at the speed of the disk.
    const size_t size = 1 << 18;
    const std::unique_ptr<char[]> held(new char[size]);
    char* const buf = held.get();
    for (;;) {
        const size_t got = platform::read_bytes(f, buf, size);
        if (std::ferror(f)) {
            // The bytes of the cut read may end inside a line: only the lines they end
            // are taken.
            const int error = errno;
            size_t whole = got;
            while (whole > 0 && buf[whole - 1] != '\n') --whole;
            lines.feed(buf, whole);
            lines.cut(error);
            break;
        }
        if (got == 0) {
            lines.end();
            break;
        }
        lines.feed(buf, got);
    }
    std::fclose(f);
}

const ImportOutcome& last_import() { return outcome; }
