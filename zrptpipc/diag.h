// Trace output of the codec: a process-wide switch, a replaceable table of
// eight print functions (one per level) and the helpers every codec function
// uses to report a failure. The globals are set at start-up, before any codec
// thread runs, and only read afterwards.
#pragma once

#include <cstdint>

namespace zrptpipc {

// One print function: module path, source line, formatted message.
using print_function = void (*)(const wchar_t* module, std::uint32_t line, const wchar_t* message);

// Slots: 0 none, 1 DEBUG, 2 INFO, 3 WARN, 4 ERR, 5 CRIT, 6 ALERT, 7 EMERG.
struct print_table {
    print_function entries[8];
};

inline constexpr int print_slot_debug = 1;
inline constexpr int print_slot_info = 2;

// Tracing switch (on at start).
void trace_switch_on() noexcept;
void trace_switch_off() noexcept;
bool trace_switched_on() noexcept;

// Installs `table` (borrowed; must outlive its use); null restores the built-in table.
void install_print_table(const print_table* table) noexcept;
const print_table* current_print_table() noexcept;
// The built-in table: writes "%ls:L%d:%08x LEVEL %ls\n" to standard output
// when the threshold is below the slot's limit (slot 0 always prints).
const print_table* builtin_print_table() noexcept;

// Level threshold of the built-in table (2 at start).
void set_trace_threshold(int threshold) noexcept;
int trace_threshold() noexcept;

// printf-style wide formatting into a 2050-character buffer, handed to slot 2
// (trace) or slot 1 (debug_trace). One test and nothing else when switched off.
void trace(const wchar_t* module, std::uint32_t line, const wchar_t* format, ...) noexcept;
void debug_trace(const wchar_t* module, std::uint32_t line, const wchar_t* format, ...) noexcept;

// Failure helpers. Each keeps (or sets) the thread's last-error code and
// returns -1, so a failing function can `return fail(...)`.
// Sets `code` and traces "%04X:SetLastError %u".
int fail(const wchar_t* module, std::uint32_t line, std::uint32_t code) noexcept;
// Sets an operating-system error `code` (errno) and traces "%04X:LastError %u".
int fail_os(const wchar_t* module, std::uint32_t line, std::uint32_t code) noexcept;
// A callee failed: traces "%04X:ErrorTrace", leaves the last-error code alone.
int error_trace(const wchar_t* module, std::uint32_t line) noexcept;

}  // namespace zrptpipc

// Shorthands that supply the source line; each module defines `kModule`.
#define ZRPTPIPC_FAIL(code) ::zrptpipc::fail(kModule, __LINE__, (code))
#define ZRPTPIPC_FAIL_OS(code) ::zrptpipc::fail_os(kModule, __LINE__, (code))
#define ZRPTPIPC_ERROR_TRACE() ::zrptpipc::error_trace(kModule, __LINE__)
// Runs `call` (0 on success); on failure traces one ErrorTrace line and returns -1.
#define ZRPTPIPC_TRY(call)                    \
    do {                                      \
        if ((call) != 0)                      \
            return ZRPTPIPC_ERROR_TRACE();    \
    } while (0)
