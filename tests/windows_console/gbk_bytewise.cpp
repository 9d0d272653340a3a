// Feeds std::cout one byte at a time, so that each double-byte character reaches the
// console in two writes and a lone first byte sits before a new line; then bytes that
// are no GBK character; then a lone first byte at the end of a text, before a cursor
// move. The console stage runs it in a console window and through a pipe, and compares
// what arrives.
#include <iostream>
#include <string>

#include "platform/console_api.h"

namespace {

void bytewise(const std::string& text) {
    for (char byte : text) std::cout << byte;
}

}  // namespace

int main() {
    bytewise("校园卡 ok\n\x81\nend\n");
    // 0x80; 0xFF twice; a user-defined pair; a private-use pair; a first byte that
    // makes no pair with the first byte of the character after it.
    bytewise("\x80|\xFF\xFF|\xAA\xA1|\xFE\x50|\xFE\xB0\xA1|\n");
    bytewise("张\xB0");
    SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{0, 5});
    bytewise("学号\n");
    return 0;
}
