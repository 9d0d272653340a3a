/*
 * Gives each test its own working folder under the system's temporary folder, entered on
 * construction and left and deleted on destruction. Helpers read, write and list files there and
 * pick out the archives kept by exports.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace test {

ScratchDir::ScratchDir(bool with_data) {
    // A fresh name in the system's temporary folder; create_directory is false for one
    // that is there already, so two test programs running at once never share one.
    static std::mt19937_64 gen{std::random_device{}()};
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    for (int tries = 0;; ++tries) {
        // If a hundred names in a row are already taken, the run ends instead of looping forever.
        if (tries == 100) std::abort();
        dir_ = tmp / ("card_test_" + std::to_string(gen()));
        if (std::filesystem::create_directory(dir_)) break;
    }
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    if (with_data) std::filesystem::create_directory("data");
}

ScratchDir::~ScratchDir() {
    // The old folder is entered again first, because Windows will not remove a folder that is a
    // process's current folder.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened leaves the output empty, so it reads as "", the same as an
    // empty file.
    s << in.rdbuf();
    return s.str();
}

std::string read_text_file(const std::string& path) {
    std::string bytes = read_file(path);
#ifdef _WIN32
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR followed by LF is folded to LF; a lone CR is kept as it is.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text += '\n';
            ++i;
        } else if (bytes[i] == '\n') {
            ADD_FAILURE() << path << ": a line ends in a bare LF at byte " << i;
            // On a bare LF the test fails and the raw bytes are returned.
            return bytes;
        } else {
            text += bytes[i];
        }
    }
    return text;
#else
    return bytes;
#endif
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> kept_archives() {
    static const std::regex own_name(R"(save\.txt\.\d{8}-\d{6}(-\d+)?\.bak)");
    std::vector<std::string> kept;
    for (const std::string& n : list_folder("data"))
        if (std::regex_match(n, own_name)) kept.push_back(n);
    return kept;
}

std::string added_name(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    // Returns the first new name in now's order; if several names were added, the rest are not
    // reported.
    for (const std::string& n : now)
        if (std::find(before.begin(), before.end(), n) == before.end()) return n;
    return "";
}

}  // namespace test
