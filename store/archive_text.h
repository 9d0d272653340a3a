// Texts in the archive. A text that a token can carry as it stands (1 to 99 bytes, no
// white space, control byte or '%') is written as its bytes; any other is escaped.
#ifndef ARCHIVE_TEXT_H
#define ARCHIVE_TEXT_H

#include <cstddef>
#include <string>

class TokenReader;
class TokenWriter;

namespace archive_text {

constexpr size_t kMaxToken = 99;

bool fits_token(const std::string& s);

void put(TokenWriter& out, const std::string& s);

// One text, which may span several tokens; false at the end of the file or when a
// continued text is cut off.
bool read(TokenReader& in, std::string& out);

}  // namespace archive_text

#endif
