// Owned copies of UTF-16 texts, shared by the string argument and the
// string sequences.
#pragma once

#include <cstdint>
#include <string_view>

namespace zrptpipc {
struct ipc_filter;
}

namespace zrptpipc::detail {

// Length of a NUL-terminated text, scanning at most `limit` units (returns
// `limit` when no NUL came before).
std::uint32_t bounded_length(const char16_t* text, std::uint32_t limit) noexcept;
// A new NUL-terminated copy (null when memory is short).
char16_t* copy_text(std::u16string_view text) noexcept;
// `text` up to its NUL, scanning at most nts_max_chars units, so that a text
// too long to send still fails the check in copy_sendable_text.
std::u16string_view bounded_view(const char16_t* text) noexcept;
// A new copy of a text that is to be sent: 65532 for 65535 or more
// characters, 8 when memory is short. Traces under `module`.
int copy_sendable_text(const wchar_t* module, std::u16string_view text, char16_t** copy) noexcept;
void free_text(char16_t* text) noexcept;

// Reads one string token into a new buffer of L units; *text is null for the
// null string. *length gets the characters without the NUL. Traces under `module`.
int read_owned_text(const wchar_t* module, ipc_filter* filter, char16_t** text,
                    std::uint32_t* length) noexcept;

}  // namespace zrptpipc::detail
