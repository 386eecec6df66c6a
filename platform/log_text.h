// Text from outside (host names, file names, server messages) made safe for
// one line of a log: control characters, line separators and bytes that are
// not UTF-8 become escapes, so that no value can start a line of its own or
// drive a terminal that shows the log. Used by the client's log writer and by
// the terminal proxy's log alike.
//
//   platform::log_escaped("a\nb")  // "a\\nb"
#pragma once

#include <string>
#include <string_view>

namespace platform {

// \n, \r and \t; other C0 controls, DEL and stray bytes as \xHH; C1 controls
// and U+2028, U+2029 as \uHHHH. Everything else is kept.
void append_log_escaped(std::string& out, std::string_view text);
std::string log_escaped(std::string_view text);
// Whether log_escaped(text) would change anything.
bool log_text_needs_escaping(std::string_view text);

}  // namespace platform
