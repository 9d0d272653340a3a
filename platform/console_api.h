// The console calls the program is written against. On Windows they are the real
// API; elsewhere this header declares our own stand-in with the same names and
// meanings (the layout in memory is ours). The Windows test program defines
// CARD_STANDIN_CONSOLE to take the stand-in too, over the Windows runtime.
#ifndef PLATFORM_CONSOLE_API_H
#define PLATFORM_CONSOLE_API_H

#if defined(_WIN32) && !defined(CARD_STANDIN_CONSOLE)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>

namespace platform {
int message_box_gbk(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL set_console_title_gbk(LPCSTR title);
// SetConsoleCursorPosition, once a lead byte that std::cout holds for its trail byte
// shows as '?' where it stands, so that no text after the move pairs with it.
BOOL set_console_cursor_position_gbk(HANDLE out, COORD pos);
}  // namespace platform

// The program's texts are GBK whatever the system's ANSI code page, so its A-form calls
// go to the W forms through a conversion from GBK, and its cursor moves end the text
// before them.
#define MessageBoxA platform::message_box_gbk
#define SetConsoleTitleA platform::set_console_title_gbk
#define SetConsoleCursorPosition platform::set_console_cursor_position_gbk

namespace platform {
BOOL read_console_input_waiting(HANDLE in, INPUT_RECORD* records, DWORD length, LPDWORD read);
void sleep_waiting(DWORD ms);
}  // namespace platform

// The calls that wait for a person: the console control handler may act only while the
// main thread is inside one of them, never in the middle of an operation. Function-like,
// so that the wrappers reach the real calls as (ReadConsoleInputA)(...) and (Sleep)(...).
#define ReadConsoleInputA(in, records, length, read) \
    platform::read_console_input_waiting(in, records, length, read)
#define Sleep(ms) platform::sleep_waiting(ms)
#else
#include <cstdint>

typedef void* HANDLE;
typedef void* HWND;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef int BOOL;
typedef unsigned int UINT;
typedef char CHAR;
typedef wchar_t WCHAR;
typedef const char* LPCSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct COORD {
    SHORT X;
    SHORT Y;
};

struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};

struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};

struct CONSOLE_FONT_INFOEX {
    ULONG cbSize;
    DWORD nFont;
    COORD dwFontSize;
    UINT FontFamily;
    UINT FontWeight;
    WCHAR FaceName[32];
};

struct CONSOLE_CURSOR_INFO {
    DWORD dwSize;
    BOOL bVisible;
};

struct KEY_EVENT_RECORD {
    BOOL bKeyDown;
    WORD wRepeatCount;
    WORD wVirtualKeyCode;
    WORD wVirtualScanCode;
    union {
        WCHAR UnicodeChar;
        CHAR AsciiChar;
    } uChar;
    DWORD dwControlKeyState;
};

struct MOUSE_EVENT_RECORD {
    COORD dwMousePosition;
    DWORD dwButtonState;
    DWORD dwControlKeyState;
    DWORD dwEventFlags;
};

struct WINDOW_BUFFER_SIZE_RECORD {
    COORD dwSize;
};

struct MENU_EVENT_RECORD {
    UINT dwCommandId;
};

struct FOCUS_EVENT_RECORD {
    BOOL bSetFocus;
};

struct INPUT_RECORD {
    WORD EventType;
    union {
        KEY_EVENT_RECORD KeyEvent;
        MOUSE_EVENT_RECORD MouseEvent;
        WINDOW_BUFFER_SIZE_RECORD WindowBufferSizeEvent;
        MENU_EVENT_RECORD MenuEvent;
        FOCUS_EVENT_RECORD FocusEvent;
    } Event;
};

// Input record types
#define KEY_EVENT 0x0001
#define MOUSE_EVENT 0x0002
#define WINDOW_BUFFER_SIZE_EVENT 0x0004
#define MENU_EVENT 0x0008
#define FOCUS_EVENT 0x0010

// Mouse button state
#define FROM_LEFT_1ST_BUTTON_PRESSED 0x0001
#define RIGHTMOST_BUTTON_PRESSED 0x0002
#define FROM_LEFT_2ND_BUTTON_PRESSED 0x0004

// Mouse event flags
#define MOUSE_MOVED 0x0001
#define DOUBLE_CLICK 0x0002
#define MOUSE_WHEELED 0x0004
#define MOUSE_HWHEELED 0x0008

// Control key state
#define RIGHT_ALT_PRESSED 0x0001
#define LEFT_ALT_PRESSED 0x0002
#define RIGHT_CTRL_PRESSED 0x0004
#define LEFT_CTRL_PRESSED 0x0008
#define SHIFT_PRESSED 0x0010
#define NUMLOCK_ON 0x0020
#define SCROLLLOCK_ON 0x0040
#define CAPSLOCK_ON 0x0080
#define ENHANCED_KEY 0x0100

// Standard handles
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Console input modes
#define ENABLE_PROCESSED_INPUT 0x0001
#define ENABLE_LINE_INPUT 0x0002
#define ENABLE_ECHO_INPUT 0x0004
#define ENABLE_WINDOW_INPUT 0x0008
#define ENABLE_MOUSE_INPUT 0x0010
#define ENABLE_INSERT_MODE 0x0020
#define ENABLE_QUICK_EDIT_MODE 0x0040
#define ENABLE_EXTENDED_FLAGS 0x0080

// Character attributes
#define FOREGROUND_BLUE 0x0001
#define FOREGROUND_GREEN 0x0002
#define FOREGROUND_RED 0x0004
#define FOREGROUND_INTENSITY 0x0008
#define BACKGROUND_BLUE 0x0010
#define BACKGROUND_GREEN 0x0020
#define BACKGROUND_RED 0x0040
#define BACKGROUND_INTENSITY 0x0080

// Message boxes
#define MB_OK 0x00000000
#define IDOK 1

// Virtual-key codes
#define VK_CANCEL 0x03
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F12 0x7B
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

HANDLE GetStdHandle(DWORD nStdHandle);
BOOL ReadConsoleInputA(HANDLE hConsoleInput, INPUT_RECORD* lpBuffer, DWORD nLength,
                       DWORD* lpNumberOfEventsRead);
BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode);
BOOL SetConsoleMode(HANDLE hConsoleHandle, DWORD dwMode);
BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* info);
BOOL SetConsoleScreenBufferSize(HANDLE hConsoleOutput, COORD dwSize);
BOOL SetConsoleWindowInfo(HANDLE hConsoleOutput, BOOL bAbsolute, const SMALL_RECT* lpConsoleWindow);
BOOL SetConsoleTitleA(LPCSTR lpConsoleTitle);
BOOL GetCurrentConsoleFontEx(HANDLE hConsoleOutput, BOOL bMaximumWindow, CONSOLE_FONT_INFOEX* font);
BOOL SetCurrentConsoleFontEx(HANDLE hConsoleOutput, BOOL bMaximumWindow, CONSOLE_FONT_INFOEX* font);
BOOL SetConsoleTextAttribute(HANDLE hConsoleOutput, WORD wAttributes);
BOOL SetConsoleCursorPosition(HANDLE hConsoleOutput, COORD dwCursorPosition);
BOOL GetConsoleCursorInfo(HANDLE hConsoleOutput, CONSOLE_CURSOR_INFO* info);
BOOL SetConsoleCursorInfo(HANDLE hConsoleOutput, const CONSOLE_CURSOR_INFO* info);
BOOL FillConsoleOutputCharacterA(HANDLE hConsoleOutput, CHAR cCharacter, DWORD nLength,
                                 COORD dwWriteCoord, DWORD* lpNumberOfCharsWritten);
BOOL FillConsoleOutputAttribute(HANDLE hConsoleOutput, WORD wAttribute, DWORD nLength,
                                COORD dwWriteCoord, DWORD* lpNumberOfAttrsWritten);
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
void Sleep(DWORD dwMilliseconds);
#ifdef _WIN32
#include <io.h>  // _access stays the runtime's
#else
int _access(const char* path, int mode);
#endif
#endif

#include <string>

namespace platform {

// The console's title as the platform holds it: UTF-16 on a real console, so that a
// title no code page can hold comes back whole; GBK in the stand-in.
#if defined(_WIN32) && !defined(CARD_STANDIN_CONSOLE)
using ConsoleTitle = std::wstring;
#else
using ConsoleTitle = std::string;
#endif
// Reads the console's title into `title`; false, with `title` unspecified, when it
// cannot be read.
bool get_console_title(ConsoleTitle& title);
// Gives the console the title that get_console_title read; false when it is refused.
bool set_console_title(const ConsoleTitle& title);

// The runtime library's generator, with the Windows recurrence on every platform,
// so the card tree (and with it the archive's order) is the same on every run.
int rand();
// Starts rand's sequence again from `seed`, as the runtime library's srand; the
// sequence of a run that never calls it is that of seed 1.
void srand(unsigned seed);

// The one orderly way out; the scripted test device can intercept it.
[[noreturn]] void exit_process(int status);

// Brings what has been written onto the screen now, without waiting: for a long job that
// shows how far it is. The real console shows every write as it comes.
#if defined(_WIN32) && !defined(CARD_STANDIN_CONSOLE)
inline void show_screen() {}
#else
void show_screen();
#endif

// The console is switched to GBK (code page 936) for input and output while the program
// runs, and given its own code pages back at exit. The stand-in writes GBK whatever its
// code pages, but keeps them as a console does.
void use_gbk_code_pages();
void give_back_code_pages();

// The record that an interrupt (Ctrl+C, Ctrl+Break) puts among the console's input, in its
// order: a press of VK_CANCEL, the key of Ctrl+Break, with neither Ctrl nor the character
// 3, which a console taking them would turn into a second interrupt.
inline INPUT_RECORD interrupt_record() {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = VK_CANCEL;
    return r;
}
inline bool is_interrupt(const INPUT_RECORD& r) {
    return r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown &&
           r.Event.KeyEvent.wVirtualKeyCode == VK_CANCEL;
}

#ifdef _WIN32
inline constexpr const char* save_path = "data\\save.txt";
inline constexpr const char* import_path = "data\\import.txt";
inline constexpr const char* data_dir = "data";
#else
inline constexpr const char* save_path = "data/save.txt";
inline constexpr const char* import_path = "data/import.txt";
inline constexpr const char* data_dir = "data";
#endif

}  // namespace platform

#endif
