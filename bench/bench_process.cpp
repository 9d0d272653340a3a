// One whole run of a file reader, as its own process, for files_bench to time:
//   bench_process import FOLDER        import FOLDER/data/import.txt
//   bench_process input FOLDER         load FOLDER/data/save.txt
//   bench_process floor FOLDER HASH    build the same register without reading
// Each ends as the program does: delete_all on the register. Its peak resident size
// (VmHWM, which starts anew at exec, unlike the rusage figure) goes to FOLDER/peak_kB.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_common.h"
#include "console/win32-API.h"

int main(int argc, char** argv) {
    if (argc < 3 || chdir(argv[2]) != 0) return 2;
    consoleSize();  // 94 by 25, as the program runs
    const std::string mode = argv[1];
    Node* root = nullptr;
    if (mode == "import") {
        root = bench::new_sentinel();
        import_student(root);
    } else if (mode == "input") {
        root = bench::new_sentinel();
        input(root);
    } else if (mode == "floor" && argc > 3) {
        root = bench::build_register(argv[3]);
    } else {
        return 2;
    }
    delete_all(root);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) std::ofstream("peak_kB") << std::atol(line.c_str() + 6);
    return 0;
}
