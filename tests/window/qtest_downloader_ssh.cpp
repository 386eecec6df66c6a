// The whole program against a real OpenSSH server started by the test: the
// launch URL names the sshd, the proxy finds it in its servers.ini, the host
// key is asked (checkKnownHost=1) and the session arrives byte-identical.
#include "support_sshd.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "support_window_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using wintest::WindowHarness;

namespace {

// The proxy finds the sshd in its servers.ini, serving the harness's sessions.
bool serve_from(WindowHarness& h, const proxytest::Sshd& sshd)
{
    h.server_root = false;
    h.server_host_port = QStringLiteral("localhost:%1").arg(sshd.port());
    // The folders are made first because QFile creates a missing file but not the folders above
    // it.
    QDir().mkpath(h.data_home() + QStringLiteral("/config/zrp-terminal-proxy"));
    QFile ini(h.data_home() + QStringLiteral("/config/zrp-terminal-proxy/servers.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // The section name is the same string as server_host_port, for instance [localhost:40022], so
    // the two have to change together. The destructor of ini flushes and closes the file on
    // return, before the caller starts the window.
    ini.write(QStringLiteral("[%1]\nssh=yes\nuser=%2\nidentity=%3\nsessions=%4/sessions\n")
                  .arg(h.server_host_port, QString::fromStdString(sshd.user()),
                       QString::fromStdString(sshd.identity()), h.server.root())
                  .toUtf8());
    return true;
}

}  // namespace

class DownloaderSshTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy")),
                 "the staged proxy is built with the tests");
    }

    void downloadFromSshd()
    {
        // Declared before the harness and so destroyed after it: the server outlives the window
        // that talks to it.
        proxytest::Sshd sshd;
        QVERIFY2(sshd.running(), sshd.log().c_str());
        WindowHarness h(QStringLiteral("checkKnownHost=1"));
        h.server.sample_tree(3 * 1024 * 1024);
        QVERIFY(serve_from(h, sshd));
        h.folder_answer = h.destination();
        QString key_text;
        h.answer_box = [&](QMessageBox* box) {
            // Other boxes get the same Ok, but only this one leaves its text, so a key_text still
            // empty at the end means the question never came.
            if (box->windowTitle() == QStringLiteral("Continue connecting to an unknown server ?"))
                key_text = box->text();
            return QMessageBox::Ok;
        };
        QVERIFY(h.start());
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }, 60000),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.destination_matches());
        const QString print = QString::fromStdString(sshd.host_fingerprint());
        // An empty fingerprint would let the next check pass on the bare key type.
        QVERIFY(!print.isEmpty());
        QVERIFY2(key_text.contains(QStringLiteral("ssh-ed25519 ") + print), qPrintable(key_text));
        QVERIFY(h.boxes.contains(QStringLiteral("Confirmation|Download completed.")));
    }

    // Closed during the large file, launched again: over SSH too the file
    // continues from the record and everything ends byte-identical.
    void continuesAfterClose()
    {
        // 8 MiB against the 2 MiB waited for below leaves 6 MiB to come, so the close falls inside
        // this file.
        constexpr qint64 kBigSize = 8 * 1024 * 1024;
        proxytest::Sshd sshd;
        QVERIFY2(sshd.running(), sshd.log().c_str());
        WindowHarness h(QStringLiteral("speed=2M"));
        h.server.sample_tree(kBigSize);
        QVERIFY(serve_from(h, sshd));
        h.folder_answer = h.destination();
        h.answer_box = [](QMessageBox* b) {
            return b->text() == QStringLiteral("A download is in progress. Stop it and close the window?")
                       ? QMessageBox::Yes
                       : QMessageBox::Ok;
        };
        QVERIFY(h.start());
        const QString part = h.destination() + QStringLiteral("/.part.big file.bin");
        // A new QFileInfo at every poll, since one object caches the size it has read. A missing
        // file counts as 0, so the wait may begin before the part file exists.
        QVERIFY(h.wait_for([&] { return QFileInfo(part).size() >= 2 * 1024 * 1024; }, 60000));
        h.window->close();
        QVERIFY(h.wait_for([&] { return h.exited; }));
        h.close_window();
        // Measured after the exit. 0 would mean there is nothing to continue from, kBigSize that
        // nothing was left to fetch.
        const qint64 stopped_at = QFileInfo(part).size();
        QVERIFY(stopped_at > 0 && stopped_at < kBigSize);

        h.boxes.clear();
        QVERIFY(h.start());
        WindowHarness::EntryBytes big;
        h.follow_entry_bytes(QStringLiteral("big file.bin"), big);
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }, 60000),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.destination_matches());
        // A file begun anew would start near 0. With 2 MiB on disk the first count has to be at
        // least 1 MiB; the half leaves room for a continuation point somewhat behind the bytes on
        // disk.
        QVERIFY2(big.first >= stopped_at / 2, qPrintable(QStringLiteral("%1 of %2").arg(big.first).arg(stopped_at)));
    }
};

QTEST_MAIN(DownloaderSshTest)
#include "qtest_downloader_ssh.moc"
