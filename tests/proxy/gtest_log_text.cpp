// The proxy's log lines: every value from outside stays on its one line,
// escaped, whatever bytes it holds.
#include "proxy/LogText.h"
#include "proxy/ProxyLog.h"

#include "support_proxy_peer.h"

#include <gtest/gtest.h>

using proxy::LogText;
using namespace proxytest;

// Checks that text from outside can't break the log's line structure, first on the escaping
// function alone and then through a log written to disk. The first test walks a table of inputs
// and wanted outputs, where valid UTF-8 and backslashes pass through as they are. The second sends
// two hostile messages to a real file, reads the whole file back and judges it by its bytes.
TEST(LogText, ControlCharactersSeparatorsAndStrayBytesAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain host.example:22", "plain host.example:22"},
        {"S:\\session\\a b", "S:\\session\\a b"},                        // backslashes stay as they are
        {"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc2\xa0", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc2\xa0"},
        {"evil\nINFO  forged line", "evil\\nINFO  forged line"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"esc\x1b[31mred\x7f", "esc\\x1B[31mred\\x7F"},
        {"c1 \xc2\x85 next", "c1 \\u0085 next"},
        {"sep \xe2\x80\xa8 par \xe2\x80\xa9", "sep \\u2028 par \\u2029"},
        {"latin1 \xe9t\xe9", "latin1 \\xE9t\\xE9"},
        {"cut \xe6\x97", "cut \\xE6\\x97"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(LogText::escaped(in), out);
        // The predicate has to agree with the escaping itself: true exactly for the rows whose
        // output differs, so false for the first three.
        EXPECT_EQ(LogText::needs_escaping(in), in != out);
    }
}

TEST(ProxyLog, AValueWithLineBreaksStaysOnOneLine) {
    const std::string dir = make_temp_dir("log");
    const std::string path = dir + "/zrp.log";
    {
        // The log lives in its own block, so it is destroyed before the file is read.
        proxy::ProxyLog log;
        log.open(path, proxy::ProxyLog::kDebug);
        log.info("connect to host\n2026-01-01 00:00:00.000 INFO  forged:22");
        log.debug(std::string("listing of a\rb\x1b[2J"));
    }
    const std::string text = read_file(path);
    remove_tree(dir);
    ASSERT_FALSE(text.empty());
    // Two messages, two breaks: the one inside the first message would make a third if it got
    // through.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.find("INFO  connect to host\\n2026-01-01 00:00:00.000 INFO  forged:22\n"), std::string::npos);
    EXPECT_NE(text.find("DEBUG listing of a\\rb\\x1B[2J\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}
