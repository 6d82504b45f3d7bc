// The program's words on standard error, and the names they quote.
//
// A message quotes what the player gave (a file name, an address, a line
// of a file): printed raw, a control byte in it would reach the terminal
// as a command (clear the screen, move the cursor, set the title). Each
// message is therefore printed with its control bytes written out.
#pragma once

#include <string>
#include <string_view>

namespace hb::run {

// `text` with every byte a terminal could take as a command written as
// \xNN: the C0 controls (newlines and tabs included), DEL, the C1 controls
// (U+0080 to U+009F) and any byte that is not part of well-formed UTF-8.
// Letters of any language pass as they are.
std::string printable(std::string_view text);

// Prints "highway-borvale: " and the message, made printable, and a newline
// on standard error.
void tell(std::string_view message);

}  // namespace hb::run
