#include "zrptpipc/diag.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/platform.h"

namespace zrptpipc {
namespace {

constexpr std::size_t kMessageChars = 2050;

// Set at start-up and only read afterwards; atomic (relaxed) so that a late
// switch from another thread is still well-defined.
std::atomic<int> g_switch{1};
std::atomic<int> g_threshold{2};

// UTF-8 for standard output: wide output would fix the stream's orientation
// for the whole process.
std::string to_utf8(const wchar_t* text) {
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Slot 0 always prints; slot n prints when the threshold is below n + 2.
template <int Slot>
void builtin_print(const wchar_t* module, std::uint32_t line, const wchar_t* message) {
    static constexpr const char* kWords[8] = {"     ", "DEBUG", "INFO ", "WARN ", "ERR  ", "CRIT ", "ALERT", "EMERG"};
    if (Slot != 0 && g_threshold.load(std::memory_order_relaxed) >= Slot + 2)
        return;
    std::fprintf(stdout, "%s:L%d:%08x %s %s\n", to_utf8(module).c_str(), static_cast<int>(line),
                 platform::current_thread_id(), kWords[Slot], to_utf8(message).c_str());
}

constexpr print_table kBuiltinTable = {{builtin_print<0>, builtin_print<1>, builtin_print<2>, builtin_print<3>,
                                        builtin_print<4>, builtin_print<5>, builtin_print<6>, builtin_print<7>}};

std::atomic<const print_table*> g_table{&kBuiltinTable};

void vtrace(int slot, const wchar_t* module, std::uint32_t line, const wchar_t* format, std::va_list args) {
    const print_table* table = g_table.load(std::memory_order_relaxed);
    if (!table || !table->entries[slot] || !format)
        return;
    wchar_t message[kMessageChars] = {};
    int n = std::vswprintf(message, kMessageChars, format, args);
    const wchar_t* text = message;
    if (n < 0) {
        // glibc reports an over-long message as a failure but keeps what fit:
        // hand that on cut; a real formatting failure hands on the format.
        message[kMessageChars - 1] = L'\0';
        if (message[0] == L'\0')
            text = format;
    }
    // A print function must not disturb the code the failing call reports.
    const std::uint32_t saved = platform::last_error();
    table->entries[slot](module ? module : L"", line, text);
    platform::set_last_error(saved);
}

}  // namespace

void trace_switch_on() noexcept { g_switch.store(1, std::memory_order_relaxed); }
void trace_switch_off() noexcept { g_switch.store(0, std::memory_order_relaxed); }
bool trace_switched_on() noexcept { return g_switch.load(std::memory_order_relaxed) != 0; }

void install_print_table(const print_table* table) noexcept {
    g_table.store(table ? table : &kBuiltinTable, std::memory_order_relaxed);
}
const print_table* current_print_table() noexcept { return g_table.load(std::memory_order_relaxed); }
const print_table* builtin_print_table() noexcept { return &kBuiltinTable; }

void set_trace_threshold(int threshold) noexcept { g_threshold.store(threshold, std::memory_order_relaxed); }
int trace_threshold() noexcept { return g_threshold.load(std::memory_order_relaxed); }

void trace(const wchar_t* module, std::uint32_t line, const wchar_t* format, ...) noexcept {
    if (!trace_switched_on())
        return;
    std::va_list args;
    va_start(args, format);
    vtrace(print_slot_info, module, line, format, args);
    va_end(args);
}

void debug_trace(const wchar_t* module, std::uint32_t line, const wchar_t* format, ...) noexcept {
    if (!trace_switched_on())
        return;
    std::va_list args;
    va_start(args, format);
    vtrace(print_slot_debug, module, line, format, args);
    va_end(args);
}

// The thread id costs a system call: only fetched when a line is written.
int fail(const wchar_t* module, std::uint32_t line, std::uint32_t code) noexcept {
    platform::set_last_error(code);
    if (trace_switched_on())
        trace(module, line, L"%04X:SetLastError %u", platform::current_thread_id(), code);
    return -1;
}

int fail_os(const wchar_t* module, std::uint32_t line, std::uint32_t code) noexcept {
    platform::set_last_error(code);
    if (trace_switched_on())
        trace(module, line, L"%04X:LastError %u", platform::current_thread_id(), code);
    return -1;
}

int error_trace(const wchar_t* module, std::uint32_t line) noexcept {
    if (trace_switched_on())
        trace(module, line, L"%04X:ErrorTrace", platform::current_thread_id());
    return -1;
}

}  // namespace zrptpipc
