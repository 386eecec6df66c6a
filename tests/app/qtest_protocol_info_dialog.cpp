// The protocol information box before any connection and with the texts of
// real connections to the staged proxy (plain tcp, encrypted tcp, wss), the
// cipher rule, and the copied text.
#include "app/VtdlProtocolInfoDialog.h"
#include "app/VtdlUtility.h"
#include "fs/VtfsZrpFileSystem.h"
#include "support_dialog_kit.h"
#include "support_real_proxy.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using vtdl::VtdlProtocolInfo;
using vtdl::VtdlProtocolInfoDialog;
using vtdl::VtdlUtility;

namespace {

// Lets a test row choose the transport: plain turns encryption off, websocket selects wss, and
// with both false the connection is encrypted tcp. Unencrypted websocket is ruled out by the fixed
// false of is_ws.
class TransportSettings : public fstest::ProxySettings {
public:
    bool plain = false;
    bool websocket = false;
    bool is_plain() const override { return plain; }
    bool is_websocket() const override { return websocket; }
    bool is_ws() const override { return false; }
};

// Connects the facade to the staged proxy and gathers the texts the main
// window hands to the dialog; the window's own texts come from the caller.
VtdlProtocolInfo connected_info(bool plain, bool websocket, const QString& security, const QString& transport)
{
    // Objects handed to the facade by pointer are declared before it. Locals are destroyed in
    // reverse order, so the facade goes first and the server folder last; keep that order when
    // adding one.
    fstest::ServerRoot server;
    TransportSettings settings;
    settings.log_dir = server.logs();
    settings.plain = plain;
    settings.websocket = websocket;
    // Put into this process's environment before the connect, so that a proxy started from here
    // inherits it. Each call makes its own server folder and overwrites the value of the previous
    // row.
    qputenv("ZRP_SERVER_ROOT", server.root().toLocal8Bit());
    fs::VtfsZrpSessionConfiguration configuration;
    fstest::NullSessionHandler session_handler;
    fstest::RecordingConnectionHandler connection;
    QString password;
    QFile key_file;
    configuration.just_connect(settings, QStringLiteral("files.example.com"), QString(), password, key_file);
    auto facade = fs::VtfsZrpFileSystem::create(fstest::stagedProxyPath(), u"VormelTessalyDownloader",
                                                u"Tessaly_Downloader", &configuration, &session_handler);
    facade->connect(&connection);
    // QVERIFY returns without a value and so cannot stand in a function that returns one; a failed
    // connect ends the whole test program instead of a single row.
    if (!connection.connected)
        qFatal("the staged proxy did not connect");
    VtdlProtocolInfo info;
    info.security_description = security;
    info.transport_name = transport;
    info.server_host = QStringLiteral("files.example.com");
    // Key, fingerprint and cipher are read while the connection is open and turned into QStrings
    // of their own, so the result stays usable after the close and after the server folder is
    // gone.
    info.server_key_algorithm = QString::fromStdU16String(facade->get_server_key_algorithm());
    info.server_key_fingerprint = QString::fromStdU16String(facade->get_server_key_fingerprint());
    info.cipher_description = VtdlUtility::cipher_description(QString::fromStdU16String(facade->get_cipher_name()));
    info.authentication_description = QStringLiteral("Hashed access authentication");
    facade->close();
    return info;
}

// The bar is part of the match, so a label has to fit in full: "Server:" finds
// "Server:|files.example.com" and cuts 7 + 1 characters. A row with an empty value gives an empty
// string, while a missing row gives "<no row>", so the two cannot be confused.
QString value_of(const QStringList& rows, const QString& label)
{
    for (const QString& row : rows) {
        if (row.startsWith(label + QLatin1Char('|')))
            return row.mid(label.size() + 1);
    }
    return QStringLiteral("<no row>");
}

}  // namespace

class ProtocolInfoDialogTest : public QObject {
    Q_OBJECT

private slots:
    void cipherDescription_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("description");
        // The padding part is dropped and "aes" is taken out of the vmac part, which leaves
        // "vmac-" with its hyphen. The "aes" of aes128-ctr stays.
        QTest::newRow("example") << "aes128-ctr/vmac-aes/padding" << "aes128-ctr/vmac-";
        QTest::newRow("empty") << "" << "";
        // Leading, doubled and trailing slashes produce empty parts; the remaining two are joined
        // by a single slash.
        QTest::newRow("empty parts skipped") << "/aes256-gcm//hmac-sha2-256/" << "aes256-gcm/hmac-sha2-256";
        // Both "aes" go from "vmac-aes-aes", and the two hyphens around them remain. A part named
        // none is kept.
        QTest::newRow("aes kept outside the vmac part") << "aes128-ctr/vmac-aes-aes/none"
                                                        << "aes128-ctr/vmac--/none";
        // Neither part survives, and no stray slash is left between them.
        QTest::newRow("only padding") << "padding/nopadding" << "";
    }

    void cipherDescription()
    {
        QFETCH(QString, cipher);
        QFETCH(QString, description);
        QCOMPARE(VtdlUtility::cipher_description(cipher), description);
    }

    // Before any connection the controller has only the transport and the
    // authentication texts.
    void beforeAnyConnection()
    {
        VtdlProtocolInfo info;
        info.transport_name = QStringLiteral("TCP");
        info.server_host = QStringLiteral("files.example.com");
        info.authentication_description = QStringLiteral("Hashed access authentication");
        VtdlProtocolInfoDialog dialog(info);
        // Shown before the titles are read, since group_titles sorts the boxes by their y
        // position, which the layout sets.
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Server and Protocol Information"));
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(group_titles(&dialog), (QStringList{"Protocol", "Server key", "Security"}));
        QCOMPARE(group_rows(&dialog, "Protocol"), (QStringList{"File transfer protocol:|ZRP",
                                                              "Security protocol:|None", "Transport protocol:|TCP"}));
        // Unknown values keep their rows with empty text; only the security protocol and the
        // cipher have a wording of their own for an empty value.
        QCOMPARE(group_rows(&dialog, "Server key"),
                 (QStringList{"Server:|files.example.com", "Algorithm:|", "Fingerprints:|"}));
        QCOMPARE(group_rows(&dialog, "Security"),
                 (QStringList{"Encryption cipher:|None or not detected (TLS)",
                              "Authentication scheme:|Hashed access authentication"}));
        // Each heading is filled with dashes to 63 characters: "-- Protocol " has 12 and gets 51,
        // "-- Server key " has 14 and gets 49. Empty values leave the blank after the colon in
        // place.
        const QString expected = "[Server and Protocol Information]\n\n"
                                 "-- Protocol " + QString(51, '-') + "\n"
                                 "File transfer protocol: ZRP\n"
                                 "Security protocol: None\n"
                                 "Transport protocol: TCP\n"
                                 "-- Server key " + QString(49, '-') + "\n"
                                 "Server: files.example.com\n"
                                 "Algorithm: \n"
                                 "Fingerprints: \n"
                                 "-- Security " + QString(51, '-') + "\n"
                                 "Encryption cipher: None or not detected (TLS)\n"
                                 "Authentication scheme: Hashed access authentication\n";
        QCOMPARE(dialog.clipboard_text(), expected);
    }

    void recordingRowsOnlyWhenSet()
    {
        // Neither dialog is shown here: group_rows reads the labels from the grid and picks the
        // box by title, so positions do not matter.
        VtdlProtocolInfo info;
        info.stat_recording_path = QStringLiteral("/tmp/stat.rec");
        VtdlProtocolInfoDialog with_one(info);
        QCOMPARE(value_of(group_rows(&with_one, "Protocol"), "Recording transport:"), QStringLiteral("/tmp/stat.rec"));
        QCOMPARE(value_of(group_rows(&with_one, "Protocol"), "Recording operations:"), QStringLiteral("<no row>"));
        info.op_stat_recording_path = QStringLiteral("/tmp/op.rec");
        VtdlProtocolInfoDialog with_both(info);
        // Three fixed rows and the two recording rows.
        QCOMPARE(group_rows(&with_both, "Protocol").size(), 5);
        QVERIFY(with_both.clipboard_text().contains("\nRecording operations: /tmp/op.rec\n"));
    }

    void duringAConnection_data()
    {
        // The first four columns go into the connection or the dialog, the last two are what the
        // dialog has to show. They differ where a value is empty or goes through the cipher rule.
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("websocket");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("shown_security");
        QTest::addColumn<QString>("cipher");
        // Without encryption both the security text and the cipher are empty, and the dialog puts
        // its own wording in their place.
        QTest::newRow("tcp plain") << true << false << "" << "TCP" << "None" << "None or not detected (TLS)";
        QTest::newRow("tcp encrypted") << false << false << "Session layer security by ZRP" << "TCP"
                                       << "Session layer security by ZRP" << "aes128-ctr/vmac-";
        const QString both = QStringLiteral("Session layer security by ZRP, Transport layer security by TLS");
        // Over wss the proxy names the TLS cipher of the connection.
        QTest::newRow("wss") << false << true << both << "WSS(HTTPS)" << both << "TLS_AES_128_GCM_SHA256";
    }

    void duringAConnection()
    {
        // Tested before anything connects, because connected_info would end the program where
        // there is no proxy to start.
        if (fstest::stagedProxyPath().empty())
            QSKIP("zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR");
        QFETCH(bool, plain);
        QFETCH(bool, websocket);
        QFETCH(QString, security);
        QFETCH(QString, transport);
        QFETCH(QString, shown_security);
        QFETCH(QString, cipher);
        VtdlProtocolInfoDialog dialog(connected_info(plain, websocket, security, transport));
        const QStringList protocol = group_rows(&dialog, "Protocol");
        QCOMPARE(value_of(protocol, "Security protocol:"), shown_security);
        QCOMPARE(value_of(protocol, "Transport protocol:"), transport);
        const QStringList key = group_rows(&dialog, "Server key");
        QCOMPARE(value_of(key, "Algorithm:"), QStringLiteral("ssh-ed25519"));
        // A SHA-256 digest has 256 bits; at 6 bits per base64 character that makes 43 characters
        // once the trailing "=" is left off.
        QVERIFY2(QRegularExpression("^SHA256:[A-Za-z0-9+/]{43}$").match(value_of(key, "Fingerprints:")).hasMatch(),
                 qPrintable(value_of(key, "Fingerprints:")));
        QCOMPARE(value_of(group_rows(&dialog, "Security"), "Encryption cipher:"), cipher);
        // The line breaks on both sides make this a match of the whole line, so a longer cipher
        // text would not pass.
        QVERIFY(dialog.clipboard_text().contains("\nEncryption cipher: " + cipher + "\n"));
    }

    void copyButtonFillsTheClipboard()
    {
        // The braces matter: with round brackets after the type name this line would declare a
        // function instead of a dialog.
        VtdlProtocolInfoDialog dialog(VtdlProtocolInfo{});
        dialog.show();
        // Emptied first, so that text left from earlier cannot satisfy the comparison at the end.
        QApplication::clipboard()->clear();
        // Has to exist before the click. The confirmation runs modally inside mouseClick, which
        // returns only after the closer's timer has accepted the box.
        ModalBoxCloser closer;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "Copy to Clip Board")
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // Exactly one entry: a second box, or none at all, fails as well.
        QCOMPARE(closer.seen, QStringList{"Confirmation|The information was copied into the clipboard."});
        QCOMPARE(QApplication::clipboard()->text(), dialog.clipboard_text());
    }
};

QTEST_MAIN(ProtocolInfoDialogTest)
#include "qtest_protocol_info_dialog.moc"
