// The terminal device (being written).
#include <cstdio>
#include <cstdlib>

#include "platform/posix/console.h"

namespace platform {
namespace {
class TerminalDevice : public Device {
public:
    void read_input(INPUT_RECORD&) override { unavailable(); }
    void sleep(DWORD) override {}
    int message_box(const char*, const char*, UINT) override { return IDOK; }
    [[noreturn]] void exit_process(int status) override { std::exit(status); }

private:
    [[noreturn]] static void unavailable() {
        std::fputs("card manager: no terminal device in this build yet\n", stderr);
        std::exit(2);
    }
};
}  // namespace

std::unique_ptr<Device> make_terminal_device() { return std::make_unique<TerminalDevice>(); }

}  // namespace platform
