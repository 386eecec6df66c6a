// Values from outside (host names, file names, server messages) made safe for
// one line of a log: control characters, line separators and bytes that are
// not UTF-8 become escapes, so that no value can start a line of its own or
// drive a terminal that shows the log. The rules are platform::log_escaped's,
// which the client's log writer uses too.
//
//   log.info("connect to " + LogText::escaped(host));  // "a\nb" -> "a\\nb"
#pragma once

#include <string>
#include <string_view>

namespace proxy {

class LogText {
public:
    // \n, \r and \t; other C0 controls, DEL and stray bytes as \xHH; C1
    // controls and U+2028, U+2029 as \uHHHH. Everything else is kept.
    static std::string escaped(std::string_view text);
    // Whether escaped(text) would change anything.
    static bool needs_escaping(std::string_view text);
};

}  // namespace proxy
