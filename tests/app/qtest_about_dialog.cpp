// The about box: the banner parsers, the rows it shows with the staged proxy
// and with proxies that report less, and the text its copy button puts on
// the clipboard.
#include "app/VtdlAboutDialog.h"
#include "app/VtdlUtility.h"
#include "support_dialog_kit.h"
#include "support_message_capture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/crypto.h>

using vtdl::VtdlAboutDialog;
using vtdl::VtdlUtility;

namespace {

// An installation folder whose proxy prints `output` for --version.
class FakeInstallation {
public:
    // Writes the proxy as a shell script into the temporary folder. The output is put between
    // single quotes, so it must not contain one itself; percent signs come out unchanged because
    // it is an argument of printf and not its format.
    explicit FakeInstallation(const QByteArray& output)
    {
        QFile script(dir.path() + QStringLiteral("/zrp-terminal-proxy"));
        if (!script.open(QIODevice::WriteOnly))
            qFatal("cannot write the fake proxy");
        script.write("#!/bin/sh\nprintf '%s' '" + output + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // Removes the folder when it goes out of scope, so the object has to outlive whatever runs the
    // proxy.
    QTemporaryDir dir;
};

// Returns what follows the bar in the row of that name. The fallback text differs from an empty
// value, so a missing row shows up as such in a failed comparison.
QString library_value(const QStringList& rows, const QString& name)
{
    for (const QString& row : rows) {
        // The bar belongs to the prefix: without it "ZRP client" would also match "ZRP client
        // proxy|1.0.0".
        if (row.startsWith(name + QLatin1Char('|')))
            return row.mid(name.size() + 1);
    }
    return QStringLiteral("<no row>");
}

// Group titles as the dialog shows them; the tests use them to pick a group's rows, so they must
// match to the letter.
const QString kLibraries = QStringLiteral("Linked libraries and softwares");
const QString kSystem = QStringLiteral("System information");

}  // namespace

class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The parser tests read the outcome from the log, so debug output has to be on before they
    // run, whatever the logging rules say.
    void initTestCase() { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true); }

    // Each row gives a banner, the three versions expected from it and the end of the log line
    // that reports the outcome. A version that is not found is an empty string.
    void parseBanner_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("zrp");
        QTest::addColumn<QString>("romt");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("example") << "zrp-terminal-proxy 2.1.0 / ZRP 5.0.1 RoMT 3.2 (x64)"
                                 << "2.1.0" << "5.0.1" << "3.2" << "done.";
        QTest::newRow("our proxy") << "zrp-terminal-proxy 1.0.0 / ZRP 5.0.1 RoMT 3.2 (x86_64)"
                                   << "1.0.0" << "5.0.1" << "3.2" << "done.";
        QTest::newRow("no slash") << "zrp-terminal-proxy 2.1.0 ZRP 5.0.1" << "" << "" << ""
                                  << "skipped [invalid_format1].";
        QTest::newRow("no space before slash") << "proxy/ ZRP 5.0.1" << "" << "" << ""
                                               << "skipped [invalid_format2].";
        // The keyword is matched by case, so "zrp" does not count; the proxy version in front of
        // the slash is kept although the outcome is skipped.
        QTest::newRow("no ZRP") << "zrp-terminal-proxy 2.1.0 / zrp 5.0.1" << "2.1.0" << "" << ""
                                << "skipped [invalid_format3, zrp_keyword_not_found].";
        QTest::newRow("brackets removed, romt last") << "p 3 / (ZRP 5.0.1) romt" << "3" << "5.0.1" << ""
                                                     << "done.";
        // The word after ZRP is itself a keyword, so ZRP stays without a version, 7 goes to RoMT
        // and the trailing x is ignored.
        QTest::newRow("mark moves to the last keyword") << "p 3 / ZRP RoMT 7 x" << "3" << "" << "7" << "done.";
    }

    void parseBanner()
    {
        QFETCH(QString, banner);
        QFETCH(QString, proxy);
        QFETCH(QString, zrp);
        QFETCH(QString, romt);
        QFETCH(QString, outcome);
        MessageCapture log;
        const VtdlAboutDialog::BannerVersions v = VtdlAboutDialog::parse_banner(banner);
        QCOMPARE(v.proxy, proxy);
        QCOMPARE(v.zrp_client, zrp);
        QCOMPARE(v.romt, romt);
        QVERIFY(log.messages().contains(QStringLiteral("vtdl::dl::about_dlg::parse_banner ") + banner + " ..."));
        QVERIFY2(log.messages().contains(QStringLiteral("vtdl::dl::about_dlg::parse_banner ") + outcome),
                 qPrintable(log.messages().join('\n')));
    }

    void parseOpensslBanner_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("1.1.1l") << "OpenSSL 1.1.1l  24 Aug 2021" << "1.1.1l" << "done.";
        QTest::newRow("3.x") << "OpenSSL 3.0.19 27 Jan 2026" << "3.0.19" << "done.";
        QTest::newRow("upper case, spaces") << "OPENSSL   3.1" << "3.1" << "done.";
        // The right name without a version is a different outcome from a wrong name or an empty
        // text, which both end in invalid_format1.
        QTest::newRow("name only") << "OpenSSL  " << "" << "skipped [invalid_format2].";
        QTest::newRow("other library") << "LibreSSL 3.8.2" << "" << "skipped [invalid_format1].";
        QTest::newRow("empty") << "" << "" << "skipped [invalid_format1].";
    }

    void parseOpensslBanner()
    {
        QFETCH(QString, banner);
        QFETCH(QString, version);
        QFETCH(QString, outcome);
        MessageCapture log;
        QCOMPARE(VtdlAboutDialog::parse_openssl_banner(banner), version);
        QVERIFY(log.messages().contains(QStringLiteral("vtdl::dl::about_dlg::parse_openssl_banner ") +
                                        outcome));
    }

    // The staged proxy reports its own version and the OpenSSL it runs with;
    // nothing uses libwebsockets.
    void rowsWithTheStagedProxy()
    {
        VtdlAboutDialog dialog(nullptr);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Vormel Tessaly downloader"));
        QCOMPARE(group_titles(&dialog), (QStringList{"Help information", kSystem, kLibraries}));
        // The proxy's version is expected to equal that of the OpenSSL this test runs with: from
        // "OpenSSL 3.0.19 27 Jan 2026" the second word, 3.0.19, is taken.
        const QString openssl = QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)).section(' ', 1, 1);
        QCOMPARE(group_rows(&dialog, kLibraries), (QStringList{"ZRP client|5.0.1", "RoMT|3.2", "libwebsockets|-",
                                                               "openssl|" + openssl, "ZRP client proxy|1.0.0"}));
        const QStringList system = group_rows(&dialog, kSystem);
        // Just the labels are compared, since the values depend on the machine; the OS version
        // alone is checked against what Qt reports.
        QStringList labels;
        for (const QString& row : system)
            labels << row.section('|', 0, 0);
        QCOMPARE(labels, (QStringList{"Operating system", "OS version", "Platform", "Settings directory",
                                      "Log directory"}));
        QCOMPARE(library_value(system, "OS version"), QSysInfo::kernelType() + ", " + QSysInfo::kernelVersion());
    }

    // Every row the dialog shows is in the copied text as "label: value", in
    // the same order, plus the application command, which is not shown.
    void clipboardTextHoldsTheRowsAndTheCommand()
    {
        VtdlAboutDialog dialog(nullptr);
        dialog.show();
        const QStringList lines = dialog.clipboard_text().split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("[About Vormel Tessaly downloader]"));
        // The day of the build date is padded with a space, not a zero, so "Jan  5 2026" matches
        // as well as "Jan 15 2026".
        QVERIFY(QRegularExpression("^Version 0\\.9\\.2\\.6 \\(build [A-Z][a-z]{2} [ 123]\\d \\d{4}\\)$")
                    .match(lines.value(1))
                    .hasMatch());
        QCOMPARE(lines.value(2), QString());
        // The dashes fill the heading up to 63 characters: 20 for the title part and 43 dashes
        // here, 22 and 41, then 34 and 29 below.
        QCOMPARE(lines.value(3), "-- Help information " + QString(43, '-'));
        QCOMPARE(lines.value(4), QStringLiteral("https://vormel-tessaly.example.org/document/?app=vtdl&version=0.9.2.6"));
        QCOMPARE(lines.value(5), QStringLiteral(
                                     "https://vormel-tessaly.example.org/topics/tessaly/tessaly-downloader-0-9/"
                                     "?app=vtdl&version=0.9.2.6"));
        QCOMPARE(lines.value(6), "-- System information " + QString(41, '-'));
        // The values differ between machines, so the expected lines are built from the rows on
        // screen. The second section call keeps everything behind the first bar, so a value with a
        // bar in it stays whole.
        QStringList expected;
        for (const QString& row : group_rows(&dialog, kSystem))
            expected << row.section('|', 0, 0) + ": " + row.section('|', 1);
        expected << "Application command: " + qEnvironmentVariable("VTDL_INSTALL_DIR") + "/VormelTessalyDownloader";
        expected << "-- Linked libraries and softwares " + QString(29, '-');
        for (const QString& row : group_rows(&dialog, kLibraries))
            expected << row.section('|', 0, 0) + ": " + row.section('|', 1);
        // The text ends in a line break, which split() turns into a last empty element.
        expected << QString();
        QCOMPARE(lines.mid(7), expected);
    }

    void missingVersionsShowADash_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("banner line only")
            << QByteArray("zrp-terminal-proxy 2.1.0 / ZRP 5.0.1 RoMT 3.2 (x64)\n")
            << QStringList{"ZRP client|5.0.1", "RoMT|3.2", "libwebsockets|-", "openssl|-", "ZRP client proxy|2.1.0"};
        // The library lines are read on their own, so they yield versions although the banner in
        // front of them is rejected as a whole.
        QTest::newRow("banner without slash, libraries named")
            << QByteArray("zrp-terminal-proxy 2.1.0\nOpenSSL 1.1.1l  24 Aug 2021\nlibwebsockets 4.3.2\n")
            << QStringList{"ZRP client|-", "RoMT|-", "libwebsockets|4.3.2", "openssl|1.1.1l", "ZRP client proxy|-"};
        QTest::newRow("no output") << QByteArray()
                                   << QStringList{"ZRP client|-", "RoMT|-", "libwebsockets|-", "openssl|-",
                                                  "ZRP client proxy|-"};
    }

    void missingVersionsShowADash()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, rows);
        FakeInstallation installation(output);
        // Set before the dialog is built, because the rows are read right after construction,
        // without show().
        ScopedInstallDir scoped(installation.dir.path());
        VtdlAboutDialog dialog(nullptr);
        QCOMPARE(group_rows(&dialog, kLibraries), rows);
    }

    void noProxyAtAll()
    {
        QTemporaryDir empty;
        ScopedInstallDir scoped(empty.path() + "/missing");
        VtdlAboutDialog dialog(nullptr);
        QCOMPARE(group_rows(&dialog, kLibraries), (QStringList{"ZRP client|-", "RoMT|-", "libwebsockets|-",
                                                               "openssl|-", "ZRP client proxy|-"}));
        QVERIFY(dialog.clipboard_text().contains("\nopenssl: -\n"));
    }

    void copyButtonFillsTheClipboardAndConfirms()
    {
        VtdlAboutDialog dialog(nullptr);
        dialog.show();
        // Emptied first, so text left from earlier cannot pass for the copy.
        QApplication::clipboard()->clear();
        // Must be in place before the click: the confirmation opens during it, and the comparison
        // after the click already reads what the closer has seen.
        ModalBoxCloser closer;
        QPushButton* copy = nullptr;
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "Copy to Clip Board")
                copy = button;
            if (button->text() == "OK")
                ok = button;
        }
        QVERIFY(copy && ok);
        QVERIFY(ok->isDefault());
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(closer.seen, QStringList{"Confirmation|The information was copied into the clipboard."});
        QCOMPARE(QApplication::clipboard()->text(), dialog.clipboard_text());
        // Copying leaves the dialog open; OK is what closes it.
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(AboutDialogTest)
#include "qtest_about_dialog.moc"
