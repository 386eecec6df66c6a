// The log writer and the application log: exact lines, whole lines across
// threads, one holder of the file, the folder created with its parents.
#include "app/VtdlApplicationLog.h"
#include "app/VtdlLogWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace vtdl;

namespace {

QByteArray read_all(const QString& path)
{
    QFile file(path);
    // Gives a marker text rather than an empty array when the file cannot be opened, so an absent
    // file is not mistaken for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

std::string path_of(const QTemporaryDir& dir, const char* name)
{
    return QFile::encodeName(dir.filePath(QString::fromLatin1(name))).toStdString();
}

TEST(LogWriter, AppendsExactLinesToExistingFile)
{
    QTemporaryDir dir;
    const std::string path = path_of(dir, "a.log");
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier run\n");
    }
    const std::string long_message(5000, 'x');
    {
        auto writer = VtdlLogWriter::create(&path);
        ASSERT_TRUE(writer);
        VtdlLogWriter::write_line(writer.get(), "vtfs::zrptpc::term::setup ...");
        VtdlLogWriter::write_line(writer.get(), "");
        // The message is written as data, not as a format string, so %d and %s must arrive
        // unchanged.
        VtdlLogWriter::write_line(writer.get(), "\xe6\x97\xa5\xe6\x9c\xac %d %s");
        VtdlLogWriter::write_line(writer.get(), long_message);
        VtdlLogWriter::write_line(writer.get(), "after");
        VtdlLogWriter::write_line(nullptr, "dropped");
    }
    const QByteArray expected = "earlier run\nvtfs::zrptpc::term::setup ...\n\n\xe6\x97\xa5\xe6\x9c\xac %d %s\n"
                                + QByteArray::fromStdString(long_message) + "\nafter\n";
    EXPECT_EQ(read_all(QString::fromStdString(path)), expected);
}

TEST(LogWriter, MessagesWithLineBreaksOrControlCharactersStayOneEscapedLine)
{
    QTemporaryDir dir;
    const std::string path = path_of(dir, "e.log");
    const std::pair<std::string, QByteArray> cases[] = {
        {"vtfs::fs::zrp_fs::copy_from failed: a\nvtdl::main forged line", "vtfs::fs::zrp_fs::copy_from failed: a\\nvtdl::main forged line"},
        {"windows\r\nline", "windows\\r\\nline"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"esc\x1b[2Jbell\x07" "del\x7f", "esc\\x1B[2Jbell\\x07del\\x7F"},
        {"c1 \xc2\x85 nel", "c1 \\u0085 nel"},
        {"separators \xe2\x80\xa8 \xe2\x80\xa9", "separators \\u2028 \\u2029"},
        {"not utf-8 \xe9 \xe6\x97", "not utf-8 \\xE9 \\xE6\\x97"},
        // Kept as they are: backslashes, non-ASCII text, a no-break space.
        {"S:\\session\\\xe6\x97\xa5\xe6\x9c\xac \xc2\xa0", "S:\\session\\\xe6\x97\xa5\xe6\x9c\xac \xc2\xa0"},
    };
    {
        auto writer = VtdlLogWriter::create(&path);
        ASSERT_TRUE(writer);
        for (const auto& c : cases)
            VtdlLogWriter::write_line(writer.get(), c.first);
    }
    const QList<QByteArray> lines = read_all(QString::fromStdString(path)).split('\n');
    // Each line ends in a newline, so splitting the 9 lines gives 10 pieces, the last one empty. A
    // break left unescaped would raise the count.
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[int(i)], cases[i].second) << i;
}

TEST(LogWriter, SecondHolderOfTheFileIsRefused)
{
    QTemporaryDir dir;
    const std::string path = path_of(dir, "b.log");
    auto first = VtdlLogWriter::create(&path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(VtdlLogWriter::create(&path));
    // Destroying the first writer is what frees the file, so the next create() on the same path
    // succeeds.
    first.reset();
    EXPECT_TRUE(VtdlLogWriter::create(&path));
    const std::string missing = path_of(dir, "no/such/folder.log");
    // The writer does not create parent folders; VtdlApplicationLog::open() does that, as its own
    // test below shows.
    EXPECT_FALSE(VtdlLogWriter::create(&missing));
}

TEST(LogWriter, LinesFromThreadsStayWhole)
{
    QTemporaryDir dir;
    const std::string path = path_of(dir, "c.log");
    auto writer = VtdlLogWriter::create(&path);
    ASSERT_TRUE(writer);
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run; writer may be a
        // reference because the threads are joined before it is destroyed.
        threads.emplace_back([&writer, t] {
            // Long enough that an unserialised write could be split.
            const std::string line = "thread " + std::to_string(t) + " " + std::string(3000, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                VtdlLogWriter::write_line(writer.get(), line);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Read while the writer is still open, so lines must have reached the file when write_line()
    // returns. 8 times 400 lines give 3200 newlines and thus 3201 pieces.
    const QList<QByteArray> lines = read_all(QString::fromStdString(path)).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    std::vector<int> counts(kThreads, 0);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The digit follows the 7 bytes of the word thread and its space; one digit is enough for
        // 8 threads. The whole-line check then comes before t is used as an index.
        const int t = line.mid(7, 1).toInt();
        ASSERT_EQ(line, QByteArray("thread ") + QByteArray::number(t) + " " + QByteArray(3000, char('a' + t)));
        ++counts[t];
    }
    for (int count : counts)
        EXPECT_EQ(count, kLines);
}

// The process-wide log: one case, as it installs the message handler.
TEST(ApplicationLog, CreatesFolderAndWritesMessageTextsOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("x/y/z");
    ASSERT_TRUE(VtdlApplicationLog::open(folder));
    const QString path = QDir(folder).filePath("VormelTessalyDownloader.log");
    EXPECT_TRUE(QFileInfo(folder).isDir());

    qInfo("vtdl::main info line");
    // Streaming a QString adds quotes and a space before the next value, and the log must keep
    // that text as Qt formats it, with no level or time in front.
    qWarning() << QStringLiteral("quoted") << 42;
    qCritical("critical");
    qDebug("vtfs::zrptpc::term::setup ...");
    qWarning("two\nlines");
    // A translated text's word joiners stay out of the file.
    qInfo().noquote() << QString::fromUtf8("サ\u2060ー\u2060バ\u2060ー");
    EXPECT_EQ(read_all(path), "vtdl::main info line\n\"quoted\" 42\ncritical\nvtfs::zrptpc::term::setup ...\n"
                              "two\\nlines\nサーバー\n");

    // A second process holding the file: here another open of it.
    EXPECT_FALSE(VtdlApplicationLog::open(folder));
    qInfo("still the first file");
    EXPECT_TRUE(read_all(path).endsWith("still the first file\n"));

    // A plain file where the folder should be.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(VtdlApplicationLog::open(dir.filePath("blocker/log")));
    EXPECT_FALSE(VtdlApplicationLog::open(QString()));

    // Puts Qt's own handler back before the temporary folder is removed, so later tests do not
    // write into this log.
    qInstallMessageHandler(nullptr);
}

}  // namespace
