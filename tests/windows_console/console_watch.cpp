// Starts a program in this console and watches the console for a test driving it from
// outside: the cells it holds (characters and attributes, read back from CONOUT$), its
// size, code pages and input mode, and at the end the program's exit status and the
// state it left the console in.
//
//     console_watch.exe FOLDER PROGRAM
//
// Before the start the console is made one that a user might have: an input mode that an
// earlier program might have left (line input, echo, insert and quick edit on, no mouse
// input), a buffer of 80 by 150 under a window of 80 by 25, a cursor of a size other than
// the usual one, and a title that GBK cannot hold. FOLDER then gets start.txt (the state
// the program found), screen.txt (rewritten whenever the console changes) and end.txt
// (written last, once the program has ended):
//
//     start.txt, end.txt: (end.txt first has a line "status N")
//         cp IN OUT mode HEX attr HEX
//         size W H window L T R B
//         cursor SIZE visible 0|1
//         font INDEX W H family N weight N face NAME
//         title TEXT
//       NAME and TEXT in UTF-8.
//     screen.txt: "size W H window L T R B cp IN OUT mode HEX", then 25 rows of
//                 characters in UTF-8, one per cell, then 25 rows of attributes, two
//                 hex digits per cell.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kRows = 25;
const DWORD kFoundMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                         ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
const COORD kFoundBuffer = {80, 150};
const SMALL_RECT kFoundWindow = {0, 0, 79, 24};
const CONSOLE_CURSOR_INFO kFoundCursor = {40, TRUE};
const wchar_t kFoundTitle[] = L"watched \u00f8 \u05d0";  // o-slash and alef: not in GBK

HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string state(HANDLE in, HANDLE out) {
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(out, &info);
    CONSOLE_CURSOR_INFO cursor = {};
    GetConsoleCursorInfo(out, &cursor);
    CONSOLE_FONT_INFOEX font = {};
    font.cbSize = sizeof font;
    GetCurrentConsoleFontEx(out, FALSE, &font);
    font.FaceName[LF_FACESIZE - 1] = L'\0';
    std::wstring title(32768, L'\0');
    title.resize(GetConsoleTitleW(&title[0], DWORD(title.size())));
    char line[320];
    std::snprintf(line, sizeof line,
                  "cp %u %u mode %lx attr %x\nsize %d %d window %d %d %d %d\n"
                  "cursor %lu visible %d\nfont %lu %d %d family %u weight %u face ",
                  GetConsoleCP(), GetConsoleOutputCP(), static_cast<unsigned long>(mode),
                  info.wAttributes, info.dwSize.X, info.dwSize.Y, info.srWindow.Left,
                  info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom,
                  static_cast<unsigned long>(cursor.dwSize), cursor.bVisible ? 1 : 0,
                  static_cast<unsigned long>(font.nFont), font.dwFontSize.X, font.dwFontSize.Y,
                  font.FontFamily, font.FontWeight);
    return line + utf8(font.FaceName) + "\ntitle " + utf8(title) + "\n";
}

std::string screen(HANDLE in, HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(out, &info);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    char head[160];
    std::snprintf(head, sizeof head, "size %d %d window %d %d %d %d cp %u %u mode %lx\n",
                  info.dwSize.X, info.dwSize.Y, info.srWindow.Left, info.srWindow.Top,
                  info.srWindow.Right, info.srWindow.Bottom, GetConsoleCP(), GetConsoleOutputCP(),
                  static_cast<unsigned long>(mode));
    std::string chars = head, attrs;
    const int width = info.dwSize.X > 0 ? info.dwSize.X : 0;
    std::vector<wchar_t> text(size_t(width) + 1);
    std::vector<WORD> colours(size_t(width) + 1);
    for (SHORT row = 0; row < kRows; ++row) {
        COORD at = {0, row};
        DWORD got = 0;
        std::wstring cells;
        if (width && ReadConsoleOutputCharacterW(out, text.data(), DWORD(width), at, &got))
            cells.assign(text.data(), got);
        for (wchar_t& c : cells)
            if (c == 0) c = L' ';
        chars += utf8(cells) + "\n";
        got = 0;
        if (width) ReadConsoleOutputAttribute(out, colours.data(), DWORD(width), at, &got);
        for (DWORD i = 0; i < got; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", colours[i] & 0xFF);
            attrs += hex;
        }
        attrs += "\n";
    }
    return chars + attrs;
}

// Whole or not at all: the reader never sees half a file.
void put(const std::string& folder, const char* name, const std::string& text) {
    std::string path = folder + "\\" + name, part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

// Ctrl+C and Ctrl+Break reach every process of the console: the watcher goes on watching.
BOOL WINAPI keep_watching(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

int main(int argc, char** argv) {
    SetConsoleCtrlHandler(keep_watching, TRUE);
    if (argc != 3) {
        std::fputs("usage: console_watch FOLDER PROGRAM\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    HANDLE in = open_console(L"CONIN$"), out = open_console(L"CONOUT$");
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
        std::fputs("console_watch: no console\n", stderr);
        return 2;
    }
    SetConsoleMode(in, kFoundMode);
    // The window shrinks first: a buffer may not be made smaller than its window.
    SMALL_RECT cell = {0, 0, 0, 0};
    SetConsoleWindowInfo(out, TRUE, &cell);
    SetConsoleScreenBufferSize(out, kFoundBuffer);
    SetConsoleWindowInfo(out, TRUE, &kFoundWindow);
    SetConsoleCursorInfo(out, &kFoundCursor);
    SetConsoleTitleW(kFoundTitle);
    put(folder, "start.txt", state(in, out));

    std::string command = std::string("\"") + argv[2] + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "console_watch: cannot start %s (%lu)\n", argv[2], GetLastError());
        return 2;
    }
    std::string shown;
    for (bool running = true; running;) {
        running = WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT;
        std::string now = screen(in, out);
        if (now != shown) put(folder, "screen.txt", shown = now);
    }
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    put(folder, "end.txt", "status " + std::to_string(status) + "\n" + state(in, out));
    return 0;
}
