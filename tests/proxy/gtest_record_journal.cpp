// The record's appended lines: read back over the whole record, later lines
// winning, and a line torn by a crash ending what is read.
#include "proxy/RecordFile.h"

#include "support_proxy_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using proxy::RecordFile;

namespace {

// Checks a record file that is written whole once and then grows by appended lines, inside a
// temporary folder that lives as long as its RecordDir. Both tests change entries through one
// RecordFile, let it go, and then judge the bytes on disk and what another RecordFile loads from
// them. The second test also loads damaged copies of the text, to show how far the reading gets.
struct RecordDir {
    // Members are initialised in the order they are declared, so path has to stay before fd:
    // open() needs the folder to be there.
    RecordDir() : path(proxytest::make_temp_dir("journal")), fd(open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
    ~RecordDir() {
        close(fd);
        proxytest::remove_tree(path);
    }
    std::string path;
    int fd;
};

}  // namespace

TEST(RecordJournal, AppendedChangesReadBackOverTheWholeRecord) {
    RecordDir dir;
    {
        RecordFile r(dir.fd, dir.path, "t.rec");
        r.set("a.txt", {true, 10, 1, 10});
        r.set("big.bin", {false, 1000, 2, 100});
        ASSERT_TRUE(r.save());
        const std::string whole = proxytest::read_file(dir.path + "/t.rec");
        // Two changes to big.bin before one append count as one changed entry: the three set calls
        // here give two lines, and the offset read back is 900.
        r.set("big.bin", {false, 1000, 2, 600});
        r.set("big.bin", {false, 1000, 2, 900});
        // The line feed in the name must not reach the file raw, or the count of breaks below
        // would be 3.
        r.set("odd\n name", {true, 5, 3, 5});
        ASSERT_TRUE(r.append());
        EXPECT_TRUE(r.append());  // nothing changed: nothing written
        const std::string now = proxytest::read_file(dir.path + "/t.rec");
        // Only the two changed entries went to the disk, the whole record stayed.
        EXPECT_EQ(now.compare(0, whole.size(), whole), 0);
        EXPECT_EQ(std::count(now.begin() + static_cast<long>(whole.size()), now.end(), '\n'), 2);
    }
    RecordFile back(dir.fd, dir.path, "t.rec");
    ASSERT_TRUE(back.load());
    ASSERT_TRUE(back.find("big.bin"));
    EXPECT_EQ(back.find("big.bin")->offset, 900u);
    ASSERT_TRUE(back.find("odd\n name"));
    EXPECT_TRUE(back.find("odd\n name")->complete);
    ASSERT_TRUE(back.find("a.txt"));
}

TEST(RecordJournal, AMissingRecordIsWrittenWholeAndATornLineEndsTheReading) {
    RecordDir dir;
    {
        RecordFile r(dir.fd, dir.path, "t.rec");
        r.set("one", {false, 100, 1, 10});
        ASSERT_TRUE(r.append());  // no record yet: written whole
        r.set("one", {false, 100, 1, 50});
        ASSERT_TRUE(r.append());
        r.set("one", {false, 100, 1, 90});
        ASSERT_TRUE(r.append());
        r.set("two", {true, 7, 1, 7});
        ASSERT_TRUE(r.append());
    }
    const std::string text = proxytest::read_file(dir.path + "/t.rec");
    ASSERT_EQ(text.rfind("zrp-record 1\n", 0), 0u);
    struct Case {
        const char* what;
        std::string text;
        std::uint64_t offset_of_one;
        bool has_two;
    };
    // The text ends in a line break, so the search starts one character before it. With "ab\ncd\n"
    // (size 6) it starts at 4, finds the break at 2 and gives 3, the start of "cd".
    const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
    std::string flipped = text;
    flipped[last_line + 4] = flipped[last_line + 4] == '0' ? '1' : '0';  // a checksum digit
    // The last row cuts just before the break that ends the offset 90 line. That line is then torn
    // too, and the value before it, 50, is the one that counts.
    const Case cases[] = {
        {"whole", text, 90, true},
        {"last line cut off", text.substr(0, text.size() - 3), 90, false},
        {"last line garbled", flipped, 90, false},
        {"last two lines gone", text.substr(0, last_line - 1), 50, false},
    };
    for (const auto& c : cases) {
        proxytest::write_file(dir.path + "/c.rec", c.text);
        RecordFile r(dir.fd, dir.path, "c.rec");
        // Loading succeeds for the damaged copies too: a bad end costs the lines from there on,
        // not the record.
        ASSERT_TRUE(r.load()) << c.what;
        ASSERT_TRUE(r.find("one")) << c.what;
        EXPECT_EQ(r.find("one")->offset, c.offset_of_one) << c.what;
        EXPECT_EQ(r.find("two") != nullptr, c.has_two) << c.what;
    }
}
