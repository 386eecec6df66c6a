// Texts travel as UTF-16; the proxy keeps names and paths as UTF-8. Invalid
// input becomes U+FFFD instead of failing, so that a bad name still shows.
#pragma once

#include <string>

namespace proxy {

std::string to_utf8(const std::u16string& s);
std::u16string from_utf8(const std::string& s);

}  // namespace proxy
