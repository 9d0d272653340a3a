// On Windows the console calls are the real ones. Ours are the way out, the code pages,
// the W forms behind the program's GBK title and message boxes, the cursor move that
// first ends a lead byte left waiting, the console's own title
// read and given back in UTF-16, and a std::cout that holds nothing back and writes to a
// console in UTF-16, so that neither the console's code page nor the system's nor the
// runtime's locale can garble a text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/console_api.h"
#include "platform/gbk.h"
#include "platform/shutdown_hook.h"

#undef SetConsoleCursorPosition  // ours calls the real one

namespace {

constexpr UINT kGbk = 936;

std::wstring from_gbk(const char* text, size_t n) { return platform::gbk_to_wide(std::string(text, n)); }

std::wstring from_gbk(const char* text) { return from_gbk(text, text ? std::strlen(text) : 0); }

// std::cout's buffer. To a console: each write converted from GBK and written out at
// once, but for the first byte of a double-byte character, which waits for its second
// until the next write or cursor move. To anything else: the bytes unchanged, through
// the runtime's unbuffered stdout.
class ConsoleOut : public std::streambuf {
public:
    ConsoleOut() : out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        DWORD mode;
        console_ = out_ != INVALID_HANDLE_VALUE && GetConsoleMode(out_, &mode);
    }

    // A lead byte still waiting shows as '?' where it stands.
    void end_held() {
        if (held_.empty()) return;
        held_.clear();
        write_wide(L"?");
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= 0) return 0;
        if (!console_) return static_cast<std::streamsize>(std::fwrite(s, 1, n, stdout));
        text_.assign(held_);
        text_.append(s, static_cast<size_t>(n));
        const size_t whole = platform::gbk_complete(text_);
        held_.assign(text_, whole, std::string::npos);
        return write_wide(from_gbk(text_.data(), whole)) ? n : 0;
    }

private:
    bool write_wide(const std::wstring& wide) {
        for (size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(out_, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                               &written, nullptr) ||
                written == 0)
                return false;
            done += written;
        }
        return true;
    }

    HANDLE out_;
    bool console_;
    std::string held_;  // a lead byte whose trail byte has not come yet
    std::string text_;
};

// Text must stand on the console before the next cursor move: nothing is held back.
struct ConsoleOutput {
    ConsoleOutput() {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::cout.rdbuf(&buffer);
        std::cout.setf(std::ios::unitbuf);
    }
    // The runtime flushes std::cout after this is gone: it must not find our buffer.
    ~ConsoleOutput() { std::cout.rdbuf(before); }
    ConsoleOut buffer;
    std::streambuf* before = std::cout.rdbuf();
} console_output;

UINT old_input_cp = 0;   // 0: not taken
UINT old_output_cp = 0;

}  // namespace

namespace platform {

void exit_process(int status) { std::exit(status); }

void use_gbk_code_pages() {
    old_input_cp = GetConsoleCP();
    old_output_cp = GetConsoleOutputCP();
    if (old_input_cp) SetConsoleCP(kGbk);
    if (old_output_cp) SetConsoleOutputCP(kGbk);
}

void give_back_code_pages() {
    if (old_input_cp) SetConsoleCP(old_input_cp);
    if (old_output_cp) SetConsoleOutputCP(old_output_cp);
}

int message_box_gbk(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::wstring wide_text = from_gbk(text), wide_caption = from_gbk(caption);
    wait_begins();
    const int answer = MessageBoxW(owner, wide_text.c_str(), wide_caption.c_str(), type);
    wait_ends();
    return answer;
}

// The real calls: the macros of console_api.h do not take a name in parentheses.
BOOL read_console_input_waiting(HANDLE in, INPUT_RECORD* records, DWORD length, LPDWORD read) {
    wait_begins();
    const BOOL ok = (ReadConsoleInputA)(in, records, length, read);
    wait_ends();
    return ok;
}

void sleep_waiting(DWORD ms) {
    wait_begins();
    (Sleep)(ms);
    wait_ends();
}

void queue_interrupt() {
    INPUT_RECORD r = interrupt_record();
    DWORD written = 0;
    WriteConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &written);
}

BOOL set_console_title_gbk(LPCSTR title) { return SetConsoleTitleW(from_gbk(title).c_str()); }

BOOL set_console_cursor_position_gbk(HANDLE out, COORD pos) {
    console_output.buffer.end_held();
    return SetConsoleCursorPosition(out, pos);
}

bool get_console_title(ConsoleTitle& title) {
    title.assign(32768, L'\0');  // a title is shorter than 64 KB
    SetLastError(0);
    DWORD n = GetConsoleTitleW(&title[0], static_cast<DWORD>(title.size()));
    if (n == 0 && GetLastError() != 0) return false;
    title.resize(std::wcslen(title.c_str()));
    return true;
}

bool set_console_title(const ConsoleTitle& title) { return SetConsoleTitleW(title.c_str()) != 0; }

}  // namespace platform
