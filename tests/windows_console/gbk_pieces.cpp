// Writes a GBK text to std::cout one byte at a time, so that every double-byte
// character comes in two writes. In a console it must stand whole, whatever the
// console's code page, and a first byte without its second must not take the new line
// after it; through a pipe the bytes must pass unchanged. The Windows console stage
// runs it both ways.
#include <iostream>
#include <string>

int main() {
    const std::string text = "校园卡 ok\n\x81\nend\n";
    for (char byte : text) std::cout << byte;
    return 0;
}
