// printf-style debug and info lines of the proxy client, written through the
// Qt message log (which the application routes into its log file). Wide text
// arguments are passed as UTF-8 via zrptpc::utf8(). Never log a session id or
// a pass phrase.
#pragma once

#include <string>

namespace zrptpc {

void log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_info(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string utf8(const std::u16string& text);

}  // namespace zrptpc
