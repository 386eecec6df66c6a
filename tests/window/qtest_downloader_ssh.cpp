// The whole program against a real OpenSSH server started by the test: the
// launch URL names the sshd, the proxy finds it in its servers.ini, the host
// key is asked (checkKnownHost=1) and the session arrives byte-identical.
#include "support_sshd.h"
#include "support_window_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using wintest::WindowHarness;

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
        proxytest::Sshd sshd;
        QVERIFY2(sshd.running(), sshd.log().c_str());
        WindowHarness h(QStringLiteral("checkKnownHost=1"));
        h.server.sample_tree(3 * 1024 * 1024);
        h.server_root = false;
        h.server_host_port = QStringLiteral("localhost:%1").arg(sshd.port());
        // The sshd serves the prepared sessions of the harness's tree.
        QDir().mkpath(h.data_home() + QStringLiteral("/config/zrp-terminal-proxy"));
        QFile ini(h.data_home() + QStringLiteral("/config/zrp-terminal-proxy/servers.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[%1]\nssh=yes\nuser=%2\nidentity=%3\nsessions=%4/sessions\n")
                      .arg(h.server_host_port, QString::fromStdString(sshd.user()),
                           QString::fromStdString(sshd.identity()), h.server.root())
                      .toUtf8());
        ini.close();
        h.folder_answer = h.destination();
        QString key_text;
        h.answer_box = [&](QMessageBox* box) {
            if (box->windowTitle() == QStringLiteral("Continue connecting to an unknown server ?"))
                key_text = box->text();
            return QMessageBox::Ok;
        };
        QVERIFY(h.start());
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }, 60000),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.destination_matches());
        const QString print = QString::fromStdString(sshd.host_fingerprint());
        QVERIFY(!print.isEmpty());
        QVERIFY2(key_text.contains(QStringLiteral("ssh-ed25519 ") + print), qPrintable(key_text));
        QVERIFY(h.boxes.contains(QStringLiteral("Confirmation|Download completed.")));
    }
};

QTEST_MAIN(DownloaderSshTest)
#include "qtest_downloader_ssh.moc"
