// The terminal device drawn into an ncurses screen that writes to a file: what lands
// in the terminal's cells, how the message box takes its input, and what a key costs.
#include <gtest/gtest.h>

#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/button.h"
#include "console/textbox.h"
#include "platform/posix/gbk_text.h"
#include "platform/posix/terminal_device.h"
#include "screens/scene.h"
#include "platform/shutdown_hook.h"
#include "store/DRAVO.h"
#include "support/cards.h"
#include "support/console_test.h"
#include "support/heap.h"
#include "support/scratch_dir.h"

namespace {

class Terminal : public test::ConsoleTest {
protected:
    const char* term_name_ = "xterm-256color";
    int in_fd_ = -1;  // none: input only through feed()
    void SetUp() override {
        initialize();
        cls();
        out_ = std::tmpfile();
        in_ = std::fopen("/dev/null", "r");
        ASSERT_TRUE(out_ && in_);
        platform::TerminalDevice::Options o;
        o.out = out_;
        o.in = in_;
        o.in_fd = in_fd_;
        o.term = term_name_;
        o.own_terminal = false;
        o.rows = 25;
        o.cols = 94;
        term_ = std::make_unique<platform::TerminalDevice>(o);
    }
    void TearDown() override {
        term_.reset();
        std::fclose(out_);
        std::fclose(in_);
    }
    // The character the terminal shows at (x, y), in UTF-8.
    std::string shown(int x, int y) {
        cchar_t cc;
        mvin_wch(y, x, &cc);
        wchar_t ws[CCHARW_MAX + 1];
        attr_t a;
        short pair;
        getcchar(&cc, ws, &a, &pair, nullptr);
        return platform::wide_to_utf8(ws[0]);
    }
    std::string shown_row(int y, int x0, int n) {
        std::string s;
        for (int x = x0; x < x0 + n; ++x) s += shown(x, y);
        return s;
    }
    void colours_at(int x, int y, short& fg, short& bg) {
        cchar_t cc;
        mvin_wch(y, x, &cc);
        wchar_t ws[CCHARW_MAX + 1];
        attr_t a;
        short pair;
        getcchar(&cc, ws, &a, &pair, nullptr);
        pair_content(pair, &fg, &bg);
    }
    long written() {
        std::fflush(out_);
        return static_cast<long>(lseek(fileno(out_), 0, SEEK_END));
    }

    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    std::unique_ptr<platform::TerminalDevice> term_;
};

TEST_F(Terminal, CellsLandInTheirColumns) {
    go_to_x_y(2, 1);
    std::cout << "┏━┓学A";
    go_to_x_y(2, 2);
    std::cout << "a…b“c”d";  // drawn narrower by the terminal than by the console
    term_->sync();
    EXPECT_EQ(shown_row(1, 2, 3), u8"┏━┓");
    EXPECT_EQ(shown(5, 1), u8"学");
    EXPECT_EQ(shown(7, 1), "A");
    EXPECT_EQ(shown(2, 2), "a");
    EXPECT_EQ(shown(3, 2), u8"…");
    EXPECT_EQ(shown(4, 2), " ");
    EXPECT_EQ(shown(5, 2), "b");
    EXPECT_EQ(shown(6, 2), u8"“");
    EXPECT_EQ(shown(8, 2), "c");
    EXPECT_EQ(shown(11, 2), "d");
}

TEST_F(Terminal, ConsoleColoursMapToTheTerminals) {
    go_to_x_y(0, 0);
    std::cout << "b";
    text_red();
    std::cout << "r";
    SetConsoleTextAttribute(hOut, 7);
    std::cout << "g";
    term_->sync();
    short fg, bg;
    colours_at(0, 0, fg, bg);
    EXPECT_EQ(fg, COLOR_BLUE + 8);
    EXPECT_EQ(bg, COLOR_WHITE + 8);
    colours_at(1, 0, fg, bg);
    EXPECT_EQ(fg, COLOR_RED + 8);
    EXPECT_EQ(bg, COLOR_WHITE + 8);
    colours_at(2, 0, fg, bg);
    EXPECT_EQ(fg, COLOR_WHITE);
    EXPECT_EQ(bg, COLOR_BLACK);
}

TEST_F(Terminal, MessageBoxClosesOnEnterAndKeepsOtherInput) {
    term_->feed("q\r");
    EXPECT_EQ(term_->message_box("请重新输入", "格式错误", MB_OK), IDOK);
    INPUT_RECORD r;
    term_->read_input(r);
    EXPECT_EQ(r.Event.KeyEvent.wVirtualKeyCode, 0x51);
    EXPECT_TRUE(r.Event.KeyEvent.bKeyDown);
    term_->read_input(r);
    EXPECT_FALSE(r.Event.KeyEvent.bKeyDown);
    // The box is gone from the terminal once it is closed.
    for (int y = 0; y < 25; ++y) EXPECT_EQ(shown_row(y, 0, 94).find("OK"), std::string::npos);
}

TEST_F(Terminal, MessageBoxClosesOnAClickOnOk) {
    term_->feed(" ");
    term_->message_box("GetConsoleMode", "Console Error", MB_OK);
    COORD ok = term_->ok_cell();
    auto sgr = [](int x, int y, char end) {
        return "\x1b[<0;" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + end;
    };
    // A click beside the box is the console's; a press on the box off OK closes nothing.
    term_->feed(sgr(0, 0, 'M') + sgr(0, 0, 'm') + sgr(ok.X - 6, ok.Y, 'M') + sgr(ok.X, ok.Y, 'm') +
                sgr(ok.X, ok.Y, 'M') + sgr(ok.X, ok.Y, 'm') + "z");
    EXPECT_EQ(term_->message_box("GetConsoleMode", "Console Error", MB_OK), IDOK);
    INPUT_RECORD r;
    term_->read_input(r);
    EXPECT_EQ(r.EventType, MOUSE_EVENT);
    EXPECT_EQ(r.Event.MouseEvent.dwButtonState, static_cast<DWORD>(FROM_LEFT_1ST_BUTTON_PRESSED));
    EXPECT_EQ(r.Event.MouseEvent.dwMousePosition.X, 0);
    term_->read_input(r);
    EXPECT_EQ(r.Event.MouseEvent.dwButtonState, 0u);
    term_->read_input(r);  // what came after the box closed
    EXPECT_EQ(r.EventType, KEY_EVENT);
    EXPECT_EQ(r.Event.KeyEvent.wVirtualKeyCode, 0x5A);
}

// What the records give, in order: each key once, by its down record, as its virtual-key
// code; each mouse record as 0 and its buttons.
using Input = std::pair<WORD, DWORD>;
Input input_of(const INPUT_RECORD& r) {
    if (r.EventType == MOUSE_EVENT) return {0, r.Event.MouseEvent.dwButtonState};
    return {r.Event.KeyEvent.wVirtualKeyCode, r.Event.KeyEvent.bKeyDown ? 1u : 0u};
}
const Input kLeftPress{0, FROM_LEFT_1ST_BUTTON_PRESSED}, kRelease{0, 0};

// A press of the middle or the right button whose release never comes, in the SGR and
// the X10 form, on a cell beside any box.
const char* const kPressesLeftHeld[] = {"\x1b[<1;50;5M", "\x1b[<2;50;5M", "\x1b[M!R%", "\x1b[M\"R%",
                                        "\x1b[<1;50;5M\x1b[<2;50;5M\x1b[M!R%"};

TEST_F(Terminal, ABoxsOkAnswersAClickAfterAPressWithNoRelease) {
    term_->feed(" ");
    term_->message_box("GetConsoleMode", "Console Error", MB_OK);
    const COORD ok = term_->ok_cell();
    const std::string click = "\x1b[<0;" + std::to_string(ok.X + 1) + ";" + std::to_string(ok.Y + 1) + "M" +
                              "\x1b[<0;" + std::to_string(ok.X + 1) + ";" + std::to_string(ok.Y + 1) + "m";
    for (const char* held : kPressesLeftHeld) {
        // Enter closes the box if the click does not; then the Enter is gone.
        term_->feed(std::string(held) + click + "\rz");
        EXPECT_EQ(term_->message_box("GetConsoleMode", "Console Error", MB_OK), IDOK);
        INPUT_RECORD r;
        do term_->read_input(r);  // the presses beside the box are the console's
        while (r.EventType == MOUSE_EVENT && r.Event.MouseEvent.dwMousePosition.X == 49);
        EXPECT_EQ(input_of(r), (Input{VK_RETURN, 1})) << testing::PrintToString(std::string(held));
        while (input_of(r) != Input{'Z', 0}) term_->read_input(r);
    }
}

// A device reading a pipe, as it reads a terminal.
class TerminalInput : public Terminal {
protected:
    TerminalInput() {
        if (pipe(pipe_) == 0) in_fd_ = pipe_[0];
    }
    ~TerminalInput() override {
        for (int fd : pipe_)
            if (fd >= 0) close(fd);
    }
    void SetUp() override {
        ASSERT_GE(in_fd_, 0);
        Terminal::SetUp();
    }
    void send(const std::string& bytes) { ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // What read_input gives up to the down record of `last`; `at_first` runs when the
    // first record has come.
    std::vector<Input> read_until(WORD last, const std::function<void()>& at_first) {
        std::vector<Input> got;
        for (INPUT_RECORD r;;) {
            term_->read_input(r);
            if (got.empty()) at_first();
            got.push_back(input_of(r));
            if (got.back() == Input{last, 1}) return got;
        }
    }
    int pipe_[2] = {-1, -1};
};

// The bytes come in pieces with pauses between them, as over a slow link; a "z" ends
// each case. A pause within a report or key sequence begun cuts nothing into keys; a
// lone ESC is the Escape key after the short pause, long before the next byte; a begun
// sequence that nothing completes for well over a second is dropped whole.
TEST_F(TerminalInput, APauseCutsNoReportIntoKeys) {
    struct Piece {
        int pause_ms;
        std::string bytes;
    };
    struct Case {
        std::vector<Piece> pieces;
        std::vector<Input> got;
    };
    const Input z_down{'Z', 1}, z_up{'Z', 0};
    const std::vector<Case> cases = {
        {{{0, "\x1b[<0;1"}, {200, "0;5M"}, {0, "z"}}, {kLeftPress, z_down}},
        {{{0, "\x1b[<0;10;5M\x1b[<0"}, {200, ";10;5"}, {200, "m"}, {0, "z"}}, {kLeftPress, kRelease, z_down}},
        {{{0, "\x1b[M"}, {200, "!r"}, {200, "'z"}}, {{0, FROM_LEFT_2ND_BUTTON_PRESSED}, z_down}},
        {{{0, "\x1b["}, {0, "1"}, {200, ";2A"}, {0, "z"}}, {{VK_UP, 1}, {VK_UP, 0}, z_down}},
        {{{0, "\x1b"}, {400, "z"}}, {{VK_ESCAPE, 1}, {VK_ESCAPE, 0}, z_down}},
        {{{0, "\x1b[<0;1"}, {1400, "z"}}, {z_down}},
    };
    for (const Case& c : cases) {
        std::atomic<int> sent{0};
        std::thread link([&] {
            for (const Piece& p : c.pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(p.pause_ms));
                send(p.bytes);
                ++sent;
            }
        });
        int sent_at_first = 0;
        const auto got = read_until('Z', [&] { sent_at_first = sent.load(); });
        link.join();
        INPUT_RECORD up;
        term_->read_input(up);
        EXPECT_EQ(input_of(up), z_up);
        EXPECT_EQ(got, c.got) << testing::PrintToString(c.pieces.front().bytes);
        if (c.got.front() == Input{VK_ESCAPE, 1}) {
            EXPECT_EQ(sent_at_first, 1) << "the Escape key came only with the next byte";
        }
    }
}

// Each record that the decoder's and the device's queues give out is wiped where it
// stood, and so is each one left in them when they are freed: a typed password leaves
// no key record behind in freed memory, neither in the blocks the queues let go as
// they empty nor in those freed with the device.
TEST_F(TerminalInput, TypedKeysLeaveNoCopyInFreedMemory) {
    const std::string password = "Pw7qZx3Lm9Kt2Rv";
    // Each character's key record from its repeat count to its character: that much of
    // a record is the same, down or up.
    std::vector<std::string> records;
    for (char c : password) {
        platform::InputDecoder d;
        d.feed(std::string(1, c));
        const KEY_EVENT_RECORD& k = d.out.front().Event.KeyEvent;
        records.emplace_back(reinterpret_cast<const char*>(&k.wRepeatCount),
                             offsetof(KEY_EVENT_RECORD, dwControlKeyState) - offsetof(KEY_EVENT_RECORD, wRepeatCount));
    }
    std::string seen;
    const auto found = test::freed_blocks_holding(records, [&] {
        // Seven characters while a box is open, which keeps them for later; then six.
        send(password.substr(0, 7) + "\r" + password.substr(7, 6));
        term_->message_box("GetConsoleMode", "Console Error", MB_OK);
        // Eleven are read; two stay in the device's queue, and two in the decoder's.
        for (int i = 0; i < 2 * 11; ++i) {
            INPUT_RECORD r;
            term_->read_input(r);
            if (r.Event.KeyEvent.bKeyDown) seen += r.Event.KeyEvent.uChar.AsciiChar;
        }
        term_->feed(password.substr(13));
        term_.reset();
    });
    EXPECT_EQ(seen, password.substr(0, 11));
    for (size_t i = 0; i < password.size(); ++i)
        EXPECT_EQ(found[i], 0) << "the key record of '" << password[i] << "'";
}

// The options of a device that owns a terminal of `term`, 94 by 25.
platform::TerminalDevice::Options owning(FILE* out, FILE* in, const char* term) {
    platform::TerminalDevice::Options o;
    o.out = out;
    o.in = in;
    o.in_fd = -1;
    o.term = term;
    o.rows = 25;
    o.cols = 94;
    return o;
}

// Whether the terminal is asked for mouse reports under each input mode; 0 when every
// answer is right.
int mouse_reports_follow_the_input_mode(FILE* in, const char* term) {
    FILE* out = std::tmpfile();
    platform::TerminalDevice owner(owning(out, in, term));  // mouse and title reports
    struct Case {
        DWORD mode;
        bool reports;
    };
    int wrong = 0;
    for (const Case& c : {Case{0x1F7, false}, Case{0x1F7 & ~0x66u, true}, Case{0x1F7, false},
                          Case{0x1F7 & ~0x40u, true}, Case{0x1F7 & ~0x76u, false}}) {
        platform::console().input_mode = c.mode;
        owner.sync();
        std::fflush(out);
        std::string sent;
        std::rewind(out);
        for (int ch; (ch = std::fgetc(out)) != EOF;) sent += static_cast<char>(ch);
        const size_t on = sent.rfind("\x1b[?1000h"), off = sent.rfind("\x1b[?1000l");
        const bool reports = on != std::string::npos && (off == std::string::npos || on > off);
        if (reports != c.reports) {
            std::fprintf(stderr, "mode %#lx: mouse reports %s\n", static_cast<unsigned long>(c.mode),
                         reports ? "on" : "off");
            ++wrong;
        }
    }
    return wrong;
}

// A device that owns its terminal installs signal handlers and an exit hook, so it
// lives in a child of its own.
TEST_F(Terminal, MouseReportsAreOffWhileTheInputModeKeepsQuickEditOn) {
    EXPECT_EXIT(std::_Exit(mouse_reports_follow_the_input_mode(in_, term_name_)),
                ::testing::ExitedWithCode(0), "");
}

// Whether bracketed paste is turned on when the device takes the terminal, and off when
// it gives it back; 0 when both hold.
int paste_is_bracketed_while_the_device_holds_the_terminal(FILE* in, const char* term) {
    FILE* out = std::tmpfile();
    auto sent = [out] {
        std::fflush(out);
        std::string all;
        std::rewind(out);
        for (int ch; (ch = std::fgetc(out)) != EOF;) all += static_cast<char>(ch);
        return all;
    };
    platform::TerminalDevice owner(owning(out, in, term));
    owner.sync();
    const std::string taken = sent();
    owner.restore();
    const std::string given_back = sent();
    const size_t on = taken.rfind("\x1b[?2004h"), off = given_back.rfind("\x1b[?2004l");
    return on != std::string::npos && taken.find("\x1b[?2004l") == std::string::npos &&
                   off != std::string::npos && off > on
               ? 0
               : 1;
}

TEST_F(Terminal, PasteIsBracketedWhileTheDeviceHoldsTheTerminal) {
    EXPECT_EXIT(std::_Exit(paste_is_bracketed_while_the_device_holds_the_terminal(in_, term_name_)),
                ::testing::ExitedWithCode(0), "");
}

// In a child of its own: makes a device owning its terminal for each name in turn,
// each given back before the next, the last one writing to `path`; then stops the
// program as Ctrl+Z does and ends it by a signal, taken at the next wait. Its process group is orphaned, so the
// stop is discarded and the device goes straight on to take the terminal back.
[[noreturn]] void stop_and_end_after(const std::vector<const char*>& terms, FILE* in,
                                     const std::string& path) {
    alarm(10);  // a stop that is not discarded fails the test, not hangs it
    setsid();
    for (size_t i = 0; i + 1 < terms.size(); ++i)
        platform::TerminalDevice{owning(std::tmpfile(), in, terms[i])};
    FILE* out = std::fopen(path.c_str(), "w");
    platform::TerminalDevice last(owning(out, in, terms.back()));
    std::fflush(out);
    const char mark[] = "<signals>";
    if (write(fileno(out), mark, sizeof mark - 1) < 0) std::_Exit(1);
    raise(SIGTSTP);
    raise(SIGTERM);
    last.sleep(2000);  // the device ends the program at its next wait
    std::_Exit(1);     // not reached
}

// What the device wrote once the signals came: the restore sequence (the stop), the
// take-back sequence, and the restore sequence again (the end).
std::string sent_on_signals(const std::string& path) {
    std::string all;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) all += static_cast<char>(ch);
        std::fclose(f);
    }
    const size_t at = all.find("<signals>");
    return at == std::string::npos ? std::string() : all.substr(at + 9);
}

// What a child making devices for `terms` (stop_and_end_after) wrote once the signals
// came; a failure of the test when it did not end by SIGTERM.
std::string sent_by_child(const std::vector<const char*>& terms, FILE* in) {
    char path[] = "/tmp/terminal-device-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "no scratch file: " << std::strerror(errno);
        return {};
    }
    close(fd);
    EXPECT_EXIT(stop_and_end_after(terms, in, path), ::testing::ExitedWithCode(128 + SIGTERM), "");
    const std::string sent = sent_on_signals(path);
    std::remove(path);
    return sent;
}

TEST_F(Terminal, ASecondOwningDeviceSendsOnlyItsOwnRestoreAndTakeBack) {
    const std::string alone = sent_by_child({"screen"}, in_);
    const std::string second = sent_by_child({"xterm-256color", "screen"}, in_);
    // screen's own: mouse reports off, main screen (rmcup), then the alternate one (smcup).
    EXPECT_NE(alone.find("\x1b[?1006l"), std::string::npos) << alone;
    EXPECT_NE(alone.find("\x1b[?1049l"), std::string::npos) << alone;
    EXPECT_NE(alone.find("\x1b[?1049h"), std::string::npos) << alone;
    // Bracketed paste off while stopped, on again when continued, off at the end.
    const size_t stopped = alone.find("\x1b[?2004l");
    const size_t continued = alone.find("\x1b[?2004h");
    ASSERT_NE(stopped, std::string::npos) << alone;
    ASSERT_NE(continued, std::string::npos) << alone;
    EXPECT_LT(stopped, continued) << alone;
    EXPECT_GT(alone.rfind("\x1b[?2004l"), continued) << alone;
    EXPECT_EQ(second, alone) << "xterm's sequences (\\e[23;0;0t, \\e[22;0;0t) must not follow";
}

// The emergency restore writes what the terminal is to act on, never terminfo's padding
// marks, which vt100's sgr0 holds ("\e[m^O$<2>") and which would stay on the screen.
TEST_F(Terminal, TheRestoreOnASignalWritesNoPaddingMarks) {
    const std::string sent = sent_by_child({"vt100"}, in_);
    EXPECT_NE(sent.find("\x1b[m\x0f"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("$<"), std::string::npos) << sent;
}

// Terminals of our own making beside the system's, told apart by what they lack.
class TerminalNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        terminfo_ = dir;
        const std::string source = terminfo_ + "/entries.src";
        FILE* f = std::fopen(source.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("card-no-cup|cursor addressing missing,\n\tclear=\\E[H\\E[J, cols#94, lines#25,\n"
                   "card-no-clear|clearing missing,\n\tcup=\\E[%i%p1%d;%p2%dH, cols#94, lines#25,\n"
                   "card-both|both there,\n\tclear=\\E[H\\E[J, cup=\\E[%i%p1%d;%p2%dH, cols#94, lines#25,\n",
                   f);
        std::fclose(f);
        const std::string tic = "tic -o '" + terminfo_ + "' '" + source + "'";
        ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    }
    static void TearDownTestSuite() {
        const std::string rm = "rm -rf '" + terminfo_ + "'";
        if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "left %s\n", terminfo_.c_str());
    }
    static std::string terminfo_;
};
std::string TerminalNames::terminfo_;

// In a child: a device that owns a terminal of `term`, found in `terminfo` first; exit
// status 0 once it stands.
[[noreturn]] void drive(const std::string& terminfo, const char* term) {
    setenv("TERMINFO", terminfo.c_str(), 1);
    FILE* in = std::fopen("/dev/null", "r");
    platform::TerminalDevice device(owning(std::tmpfile(), in, term));
    std::_Exit(0);
}

TEST_F(TerminalNames, ATerminalThatCannotPlaceTheCursorAndClearIsRefusedAsAnUnknownOneIs) {
    // An unknown name, whose refusal this is, leaves ncurses' own block unfreed, which
    // the sanitizer's leak check would take for ours; the terminal tests show it.
    for (const char* term : {"dumb", "card-no-cup", "card-no-clear"}) {
        SCOPED_TRACE(term);
        EXPECT_EXIT(drive(terminfo_, term), ::testing::ExitedWithCode(2),
                    std::string("^card manager: cannot drive this terminal \\(TERM=") + term + "\\)\n$");
    }
    for (const char* term : {"card-both", "vt100", "xterm-256color"}) {
        SCOPED_TRACE(term);
        EXPECT_EXIT(drive(terminfo_, term), ::testing::ExitedWithCode(0), "");
    }
}

// A pseudo-terminal: its master side stands for the terminal emulator.
struct Pty {
    int master = -1, slave = -1;
    FILE* in = nullptr;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(90);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        in = fdopen(slave, "r");
        if (slave < 0 || in == nullptr) std::_Exit(91);
    }
};

// In a child: a device owning a pseudo-terminal as its input, with a register holding a
// card never written and the program's shutdown hook; `gone` takes the terminal away,
// and the next wait must end the program with the rescue written. SIGALRM ends a
// device that spins instead.
[[noreturn]] void end_when_the_terminal_goes(const std::function<void(Pty&)>& gone) {
    alarm(5);
    Pty pty;
    root = test::make_sentinel();
    test::add_card(root, "Li", 20200001, 42);
    platform::set_shutdown_hook(rescue_at_shutdown);
    platform::TerminalDevice::Options o = owning(std::tmpfile(), pty.in, "xterm-256color");
    o.in_fd = pty.slave;
    platform::TerminalDevice device(o);
    gone(pty);
    INPUT_RECORD rec;
    device.read_input(rec);
    std::_Exit(1);  // not reached
}

TEST_F(Terminal, TheTerminalGoneEndsTheWaitAndWritesTheRescue) {
    struct Case {
        const char* what;
        std::function<void(Pty&)> gone;
    };
    const Case cases[] = {
        {"the master side closed", [](Pty& p) { close(p.master); }},
        {"the input descriptor closed", [](Pty& p) { close(p.slave); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchDir dir;
        EXPECT_EXIT(end_when_the_terminal_goes(c.gone), ::testing::ExitedWithCode(3),
                    "the terminal's input has ended");
        const std::vector<std::string> names = test::list_folder("data");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_NE(names[0].find(".rescue"), std::string::npos) << names[0];
        EXPECT_NE(test::read_file("data/" + names[0]).find("42.000000"), std::string::npos);
    }
}

// In a child: Ctrl+C (SIGINT) during a pause and during a message box comes as the
// interrupt record, after the input that came before it, and nothing ends; 0 when so.
int interrupts_in_order() {
    alarm(5);
    Pty pty;
    platform::TerminalDevice::Options o = owning(std::tmpfile(), pty.in, "xterm-256color");
    o.in_fd = pty.slave;
    platform::TerminalDevice device(o);
    const auto next_is = [&device](WORD vk) {
        INPUT_RECORD r;
        device.read_input(r);
        return r.EventType == KEY_EVENT && r.Event.KeyEvent.wVirtualKeyCode == vk &&
               (vk != VK_CANCEL || platform::is_interrupt(r));
    };
    int wrong = 0;
    device.feed("a");
    raise(SIGINT);
    device.sleep(50);
    wrong += !next_is('A') + !next_is('A') + !next_is(VK_CANCEL);
    device.feed("b");
    raise(SIGINT);
    if (write(pty.master, "\r", 1) != 1) return 92;  // closes the box, after the interrupt
    device.message_box("text", "caption", MB_OK);
    wrong += !next_is('B') + !next_is('B') + !next_is(VK_CANCEL);
    return wrong;
}

TEST_F(Terminal, CtrlCInAPauseOrABoxIsTheInterruptRecordInItsOrder) {
    EXPECT_EXIT(std::_Exit(interrupts_in_order()), ::testing::ExitedWithCode(0), "");
}

class TerminalCost : public Terminal, public ::testing::WithParamInterface<const char*> {
protected:
    TerminalCost() { term_name_ = GetParam(); }
};

class Terminal8 : public Terminal {
protected:
    Terminal8() { term_name_ = "xterm"; }
};

TEST_F(Terminal8, BrightColoursBecomeBoldWithEightColours) {
    go_to_x_y(0, 0);
    std::cout << "b";
    term_->sync();
    cchar_t cc;
    mvin_wch(0, 0, &cc);
    wchar_t ws[CCHARW_MAX + 1];
    attr_t a;
    short pair, fg, bg;
    getcchar(&cc, ws, &a, &pair, nullptr);
    pair_content(pair, &fg, &bg);
    EXPECT_EQ(fg, COLOR_BLUE);
    EXPECT_EQ(bg, COLOR_WHITE);
    EXPECT_TRUE(a & A_BOLD);
}

TEST_P(TerminalCost, AKeyCostsASmallFractionOfARedraw) {
    Textbox name(10, 6, 30, 20, "  姓名", false);
    Textbox secret(10, 10, 30, 16, "  密码", true);
    Button show(12, 14, "显示输入");
    Button quit(83, 1, "退出");
    auto redraw = [&] {
        cls();
        go_to_x_y(34, 3);
        std::cout << "控件演示：点击文本框后输入";
        name.print();
        secret.print();
        show.print();
        quit.print();
    };
    long before = written();
    redraw();
    term_->sync();
    long full = written() - before;

    ClickCoord on_name{COORD{30, 7}, COORD{30, 7}};
    ASSERT_TRUE(name.click_on_Textbox(on_name));
    name.print();
    term_->sync();
    before = written();
    KEY_EVENT_RECORD k{};
    k.bKeyDown = TRUE;
    k.wVirtualKeyCode = 'A';
    KeyEventProc(k, &name);
    name.print();
    term_->sync();
    long key = written() - before;

    before = written();
    redraw();
    term_->sync();
    long same = written() - before;

    std::cout.flush();
    std::fprintf(stderr, "%s: first whole drawing %ld bytes, one key %ld, unchanged redraw %ld\n",
                 term_name_, full, key, same);
    RecordProperty("first_drawing_bytes", static_cast<int>(full));
    RecordProperty("key_bytes", static_cast<int>(key));
    EXPECT_GT(key, 0);
    EXPECT_LT(key * 10, full);
    EXPECT_LT(same, key + 64);
    EXPECT_EQ(shown(20, 7), "a");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalCost,
                         ::testing::Values("xterm-256color", "screen-256color", "xterm", "vt100"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
