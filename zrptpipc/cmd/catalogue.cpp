/*
 * Looks up commands by id and arguments by label with linear scans over the compile-time tables.
 * select_command is the lookup for received ids and turns a miss into an error code, with out left
 * null.
 */
#include "zrptpipc/cmd/catalogue.h"

#include <charconv>

namespace zrptpipc::cmd {

const CommandSpec* find_command(std::uint32_t id) noexcept
{
    for (const CommandSpec& spec : kCommands)
        if (spec.id == id)
            return &spec;
    return nullptr;
}

int select_command(std::uint32_t id, const CommandSpec*& out) noexcept
{
    out = nullptr;
    const std::uint8_t family = family_of(id);
    // An unknown family is reported before the lookup, so 65535 and 87 tell the two kinds of miss
    // apart.
    if (family != family_term && family != family_operation && family != family_proc)
        return 65535;
    // Byte 0 is always 0; anything else is as unknown as a wrong command byte.
    out = find_command(id);
    return out ? 0 : 87;
}

int find_argument(std::span<const ArgSpec> args, std::string_view name) noexcept
{
    const std::size_t digits = name.find_first_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos)
        return -1;
    const std::string_view prefix = name.substr(0, digits);
    unsigned number = 0;
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(name.data() + digits, last, number);
    // S17 splits into S and 17; S17x fails because parsing stops before the end, and a number too
    // big for unsigned fails through error.
    if (error != std::errc() || end != last)
        return -1;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].number == number && args[i].prefix == prefix)
            return static_cast<int>(i);
    return -1;
}

}  // namespace zrptpipc::cmd
