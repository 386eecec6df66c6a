/*
 * Hands both calls straight to the platform's escaping functions, adding no rules or state.
 */
#include "proxy/LogText.h"

#include "platform/log_text.h"

namespace proxy {

std::string LogText::escaped(std::string_view text) {
    return platform::log_escaped(text);
}

bool LogText::needs_escaping(std::string_view text) {
    return platform::log_text_needs_escaping(text);
}

}  // namespace proxy
