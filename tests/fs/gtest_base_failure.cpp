// Reason codes, failure messages and the layer's exception.
#include "fs/base/VtfsFailure.h"
#include "fs/base/VtfsFileSystemException.h"
#include "fs/base/VtfsReasonCode.h"
#include "fs/base/VtfsUtility.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTranslator>

namespace {

// One row holds a reason code and the answers expected for it: both message lengths and the two
// yes/no classes. TextsAndClasses turns each row into one test, so a new code is covered by adding
// a row here.
struct ReasonCase {
    std::uint16_t code;
    const char16_t* full;
    // Null stands for a brief text equal to the full one. Among these rows 0xA001 alone has a
    // shorter text of its own.
    const char16_t* brief;
    bool connection_class;
    // Separate from connection_class: 0x9FFB and 0x9FFE disconnect without being connection
    // reasons, while the three connection reasons 0xB001, 0xB002 and 0xBFFC disconnect too.
    bool disconnect;
};

// The codes without a meaning include close neighbours of used ones, such as 0xA002 between 0xA001
// and 0xA003, and 0x9FFF just after 0x9FFE. A lookup that worked by range instead of by exact code
// would give them a text or a class and fail here. They must give an empty text, not the
// unknown-error text, which belongs to 0xFFFF.
const ReasonCase kReasonCases[] = {
    {0xA001,
     u"A file was not found.\nThe file might be removed or moved by another operation or another process. Please "
     u"confirm it and try something again as you need.",
     u"A file was not found.", false, false},
    {0xA003,
     u"Permission to access a file was denied.\nAccess rights for the file might be insufficient. Please check the "
     u"rights to access it.",
     nullptr, false, false},
    {0xA004, u"Unexpected checksums detected", nullptr, false, false},
    {0xA005, u"An error occurred during writing a file.", nullptr, false, false},
    {0xA008, u"An error occurred during reading a file.", nullptr, false, false},
    {0x9FFB,
     u"Session was timed out due to idling of user operation.\nIf you continue to operate something, please "
     u"connect to the server again.",
     nullptr, false, true},
    {0x9FFC, u"Operation terminated unexpectedly.", nullptr, false, false},
    {0x9FFD, u"Operation was terminated by user.", nullptr, false, false},
    {0x9FFE, u"Session was aborted.", nullptr, false, true},
    {0xB001, u"Server is busy.\nPlease connect again later.", nullptr, true, true},
    {0xB002,
     u"Connecting was failed.\nA server FQDN or IP address might be wrong or a network to the server might be "
     u"unreachable in temporary failure or due to other reasons (e.g. firewall, etc).\nPlease confirm they are "
     u"available and try again.",
     nullptr, true, true},
    {0xBFFA, u"The server's protocol version is incompatible.", nullptr, false, false},
    {0xBFFC,
     u"Connection is unavailable.\nThe connection to the server was disconnected due to temporary transport "
     u"failure, network errors or other reasons.\nIf you continue to operate something, please connect to the "
     u"server again.",
     nullptr, true, true},
    {0xBFFF, u"A protocol error occurred.", nullptr, false, false},
    {0xFFFE, u"A internal error occurred.", nullptr, false, false},
    {0xFFFF, u"An unknown error occurred.", nullptr, false, false},
    // Codes without a meaning.
    {0x0000, u"", nullptr, false, false},
    {0xA002, u"", nullptr, false, false},
    {0x9FFF, u"", nullptr, false, false},
    {0xB000, u"", nullptr, false, false},
};

class ReasonTable : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTable, TextsAndClasses)
{
    const ReasonCase& c = GetParam();
    // For 0xA001 this is the first sentence alone; for 0xA003, whose brief is null, it is the
    // whole two-line text, so asking for the brief form must not cut it at the line break.
    const std::u16string brief = c.brief ? c.brief : c.full;
    EXPECT_EQ(VtfsUtility::reasonMessage(c.code, false), c.full);
    EXPECT_EQ(VtfsUtility::reasonMessage(c.code, true), brief);
    EXPECT_EQ(fs::isConnectionClassReason(c.code), c.connection_class);
    EXPECT_EQ(fs::isDisconnectReason(c.code), c.disconnect);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ReasonTable, testing::ValuesIn(kReasonCases),
                         [](const testing::TestParamInfo<ReasonCase>& info) {
                             // Names the test by its code, so 0xA001 runs as "A001" and 0x0000 as
                             // "0". GoogleTest wants unique names within a suite, so a code may
                             // stand in the table once.
                             return QString::number(info.param.code, 16).toUpper().toStdString();
                         });

// One call of raiseSpecificFailure and the exception it must produce. The name becomes part of the
// test name, so it has to be unique and made of letters, digits or underscores.
struct SpecificCase {
    const char* name;
    const char16_t* context;
    std::uint16_t reason;
    const char16_t* detail;
    bool brief;
    const char16_t* message;
    // Follows from the reason alone: 0x9FFE and 0xB001 set it whatever the context, detail or
    // brief flag are.
    bool disconnected;
};

// The message is the context, then the reason text, then the detail, with a blank line before each
// of the last two when it is not empty. With "Ctx", 0xA001, "Hint" and brief set, that gives
// "Ctx\n\nA file was not found.\n\nHint". Reason 0 and a code without a text, such as 0x1234, add
// neither text nor blank line. An empty context still leaves the two line breaks in front of the
// reason.
const SpecificCase kSpecificCases[] = {
    {"EmptyContextProtocolError", u"", 0xBFFF, u"", false, u"\n\nA protocol error occurred.", false},
    {"EmptyContextIdleTimeout", u"", 0x9FFB, u"", false,
     u"\n\nSession was timed out due to idling of user operation.\nIf you continue to operate something, please "
     u"connect to the server again.",
     true},
    {"ReasonZeroAddsNothing", u"Listing failed.", 0, u"", false, u"Listing failed.", false},
    {"UnknownReasonKeepsDetail", u"Listing failed.", 0x1234, u"Go home.", false, u"Listing failed.\n\nGo home.",
     false},
    {"BriefFileNotFound", u"Ctx", 0xA001, u"Hint", true, u"Ctx\n\nA file was not found.\n\nHint", false},
    {"FullFileNotFound", u"Ctx", 0xA001, u"", false,
     u"Ctx\n\nA file was not found.\nThe file might be removed or moved by another operation or another process. "
     u"Please confirm it and try something again as you need.",
     false},
    {"BriefLeavesOtherReasonsWhole", u"Ctx", 0x9FFE, u"", true, u"Ctx\n\nSession was aborted.", true},
    {"ServerBusyDisconnects", u"Ctx", 0xB001, u"D", false, u"Ctx\n\nServer is busy.\nPlease connect again later.\n\nD",
     true},
};

class SpecificFailure : public testing::TestWithParam<SpecificCase> {};

TEST_P(SpecificFailure, MessageAndFlag)
{
    const SpecificCase& c = GetParam();
    try {
        // The second argument, 1, shows up in none of the expected messages.
        fs::raiseSpecificFailure(c.context, 1, c.reason, c.detail, c.brief);
        // Reached only when the call returns normally, which would let a failed operation pass as
        // a success.
        FAIL() << "nothing thrown";
    } catch (const fs::VtfsFileSystemException& e) {
        EXPECT_EQ(e.message().toStdU16String(), std::u16string(c.message));
        EXPECT_EQ(e.disconnected(), c.disconnected);
    }
}

INSTANTIATE_TEST_SUITE_P(Compose, SpecificFailure, testing::ValuesIn(kSpecificCases),
                         [](const testing::TestParamInfo<SpecificCase>& info) { return std::string(info.param.name); });

TEST(GenericFailure, AlwaysUsesTheFullReasonText)
{
    // genericFailure hands the exception back instead of throwing it, so the test can look at it
    // directly. It takes no brief flag, and 0xA001 shows that the long text is used, as that code
    // has a shorter one.
    const fs::VtfsFileSystemException e = fs::genericFailure(fs::kGenericConnectionContext, 2, 0xA001);
    EXPECT_EQ(e.message(), QStringLiteral("Connection error or starting operation was failed.\n\nA file was not "
                                          "found.\nThe file might be removed or moved by another operation or "
                                          "another process. Please confirm it and try something again as you need."));
    EXPECT_FALSE(e.disconnected());
}

TEST(GenericFailure, ConnectionReasonsDisconnectAndReasonZeroAddsNothing)
{
    EXPECT_TRUE(fs::genericFailure(u"C", 0, 0xBFFC).disconnected());
    EXPECT_TRUE(fs::genericFailure(u"C", 0, 0xB002).disconnected());
    // Reason 0 leaves the context bare, with no trailing blank line and no disconnect.
    const fs::VtfsFileSystemException none = fs::genericFailure(u"C", 0, 0);
    EXPECT_EQ(none.message(), QStringLiteral("C"));
    EXPECT_FALSE(none.disconnected());
    // The raising form throws even for reason 0: a missing reason does not mean that the operation
    // succeeded.
    EXPECT_THROW(fs::raiseGenericFailure(u"C", 0, 0), fs::VtfsFileSystemException);
}

TEST(FileSystemException, WhatIsUtf8AndCopiesKeepBothFields)
{
    // Japanese letters and "ü" take several bytes each in UTF-8, so a conversion through Latin-1
    // or one byte per unit would be noticed.
    const std::u16string message = u"ファイル '/tmp/ü' が見つかりません";
    const fs::VtfsFileSystemException original(message, true);
    const fs::VtfsFileSystemException copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
    // Kept in a named variable because constData() points into it and must stay valid during the
    // comparison.
    const QByteArray utf8 = QString::fromStdU16String(message).toUtf8();
    // Read from the copy, since throwing and catching by value copy an exception and what() has to
    // hold up afterwards.
    EXPECT_STREQ(copy.what(), utf8.constData());
    EXPECT_EQ(copy.message().toStdU16String(), message);
    EXPECT_TRUE(copy.disconnected());
    EXPECT_FALSE(fs::VtfsFileSystemException(u"Illegal state", false).disconnected());
}

TEST(FailureMessages, BuildersFillInTheirPlaceholders)
{
    EXPECT_EQ(VtfsUtility::copyFailedMessage(u"/home/u/Downloads"),
              u"Copying files on the server to a destination of '/home/u/Downloads' at local could not be performed.");
    // The second argument chooses the wording: true speaks of a Folder, false of the information
    // of a single file.
    EXPECT_EQ(VtfsUtility::listFailedMessage(u"/data", true),
              u"Listing files on a Folder of '/data' could not be performed.");
    EXPECT_EQ(VtfsUtility::listFailedMessage(u"/data/a.txt", false),
              u"Getting a file information of '/data/a.txt' could not be performed.");
    EXPECT_EQ(VtfsUtility::workdirFailedMessage(), u"Getting the working Folder could not be performed.");
    EXPECT_EQ(VtfsUtility::goHomeHint(), u"Please go back home from the command menu.");
}

TEST(FailureMessages, PlaceholdersInsidePathsAreNotReplacedAgain)
{
    // "%1" and "%2" are legal in a file name. A second round of placeholder replacement over the
    // finished text would alter the path shown to the user.
    EXPECT_EQ(VtfsUtility::listFailedMessage(u"/x/%1 and %2", true),
              u"Listing files on a Folder of '/x/%1 and %2' could not be performed.");
    EXPECT_EQ(VtfsUtility::copyFailedMessage(u"C:\\%1"),
              u"Copying files on the server to a destination of 'C:\\%1' at local could not be performed.");
}

TEST(ReasonTexts, TranslatedInTheUtilityContextWithTheGenericContext)
{
    // With VTDL_INSTALL_DIR unset this becomes "/i18n/vtdl_ja.qm", which normally does not exist,
    // so the test is skipped rather than failed.
    const QString qm = qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/i18n/vtdl_ja.qm");
    if (!QFile::exists(qm))
        GTEST_SKIP() << "no Japanese catalogue at " << qm.toStdString();
    int argc = 1;
    char name[] = "gtest_base_failure";
    char* argv[] = {name, nullptr};
    // Translators are installed on the application object, and a process may hold one at a time,
    // so it lives just for this test. It keeps referring to argc and argv, which therefore are
    // declared before it.
    const QCoreApplication app(argc, argv);
    QTranslator translator;
    ASSERT_TRUE(translator.load(qm));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    EXPECT_EQ(VtfsUtility::reasonMessage(0xB001, false),
              u"サーバーが混み合っています。\nしばらくしてから、もう一度接続してください。");
    EXPECT_EQ(VtfsUtility::workdirFailedMessage(), u"作業フォルダーを取得できませんでした。");
    // This context is a known source text, so it is translated together with the reason; the next
    // check passes a context that must stay as it is.
    const fs::VtfsFileSystemException e = fs::genericFailure(fs::kGenericConnectionContext, 0, 0xFFFF);
    EXPECT_EQ(e.message(), QStringLiteral("接続エラーが発生したか、操作を開始できませんでした。\n\n不明なエラーが発生しました。"));
    // Any other context is the caller's own text, already translated.
    EXPECT_EQ(fs::genericFailure(u"Ctx", 0, 0xFFFF).message(), QStringLiteral("Ctx\n\n不明なエラーが発生しました。"));
    // Tests that run later in the same process expect the English source texts again.
    QCoreApplication::removeTranslator(&translator);
}

}  // namespace
