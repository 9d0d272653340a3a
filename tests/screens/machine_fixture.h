// What the start, exit and card machine scene tests share: a fresh 94-by-25 console and
// register, cards made to order, the cells the user clicks, screen checks, and a scratch
// working folder for the archive.
#ifndef TESTS_SCREENS_MACHINE_FIXTURE_H
#define TESTS_SCREENS_MACHINE_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/win32-API.h"
#include "screens/scene.h"
#include "store/DRAVO.h"
#include "support/console_test.h"

namespace machine_test {

// A cell inside each widget the user clicks.
struct At {
    int x, y;
};
inline constexpr At kClose{85, 2};
inline constexpr At kBack{4, 2};
inline constexpr At kNowhere{20, 23};
// Exit confirmation.
inline constexpr At kSignOutYes{44, 9};
inline constexpr At kSignOutNo{44, 13};
// Start and export questions.
inline constexpr At kYes{36, 11};
inline constexpr At kNo{56, 11};
// Welcome screen.
inline constexpr At kAdmin{24, 15};
inline constexpr At kMachine{44, 15};
inline constexpr At kStudent{64, 15};
// Card machine menu.
inline constexpr At kRecharge{60, 8};
inline constexpr At kConsume{60, 12};
inline constexpr At kEnter{60, 16};
inline constexpr At kLeave{60, 20};
// Recharge and payment forms.
inline constexpr At kCardBox{40, 8};
inline constexpr At kMoneyBox{40, 11};
inline constexpr At kPlaceBox{40, 14};
inline constexpr At kDateBox{40, 17};
inline constexpr At kMoneyConfirm{46, 20};
inline constexpr At kMoneyResult{54, 20};
// Library gate forms.
inline constexpr At kGateBox{45, 8};
inline constexpr At kGateConfirm{44, 12};
inline constexpr At kGateResult{52, 12};

// The cells a UTF-8 text takes: two for each non-ASCII character but the box-drawing
// glyphs (U+2500 to U+257F, UTF-8 E2 94 xx and E2 95 xx), which take one.
inline int cells_of(const std::string& utf8) {
    int n = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            n += 1;
        } else if ((c & 0xC0) != 0x80) {
            const bool box = c == 0xE2 && i + 1 < utf8.size() &&
                             (static_cast<unsigned char>(utf8[i + 1]) == 0x94 ||
                              static_cast<unsigned char>(utf8[i + 1]) == 0x95);
            n += box ? 1 : 2;
        }
    }
    return n;
}

// The text of `count` cells (a Frame's own `text` is its message box's).
inline std::string cells(const test::Snapshot& s, int x, int y, int count) {
    return s.text(x, y, count);
}
// Whether a cell shows anything: not a blank, nor the second half of a wide glyph.
inline bool filled_cell(const test::Snapshot& s, int x, int y) {
    const std::string c = s.text(x, y, 1);
    return !c.empty() && c != " ";
}

inline ::testing::AssertionResult shows(const test::Snapshot& s, int x, int y,
                                        const std::string& utf8) {
    const std::string got = s.text(x, y, cells_of(utf8));
    if (got == utf8) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << "," << y << ") expected \"" << utf8
                                         << "\", found \"" << got << "\"\n"
                                         << s.dump();
}

inline ::testing::AssertionResult shows(const test::Snapshot& s, At at, const std::string& utf8) {
    return shows(s, at.x, at.y, utf8);
}

// The row from column x on, its trailing blanks cut.
inline std::string rest_of_row(const test::Snapshot& s, int x, int y) {
    std::string text = s.text(x, y, s.width - x);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

inline bool contains(const test::Snapshot& s, const std::string& utf8) {
    return s.find(utf8).has_value();
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A scratch working folder, entered on construction and left (and removed) on
// destruction; `with_data` gives it an empty data/ folder.
class ScratchDir {
public:
    explicit ScratchDir(bool with_data = true) {
        char tmpl[] = "/tmp/card_machine_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) std::abort();
        dir_ = tmpl;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        if (with_data) std::filesystem::create_directory("data");
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    std::filesystem::path dir_, old_;
};

// The transaction records of a list, head first, as (amount, place, date).
struct Record {
    double money;
    std::string site;
    int date;
    bool operator==(const Record& o) const {
        return money == o.money && site == o.site && date == o.date;
    }
};
inline std::vector<Record> records(const Block* b) {
    std::vector<Record> v;
    for (; b != nullptr; b = b->next) v.push_back({b->get_money(), b->get_site(), b->get_date()});
    return v;
}
inline std::ostream& operator<<(std::ostream& o, const Record& r) {
    return o << "{" << r.money << ", \"" << r.site << "\", " << r.date << "}";
}

class MachineScene : public test::ConsoleTest {
protected:
    MachineScene() {
        // After a confirmed exit the register is already freed and root is null.
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
        click_position = ClickCoord{{0, 0}, {0, 0}};
        initialize();
        dev.frames.clear();
    }
    ~MachineScene() override {
        if (root != nullptr) delete_all(root);
        root = new Node();
        root->card.change_value(0);
    }

    struct CardSpec {
        double money = 0;
        bool activation = true;
        bool lock = false;
        bool indoor = false;
    };
    Node* card(int id, CardSpec spec) {
        Node* node = new Node("Li", "CS", "SE", "2001", id, spec.money, spec.lock,
                              100000000LL + id, spec.indoor, spec.activation, "");
        add(*root, *node);
        return node;
    }
    Node* card(int id) { return card(id, CardSpec{}); }

    test::ScriptedDevice& click(At at) { return dev.click(at.x, at.y); }
    test::ScriptedDevice& type_into(At box, const std::string& text) {
        return click(box).type(text);
    }
    // Fills the four boxes of a money form and confirms.
    test::ScriptedDevice& money_form(const std::string& card_num, const std::string& amount,
                                     const std::string& place = "canteen",
                                     const std::string& date = "20200701") {
        type_into(kCardBox, card_num);
        type_into(kMoneyBox, amount);
        if (!place.empty()) type_into(kPlaceBox, place);
        type_into(kDateBox, date);
        return click(kMoneyConfirm);
    }
    test::ScriptedDevice& gate_form(const std::string& card_num) {
        type_into(kGateBox, card_num);
        return click(kGateConfirm);
    }

    // The screen at the last wait (the read that found the script dry).
    const test::Frame& last() const { return dev.frames.back(); }
    // The pauses in order, and the screen at the first read after the nth of them.
    std::vector<const test::Frame*> pauses() const {
        std::vector<const test::Frame*> out;
        for (const test::Frame& f : dev.frames)
            if (f.kind == test::Frame::sleep) out.push_back(&f);
        return out;
    }
    const test::Frame& after_pause(size_t nth) const {
        size_t seen = 0;
        for (size_t i = 0; i < dev.frames.size(); ++i) {
            if (dev.frames[i].kind != test::Frame::sleep) continue;
            if (seen++ != nth) continue;
            for (size_t j = i + 1; j < dev.frames.size(); ++j)
                if (dev.frames[j].kind == test::Frame::read) return dev.frames[j];
        }
        ADD_FAILURE() << "no read after pause " << nth;
        return dev.frames.back();
    }
    // Whole-screen clears so far: each redraw starts with one.
    int clears() const { return dev.calls("FillConsoleOutputCharacterA"); }
};

}  // namespace machine_test

#endif
