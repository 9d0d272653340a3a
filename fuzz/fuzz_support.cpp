#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "platform/posix/console.h"
#include "store/password_hash.h"

namespace {

struct NullBuf : std::streambuf {
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The readers tell the user through message boxes; here nobody is there to read them.
struct NoUser : platform::Device {
    void read_input(INPUT_RECORD&) override { std::abort(); }
    void sleep(DWORD) override {}
    int message_box(const char*, const char*, UINT) override { return IDOK; }
    [[noreturn]] void exit_process(int) override { std::abort(); }
};

}  // namespace

namespace fuzz {

void set_up() {
    static NullBuf quiet;
    std::cout.rdbuf(&quiet);
    platform::install_device(std::make_unique<NoUser>());
    // In memory where there is a place for it: the writer syncs every save to the disk.
    char tmpl[] = "/dev/shm/card_fuzz_XXXXXX";
    if (access("/dev/shm", W_OK) != 0) std::snprintf(tmpl, sizeof tmpl, "/tmp/card_fuzz_XXXXXX");
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0 || mkdir("data", 0700) != 0) std::abort();
    static std::string folder = tmpl;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

void clear_data() {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("data"))
        std::filesystem::remove_all(entry.path(), failed);
    if (failed) std::abort();
}

void write(const char* path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

long file_size(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? long(st.st_size) : -1;
}

Node* make_sentinel() {
    Node* s = new Node();
    s->card.change_value(0);
    return s;
}

}  // namespace fuzz

// A plain-text password in an archive is stored as its hash. The real hash costs a
// third of a second by design, which would starve the fuzzer, and the hash is not what
// is under test here: these stand-ins take its place in the fuzz targets only.
namespace password_hash {

std::string make(const std::string& password) { return "pbkdf2-sha256$1$fuzz$" + password; }

bool is_hash(const std::string& token) { return token.rfind("pbkdf2-sha256$1$fuzz$", 0) == 0; }

bool claims_hash(const std::string& token) { return token.rfind("pbkdf2-sha256$", 0) == 0; }

bool matches(const std::string& stored, const std::string& typed) {
    return stored.empty() ? typed.empty() : stored == make(typed);
}

}  // namespace password_hash
