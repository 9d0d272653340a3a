// Texts in the archive. A plain archive holds each text as one token of its own bytes,
// as every writer of the format has it. An archive whose texts a token cannot all carry
// begins with a mark and escapes those texts; only such an archive is decoded.
#ifndef ARCHIVE_TEXT_H
#define ARCHIVE_TEXT_H

#include <cstddef>
#include <cstdio>
#include <string>

class TokenReader;
class TokenWriter;

namespace archive_text {

constexpr size_t kMaxToken = 99;

enum class Form {
    plain,    // every text one token, read as it stands
    escaped,  // marked: texts a token cannot carry are escaped
};

// Whether the plain form carries the text: 1 to 99 bytes, none of them white space.
bool fits_plain(const std::string& s);

// The mark, a line no plain archive can begin with (its fifth token is not a number).
void put_mark(TokenWriter& out);
// Reads past the mark and gives escaped, or puts the file back at its start and gives
// plain. False when a seek fails (errno set): then the file is at no known place.
bool read_mark(FILE* f, Form& form);

// False when the form cannot carry the text: the plain form, and a text that does not
// fit it (its bytes are written all the same).
bool put(TokenWriter& out, const std::string& s, Form form);

// The longest text read: far beyond any that a register holds.
constexpr size_t kMaxText = 4096;

enum class Read { text, end, bad, too_long };
// One text, which in the escaped form may span several tokens; `end` when no token is
// left, `bad` when the text is cut off or is no escape of ours, `too_long` when it
// passes kMaxText bytes.
Read read(TokenReader& in, Form form, std::string& out);

}  // namespace archive_text

#endif
