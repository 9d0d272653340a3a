/*
 * Screen checks count UTF-8 text in console cells and compare it with snapshots. SceneTest resets
 * the scenes' globals and the register around each test and picks frames out of the device's
 * record.
 */
#include "support/scene_test.h"

#include "console/win32-API.h"
#include "screens/scene.h"
#include "store/DRAVO.h"
#include "support/archive_reset.h"
#include "support/cards.h"

namespace test {

int cells_of(const std::string& utf8) {
    int n = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // ASCII takes one cell, a continuation byte (10xxxxxx) takes none, and a lead byte takes
        // one or two: "a─" is 2 cells, and a three-byte CJK character is 2.
        if (c < 0x80) {
            n += 1;
        } else if ((c & 0xC0) != 0x80) {
            // U+2500 to U+257F are E2 94 xx and E2 95 xx.
            const bool box = c == 0xE2 && i + 1 < utf8.size() &&
                             (static_cast<unsigned char>(utf8[i + 1]) == 0x94 ||
                              static_cast<unsigned char>(utf8[i + 1]) == 0x95);
            n += box ? 1 : 2;
        }
    }
    return n;
}

std::string cells(const Snapshot& s, int x, int y, int count) { return s.text(x, y, count); }

bool filled_cell(const Snapshot& s, int x, int y) {
    const std::string c = s.text(x, y, 1);
    // Empty text is the second half of a wide glyph.
    return !c.empty() && c != " ";
}

::testing::AssertionResult shows(const Snapshot& s, int x, int y, const std::string& utf8) {
    const std::string got = s.text(x, y, cells_of(utf8));
    if (got == utf8) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << "," << y << ") expected \"" << utf8
                                         << "\", found \"" << got << "\"\n"
                                         << s.dump();
}

::testing::AssertionResult shows(const Snapshot& s, At at, const std::string& utf8) {
    return shows(s, at.x, at.y, utf8);
}

bool contains(const Snapshot& s, const std::string& utf8) { return s.find(utf8).has_value(); }

std::string trimmed_row(const Snapshot& s, int r) { return rest_of_row(s, 0, r); }

std::string rest_of_row(const Snapshot& s, int x, int y) {
    std::string text = s.text(x, y, s.width - x);
    // On an all-blank row find_last_not_of gives npos, which plus one wraps to 0, so the text
    // becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

SceneTest::SceneTest() {
    // After a confirmed exit the register is already freed and root is null.
    if (root != nullptr) delete_all(root);
    root = make_sentinel();
    test::forget_archive();
    click_position = ClickCoord{{0, 0}, {0, 0}};
    // The console is set up only after the globals are reset, and its setup frames are dropped
    // next, so a test sees only its own frames.
    initialize();
    dev.frames.clear();
}

SceneTest::~SceneTest() {
    if (root != nullptr) delete_all(root);
    root = make_sentinel();
}

void SceneTest::snap(Snapshot& into) {
    // The snapshot is written through a reference when the device reaches this point, so `into`
    // must live until the script has run.
    dev.then([&into] { into = screen(); });
}

std::vector<const Frame*> SceneTest::pauses() const {
    std::vector<const Frame*> out;
    for (const Frame& f : dev.frames)
        if (f.kind == Frame::sleep) out.push_back(&f);
    return out;
}

const Frame& SceneTest::after_pause(size_t nth) const {
    size_t seen = 0;
    for (size_t i = 0; i < dev.frames.size(); ++i) {
        if (dev.frames[i].kind != Frame::sleep) continue;
        if (seen++ != nth) continue;
        for (size_t j = i + 1; j < dev.frames.size(); ++j)
            if (dev.frames[j].kind == Frame::read) return dev.frames[j];
    }
    // If no read follows that pause, the failure is recorded and the last frame is returned, which
    // requires at least one frame.
    ADD_FAILURE() << "no read after pause " << nth;
    return dev.frames.back();
}

}  // namespace test
