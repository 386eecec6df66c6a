// Trace output: the switch, the replaceable print table, the built-in
// table's lines, and the stack of lines a failure leaves on its way up.
#include <string>

#include "platform/platform.h"
#include "support_codec.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/diag.h"

using namespace zrptpipc;
using codec_test::hex;
using codec_test::memory_channel;
using codec_test::thread_prefix;
using codec_test::trace_recorder;

// The reported code and the trace line are separate: with the switch off the read still fails with
// its code, but nothing reaches the installed table.
TEST(Diag, TracingOffKeepsTheCodeButWritesNoLine) {
    trace_recorder rec;
    // This must follow the recorder, whose constructor turns tracing on. Its destructor turns
    // tracing on again, so later tests do not inherit the off state.
    trace_switch_off();
    // A well-formed 7 would end in E2 90. Here the last byte is 80, so the value itself arrives
    // and the failure comes from its closing token.
    memory_channel ch(hex("E2 80 07 00 E2 80"));
    std::uint16_t value;
    EXPECT_EQ(read_uint16(ch.filter, &value), -1);
    EXPECT_EQ(platform::last_error(), error_malformed);
    EXPECT_TRUE(rec.lines().empty());
    EXPECT_FALSE(trace_switched_on());
}

TEST(Diag, FailureLeavesOneSetLastErrorAndOneErrorTracePerLevel) {
    // A string argument whose footer lacks 0x10: the footer check fails three
    // levels below the argument read (read_nts, the owned-text read, the read).
    memory_channel ch(hex("E2 80 00 00 E2 90 E2 80 00 00 E2 90 E3 80 00 00 12 01 E3 90 E0 80 00 E0 90"
                          "FE 80 02 00 61 00 00 00 FE 80 02 00"));
    data_arg_nts arg;
    data_arg_nts_init(&arg);
    // The recorder starts after the argument is set up, so the captured lines belong to the read
    // alone.
    trace_recorder rec;
    EXPECT_EQ(data_arg_nts_read(ch.filter, &arg, nullptr), -1);
    EXPECT_EQ(platform::last_error(), error_malformed);

    const std::wstring prefix = thread_prefix();
    std::vector<codec_test::trace_line> info = rec.slot(print_slot_info);
    // The first phase of the string read reports its 122 by design; the failure follows.
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.front().message, prefix + L"SetLastError 122");
    // With the 122 line gone, index 0 is the point of failure and higher indexes are callers
    // further out. This works on a copy, so the recorder keeps its full list.
    info.erase(info.begin());
    // One SetLastError line from the failing check plus one ErrorTrace line for each of the three
    // levels above it.
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[0].message, prefix + L"SetLastError 65532");
    EXPECT_EQ(info[0].module, L"zrptpipc/_impl/_io");
    for (std::size_t i = 1; i < info.size(); ++i)
        EXPECT_EQ(info[i].message, prefix + L"ErrorTrace") << i;
    EXPECT_EQ(info[1].module, L"zrptpipc/_impl/_io");     // read_nts
    EXPECT_EQ(info[2].module, L"zrptpipc/data/arg/nts");  // the owned-text read
    EXPECT_EQ(info[3].module, L"zrptpipc/data/arg/nts");  // the argument read
    // Only a non-zero source line is required, so edits that move code in the library do not break
    // the test.
    for (const auto& line : info)
        EXPECT_GT(line.line, 0u);

    // Debug lines are written on entry, so they run from the outermost read to the innermost, the
    // reverse of the error lines.
    const auto debug = rec.slot(print_slot_debug);
    ASSERT_GE(debug.size(), 3u);
    EXPECT_EQ(debug[0].message, L"RECV DATA_ARG_NTS ...");
    EXPECT_EQ(debug[1].message, L"RECV DATA_ARG ...");
    EXPECT_EQ(debug[2].message, L"RECV_NTS ...");
    data_arg_nts_clear(&arg);
}

TEST(Diag, InstallingNullRestoresTheBuiltInTable) {
    // The table is kept by address, as the pointer comparison below shows, so it has to outlive
    // its installation. Its entries are all null, so nothing is traced while it is installed.
    static const print_table mine = {};
    install_print_table(&mine);
    EXPECT_EQ(current_print_table(), &mine);
    install_print_table(nullptr);
    EXPECT_EQ(current_print_table(), builtin_print_table());
}

TEST(Diag, TraceFormatsIntoSlotTwoAndDebugIntoSlotOne) {
    trace_recorder rec;
    // %04X pads 0xAB to 00AB. Module and line travel as separate arguments and are not part of the
    // message.
    trace(L"zrptpipc/test", 12, L"%ls=%u (%04X)", L"value", 42u, 0xABu);
    debug_trace(L"zrptpipc/test", 13, L"plain");
    ASSERT_EQ(rec.lines().size(), 2u);
    EXPECT_EQ(rec.lines()[0].slot, 2);
    EXPECT_EQ(rec.lines()[0].message, L"value=42 (00AB)");
    EXPECT_EQ(rec.lines()[0].line, 12u);
    EXPECT_EQ(rec.lines()[1].slot, 1);
    EXPECT_EQ(rec.lines()[1].module, L"zrptpipc/test");
}

TEST(Diag, LongMessagesAreCutAt2049Characters) {
    trace_recorder rec;
    const std::wstring long_text(5000, L'x');
    trace(L"m", 1, L"%ls", long_text.c_str());
    ASSERT_EQ(rec.lines().size(), 1u);
    // An overlong message still yields one line, holding its first 2049 characters with no mark of
    // the cut.
    EXPECT_EQ(rec.lines()[0].message, std::wstring(2049, L'x'));
}

TEST(Diag, PrintFunctionsCannotDisturbTheReportedCode) {
    // Only slot 2, the one trace lines go to, has a function, and it overwrites the last error
    // each time it is called.
    static const print_table clobbering = {{nullptr, nullptr, [](const wchar_t*, std::uint32_t, const wchar_t*) {
                                                platform::set_last_error(999);
                                            }}};
    install_print_table(&clobbering);
    trace_switch_on();
    EXPECT_EQ(fail(L"m", 1, error_request_aborted), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    // error_trace is given no code of its own, so the code set by fail must survive another call
    // of the clobbering function.
    EXPECT_EQ(error_trace(L"m", 2), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    // Without this, later tests would keep printing through the clobbering table.
    install_print_table(nullptr);
}

TEST(Diag, BuiltInTablePrintsLevelWordsAndHonoursTheThreshold) {
    install_print_table(nullptr);
    trace_switch_on();
    // The threshold is shared state that outlives the test, so it is saved here and put back at
    // the end.
    const int saved = trace_threshold();
    char tid[16];
    // The built-in table prints the thread id as eight lower-case hex digits, so id 4660 appears
    // as 00001234.
    std::snprintf(tid, sizeof tid, "%08x", platform::current_thread_id());

    testing::internal::CaptureStdout();
    builtin_print_table()->entries[1](L"zrptpipc/x", 7, L"dbg");
    builtin_print_table()->entries[4](L"zrptpipc/x", 8, L"err \u00e9");
    builtin_print_table()->entries[0](L"zrptpipc/x", 9, L"none");
    std::string out = testing::internal::GetCapturedStdout();
    // Level words are padded to five characters, so ERR is followed by two blanks plus the
    // separator, and slot 0 shows five blanks in place of a word. The wide é comes out as two
    // UTF-8 bytes.
    EXPECT_EQ(out, std::string("zrptpipc/x:L7:") + tid + " DEBUG dbg\n" + "zrptpipc/x:L8:" + tid +
                       " ERR   err \xC3\xA9\n" + "zrptpipc/x:L9:" + tid + "       none\n");

    set_trace_threshold(5);  // WARN (slot 3) and below are held back, slot 0 always prints
    testing::internal::CaptureStdout();
    builtin_print_table()->entries[2](L"m", 1, L"info");
    builtin_print_table()->entries[3](L"m", 1, L"warn");
    // Slot 4 still prints at threshold 5, so the threshold is not simply the lowest slot number
    // that passes.
    builtin_print_table()->entries[4](L"m", 1, L"err");
    builtin_print_table()->entries[0](L"m", 1, L"none");
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("info"), std::string::npos);
    EXPECT_EQ(out.find("warn"), std::string::npos);
    EXPECT_NE(out.find("ERR   err"), std::string::npos);
    EXPECT_NE(out.find("none"), std::string::npos);
    set_trace_threshold(saved);
}
