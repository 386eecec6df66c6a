/*
 * Turns Message's getters, which return nonzero on failure, into reads that yield a plain value.
 * An argument that cannot be decoded is treated like an absent one; callers that must know the
 * difference from a default ask present() first. Strings are converted to UTF-8 on the way out.
 */
#include "proxy/ReceivedArgs.h"

#include "proxy/Utf16.h"

namespace proxy {

namespace {
// `get` is a pointer to the Message getter for T. On failure the fallback is returned, never what
// the getter may have left in `value`.
template <class T, class Get>
T value_or(const zrptpipc::cmd::Message& m, std::string_view label, T fallback, Get get) {
    T value{};
    if (!m.is_present(label) || (m.*get)(label, &value) != 0) return fallback;
    return value;
}
}  // namespace

bool ReceivedArgs::flag(std::string_view label, bool fallback) const {
    return value_or<bool>(m_, label, fallback, &zrptpipc::cmd::Message::get_bool);
}

std::uint16_t ReceivedArgs::u16(std::string_view label, std::uint16_t fallback) const {
    return value_or<std::uint16_t>(m_, label, fallback, &zrptpipc::cmd::Message::get_uint16);
}

std::uint32_t ReceivedArgs::u32(std::string_view label, std::uint32_t fallback) const {
    return value_or<std::uint32_t>(m_, label, fallback, &zrptpipc::cmd::Message::get_uint32);
}

std::uint64_t ReceivedArgs::u64(std::string_view label, std::uint64_t fallback) const {
    return value_or<std::uint64_t>(m_, label, fallback, &zrptpipc::cmd::Message::get_uint64);
}

std::string ReceivedArgs::text(std::string_view label) const {
    std::u16string value;
    if (!m_.is_present(label) || m_.get_nts(label, &value) != 0) return {};
    return to_utf8(value);
}

std::vector<std::string> ReceivedArgs::texts(std::string_view label) const {
    std::vector<std::u16string> values;
    std::vector<std::string> out;
    // No is_present() test here, on purpose; a failed read gives an empty list.
    if (m_.get_strings(label, &values) != 0) return out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(to_utf8(v));
    return out;
}

std::vector<std::uint16_t> ReceivedArgs::numbers(std::string_view label) const {
    std::vector<std::uint16_t> values;
    // Cleared so that a failed read cannot pass on a partial list.
    if (m_.get_uint16s(label, &values) != 0) values.clear();
    return values;
}

}  // namespace proxy
