#include "console/win32-API.h"

#include <cstdio>

#include "platform/shutdown_hook.h"

HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
HANDLE hIn = GetStdHandle(STD_INPUT_HANDLE);
INPUT_RECORD inRec;
DWORD cNumRead;
CONSOLE_SCREEN_BUFFER_INFO csbiInfo;
WORD OldColorAttrs;
DWORD OldMode;
CONSOLE_FONT_INFOEX OldFont;

namespace {

// What the set-up managed to save; reset gives back only that. The buffer and window,
// the cursor and the title are saved beside OldMode and OldFont, for reset alone.
bool mode_saved = false;
bool font_saved = false;
bool size_saved = false;
bool cursor_saved = false;
bool title_saved = false;
CONSOLE_SCREEN_BUFFER_INFO OldScreenInfo;
CONSOLE_CURSOR_INFO OldCursorInfo;
platform::ConsoleTitle OldTitle;

void console_error(const char* call) { MessageBoxA(nullptr, call, "Console Error", MB_OK); }

// Makes the screen buffer `buffer` and the window `window`, each failed step telling its
// console error box when `tell`. The window shrinks first: a buffer may not be made
// smaller than its window.
void set_size(COORD buffer, SMALL_RECT window, bool tell) {
    const SMALL_RECT cell = {0, 0, 0, 0};
    if (!SetConsoleWindowInfo(hOut, TRUE, &cell) && tell) console_error("SetConsoleWindowInfo1");
    if (!SetConsoleScreenBufferSize(hOut, buffer) && tell) console_error("SetConsoleScreenBufferSize");
    if (!SetConsoleWindowInfo(hOut, TRUE, &window) && tell) console_error("SetConsoleWindowInfo2");
}

// An interrupt that came while release() waited for the button to go up: read next.
bool interrupt_held = false;

// One record from the console, or the end of the program when none can be read.
void read_next() {
    if (ReadConsoleInputA(hIn, &inRec, 1, &cNumRead) && cNumRead == 1) return;
    // A read that fails once fails again (standard input is no console, or it is gone):
    // retrying would spin for ever. No one is left to answer: what the register holds
    // unwritten is rescued first.
    const std::string said = platform::run_shutdown_hook();
    give_back_console();
    std::fputs("card manager: console input cannot be read\n", stderr);
    if (!said.empty()) std::fprintf(stderr, "%s\n", said.c_str());
    platform::exit_process(3);
}

}  // namespace

// The code pages go back before the font, which under code page 936 would come back a
// size other than it was found; the font before the size, since the font bounds how
// large the window can be.
void give_back_console() {
    if (mode_saved) SetConsoleMode(hIn, OldMode);
    SetConsoleTextAttribute(hOut, OldColorAttrs ? OldColorAttrs : 7);
    platform::give_back_code_pages();
    if (font_saved) SetCurrentConsoleFontEx(hOut, FALSE, &OldFont);
    if (size_saved) set_size(OldScreenInfo.dwSize, OldScreenInfo.srWindow, false);
    if (cursor_saved) SetConsoleCursorInfo(hOut, &OldCursorInfo);
    if (title_saved) platform::set_console_title(OldTitle);
}

void forget_saved_console_state() {
    inRec = INPUT_RECORD{};
    cNumRead = 0;
    csbiInfo = CONSOLE_SCREEN_BUFFER_INFO{};
    OldColorAttrs = 0;
    OldMode = 0;
    OldFont = CONSOLE_FONT_INFOEX{};
    mode_saved = false;
    font_saved = false;
    size_saved = false;
    cursor_saved = false;
    title_saved = false;
    interrupt_held = false;
    OldScreenInfo = CONSOLE_SCREEN_BUFFER_INFO{};
    OldCursorInfo = CONSOLE_CURSOR_INFO{};
    OldTitle.clear();
}

void initialize() {
    if (!GetConsoleScreenBufferInfo(hOut, &csbiInfo)) {
        console_error("GetConsoleScreenBufferInfo");
        return;
    }
    OldColorAttrs = 7;
    if (!GetConsoleMode(hIn, &OldMode)) {
        console_error("GetConsoleMode");
        return;
    }
    mode_saved = true;
    OldFont.cbSize = sizeof(CONSOLE_FONT_INFOEX);
    if (!GetCurrentConsoleFontEx(hOut, FALSE, &OldFont)) {
        console_error("GetCurrentConsoleFontEx");
        return;
    }
    font_saved = true;
    // Saved only now that the set-up goes on to change them.
    OldScreenInfo = csbiInfo;
    size_saved = true;
    title_saved = platform::get_console_title(OldTitle);
    platform::use_gbk_code_pages();
    SetConsoleTitleA("Nelk校园卡管理系统");
    consoleSize();
    mode();
    font();
    text_blue();
    hide_cursor();
}

void consoleSize() { set_size(COORD{COL + 1, ROW + 1}, SMALL_RECT{0, 0, COL, ROW}, true); }

// Set as well as cleared: a console left without mouse input would give no clicks.
void mode() {
    const DWORD on = ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
    const DWORD off = ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    SetConsoleMode(hIn, (OldMode | on) & ~off);
}

void font() {
    CONSOLE_FONT_INFOEX fontInfo = OldFont;
    fontInfo.dwFontSize.X = 10;
    fontInfo.dwFontSize.Y = 24;
    if (!SetCurrentConsoleFontEx(hOut, FALSE, &fontInfo)) console_error("SetCurrentConsoleFontEx");
}

// A cursor that cannot be read is hidden all the same, and not given back.
void hide_cursor() {
    CONSOLE_CURSOR_INFO cursor_info;
    if (GetConsoleCursorInfo(hOut, &cursor_info)) {
        OldCursorInfo = cursor_info;
        cursor_saved = true;
    } else {
        cursor_info.dwSize = 25;  // the usual size
    }
    cursor_info.bVisible = FALSE;
    SetConsoleCursorInfo(hOut, &cursor_info);
}

void go_to_x_y(int x, int y) {
    COORD pos = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
    SetConsoleCursorPosition(hOut, pos);
}

void cls() {
    COORD home = {0, 0};
    DWORD cCharsWritten;
    if (!GetConsoleScreenBufferInfo(hOut, &csbiInfo)) return;
    DWORD dwConSize = static_cast<DWORD>(csbiInfo.dwSize.X) * static_cast<DWORD>(csbiInfo.dwSize.Y);
    if (!FillConsoleOutputCharacterA(hOut, ' ', dwConSize, home, &cCharsWritten)) return;
    if (!GetConsoleScreenBufferInfo(hOut, &csbiInfo)) return;
    FillConsoleOutputAttribute(hOut, csbiInfo.wAttributes, dwConSize, home, &cCharsWritten);
}

void text_blue() {
    if (!SetConsoleTextAttribute(hOut, FOREGROUND_BLUE | FOREGROUND_INTENSITY | BACKGROUND_BLUE |
                                           BACKGROUND_GREEN | BACKGROUND_RED | BACKGROUND_INTENSITY))
        console_error("SetConsoleTextAttribute");
}

void text_red() {
    if (!SetConsoleTextAttribute(hOut, FOREGROUND_RED | FOREGROUND_INTENSITY | BACKGROUND_BLUE |
                                           BACKGROUND_GREEN | BACKGROUND_RED | BACKGROUND_INTENSITY))
        console_error("SetConsoleTextAttribute");
}

void reset() {
    give_back_console();
    platform::exit_process(1);
}

void read_record() {
    if (interrupt_held) {
        interrupt_held = false;
        inRec = platform::interrupt_record();
        cNumRead = 1;
        return;
    }
    read_next();
}

COORD press() {
    for (;;) {
        read_record();
        if (inRec.EventType == MOUSE_EVENT &&
            inRec.Event.MouseEvent.dwButtonState == FROM_LEFT_1ST_BUTTON_PRESSED)
            return inRec.Event.MouseEvent.dwMousePosition;
    }
}

COORD release() {
    for (;;) {
        read_next();
        if (platform::is_interrupt(inRec)) interrupt_held = true;
        if (inRec.EventType == MOUSE_EVENT && inRec.Event.MouseEvent.dwButtonState == 0)
            return inRec.Event.MouseEvent.dwMousePosition;
    }
}

ClickCoord have_a_click() {
    ClickCoord click;
    click.pressCoord = press();
    click.releaseCoord = release();
    return click;
}
