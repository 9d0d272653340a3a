// Feeds std::cout one byte at a time, so that each double-byte character reaches the
// console in two writes and a lone first byte sits before a new line. The console
// stage runs it in a console window and through a pipe, and compares what arrives.
#include <iostream>
#include <string>

int main() {
    const std::string text = "校园卡 ok\n\x81\nend\n";
    for (char byte : text) std::cout << byte;
    return 0;
}
