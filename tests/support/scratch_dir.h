// A scratch working folder per test, and whole-file reads and writes in it.
//
//     test::ScratchDir dir;               // cwd is now a fresh folder holding data/
//     test::write_file("data/save.txt", "...");
//     EXPECT_EQ(test::read_file("data/save.txt"), "...");        // the bytes
//     EXPECT_EQ(test::read_text_file("data/save.txt"), "...\n");  // lines, CR LF on Windows
#ifndef TESTS_SUPPORT_SCRATCH_DIR_H
#define TESTS_SUPPORT_SCRATCH_DIR_H

#include <filesystem>
#include <string>
#include <vector>

namespace test {

// Entered on construction, left and removed on destruction; `with_data` gives it an
// empty data/ folder.
class ScratchDir {
public:
    explicit ScratchDir(bool with_data = true);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

private:
    std::filesystem::path dir_, old_;
};

// The file's bytes ("" when it cannot be read).
std::string read_file(const std::string& path);
// A file written in text mode, with LF line ends: on Windows every line of it must end
// in CR LF (a bare LF fails the test), and each CR LF reads as LF.
std::string read_text_file(const std::string& path);
// Replaces the file with exactly these bytes.
void write_file(const std::string& path, const std::string& bytes);
// Replaces the file with these lines as the program writes them: CR LF on Windows.
void write_text_file(const std::string& path, const std::string& text);
// The names in a folder, sorted.
std::vector<std::string> list_folder(const std::string& folder);
// The names in data/ of archives that exports kept under a name of their own
// ("save.txt.<yyyymmdd>-<hhmmss>.bak", or with "-2"... before ".bak"), sorted.
std::vector<std::string> kept_archives();
// The one name of `now` that `before` lacks ("" when none).
std::string added_name(const std::vector<std::string>& before, const std::vector<std::string>& now);

}  // namespace test

#endif
