// The session identifier never reaches the log: the facade registers it and
// the parser's debug lines (which quote whole listing lines) are masked.
#include "fs/VtfsLogMask.h"
#include "fs/VtfsZrpFileSystem.h"
#include "fs/VtfsZrpRemoteFile.h"
#include "support_real_proxy.h"

#include <QFile>
#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Catches the log lines written while a piece of code runs and checks that registered texts are
// masked in them. logOf() installs collect() as the message handler, runs the body, puts the old
// handler back and returns what was gathered. The list is shared by the runs and cleared at the
// start of each one; the mutex covers the appending, as Qt may call a handler from several
// threads.
std::mutex lock;
QStringList lines;

void collect(QtMsgType, const QMessageLogContext&, const QString& line)
{
    std::lock_guard<std::mutex> guard(lock);
    lines << line;
}

QStringList logOf(const std::function<void()>& body)
{
    lines.clear();
    // With debug output off, the parser's lines would not reach the handler and the checks would
    // have nothing to look at.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    body();
    qInstallMessageHandler(previous);
    return lines;
}

}  // namespace

TEST(LogMask, FacadeKeepsItsSessionIdentifierOutOfParserLines)
{
    fstest::ProxySettings settings;
    settings.session = QStringLiteral("Ab12Cd34-session");
    fs::VtfsZrpSessionConfiguration configuration;
    QString password;
    QFile key_file;
    configuration.just_connect(settings, QStringLiteral("files.example.com"), QString(), password, key_file);
    const std::u16string head = u" Directory of D:\\sessions\\ab12cd34-SESSION\\photos";
    const std::u16string entry = u"2024/01/31  12:34    <DIR>          Ab12Cd34-session";

    auto parseBoth = [&] {
        fs::VtfsZrpRemoteFile::is_head(head, true);
        fs::VtfsZrpRemoteFile file;
        std::int32_t state = 0;
        file.parse(entry, true, false, false, QString(), state);
        // Masking is for the log only: the entry keeps its real name.
        EXPECT_EQ(file.name(), settings.session);
    };
    {
        fs::VtfsZrpFileSystem facade(nullptr, &configuration);
        const QStringList logged = logOf(parseBoth);
        // With no lines at all the loop below would pass without checking a thing.
        ASSERT_FALSE(logged.isEmpty());
        for (const QString& line : logged)
            EXPECT_FALSE(line.contains(settings.session, Qt::CaseInsensitive)) << line.toStdString();
        // Sixteen characters became eight asterisks, and the directory line spells them in another
        // case, so neither length nor spelling matters.
        EXPECT_TRUE(logged.join('\n').contains(QStringLiteral("D:\\sessions\\********\\photos")));
    }
    // Once the facade is gone the text is an ordinary word again.
    EXPECT_TRUE(logOf(parseBoth).join('\n').contains(settings.session));
}

TEST(LogMask, ShortTextsAreNotSecrets)
{
    // Two letters are too short to be masked; otherwise "tab" would lose its ending.
    fs::VtfsLogMask::add_secret(u"ab");
    EXPECT_EQ(fs::VtfsLogMask::mask(QStringLiteral("tab")), QStringLiteral("tab"));
    fs::VtfsLogMask::remove_secret(u"ab");
    fs::VtfsLogMask::add_secret(u"secret-1");
    // Added twice on purpose: each registration needs its own removal before the text shows again.
    fs::VtfsLogMask::add_secret(u"secret-1");
    fs::VtfsLogMask::remove_secret(u"secret-1");
    // Still registered once more.
    EXPECT_EQ(fs::VtfsLogMask::mask(QStringLiteral("x SECRET-1 y")), QStringLiteral("x ******** y"));
    fs::VtfsLogMask::remove_secret(u"secret-1");
    EXPECT_EQ(fs::VtfsLogMask::mask_utf8("x secret-1 y"), "x secret-1 y");
}

TEST(LogMask, BannerOfTheStagedProxy)
{
    if (fstest::stagedProxyPath().empty())
        GTEST_SKIP() << "zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR";
    const QString banner = QString::fromStdU16String(fs::VtfsZrpFileSystem::get_banner(fstest::stagedProxyPath()));
    EXPECT_TRUE(banner.startsWith(QStringLiteral("zrp-terminal-proxy "))) << banner.toStdString();
    // A program that does not exist gives an empty banner.
    EXPECT_TRUE(fs::VtfsZrpFileSystem::get_banner(u"/nonexistent/zrp-terminal-proxy").empty());
}
