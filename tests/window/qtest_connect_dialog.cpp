// The connect dialog driven through its slots as the open operation drives
// it; its message boxes are answered as a user would, once they run modally.
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwTranslator.h"
#include "window/VtdlConnectDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

namespace {

// A copy of what a message box showed. The test reads it after the dialog's slot has returned,
// when the box may already be gone, so it holds values; the parent pointer serves only for
// comparison.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList button_texts;
    QWidget* parent = nullptr;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

using Answer = std::function<void(QMessageBox*)>;

// Watches for a message box running modally, notes what it shows and answers
// it. Lives as long as the test case that arms it.
class BoxAnswerer : public QObject {
public:
    // A modal box runs its own event loop inside the slot under test, and this timer fires in that
    // loop. The object must therefore exist before the slot is called, or nobody would answer and
    // the test would hang.
    explicit BoxAnswerer(Answer answer) : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::look);
        timer_.start(5);
    }

    // One entry for each time a box was answered, so the size also tells how many boxes came up.
    QList<SeenBox> seen;

private:
    void look()
    {
        // The connect dialog may itself be the active modal widget. The cast then gives null and
        // the next tick looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SeenBox s;
        s.title = box->windowTitle();
        s.text = box->text();
        s.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            s.button_texts << button->text();
        // The platform decides the order of the buttons, so the texts are sorted before tests
        // compare them.
        s.button_texts.sort();
        s.parent = box->parentWidget();
        s.default_button = box->standardButton(box->defaultButton());
        // Noted before the answer is given, because the answer usually closes the box.
        seen << s;
        answer_(box);
    }

    Answer answer_;
    QTimer timer_;
};

// Finds the button by its role and not its text, so it works in any language. The box must have
// that button.
Answer click(QMessageBox::StandardButton which)
{
    return [which](QMessageBox* box) { QTest::mouseClick(box->button(which), Qt::LeftButton); };
}

// Return goes to the box and not to a button, so the result depends on which button is the
// default. The host key rows use this to show what a hasty Enter does.
Answer press_enter()
{
    return [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); };
}

// Escape triggers the box's escape button. With a single button, as in the result boxes, that
// button takes the part.
Answer press_escape()
{
    return [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
}

Answer close_box()
{
    return [](QMessageBox* box) { box->close(); };
}

// Gives the texts in the order the labels were added as children, which is how the tests see the
// order of arrival. The Cancel button is no VtqwLabel and does not appear.
QStringList lines(const VtdlConnectDialog& dialog)
{
    QStringList texts;
    for (const VtqwLabel* label : dialog.findChildren<VtqwLabel*>())
        texts << label->text();
    return texts;
}

// Found by object name, so it works whatever language the button's text is in.
QPushButton* cancel_button(const VtdlConnectDialog& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"));
}

// Every signal of the dialog, counted.
struct Spies {
    // A spy counts only from its creation, so this must be made before the call whose signals
    // matter.
    explicit Spies(VtdlConnectDialog& dialog)
        : responded(&dialog, &VtdlConnectDialog::knownHostResponded),
          connected(&dialog, &VtdlConnectDialog::connected),
          canceled(&dialog, &VtdlConnectDialog::canceled),
          aborted(&dialog, &VtdlConnectDialog::aborted),
          cancel_requested(&dialog, &VtdlConnectDialog::cancelRequested)
    {
    }
    // Tests check the one signal they expect and then that the total is 1, which together shows
    // that no other signal was emitted.
    int total() const
    {
        return responded.count() + connected.count() + canceled.count() + aborted.count() + cancel_requested.count();
    }
    QSignalSpy responded;
    QSignalSpy connected;
    QSignalSpy canceled;
    QSignalSpy aborted;
    QSignalSpy cancel_requested;
};

const QString kHost = QStringLiteral("files.example.org");

// Builds the part of the question that follows the introduction. For "ssh-ed25519" and "SHA256:x"
// the algorithm and fingerprint share the line "ssh-ed25519 SHA256:x" below the key line.
QString host_key_tail(const QString& key_line, const QString& alg, const QString& fingerprint)
{
    return QStringLiteral("\n\nhost : ") + kHost + u'\n' + key_line + u'\n' + alg + QStringLiteral(" ") + fingerprint +
           QStringLiteral("\n\nAre you sure you want to continue connecting ?");
}

// These texts are compared character for character with what the box shows, so a change of wording
// in the dialog has to be made here too.
const QString kUnknownTitle = QStringLiteral("Continue connecting to an unknown server ?");
const QString kUnknownText = QStringLiteral(
    "The server's host key was not found in the local cache. So a secure connection for the host cann't "
    "established.");
const QString kAltTitle = QStringLiteral("Continue connecting to an alternative server ?");
const QString kAltText = QStringLiteral(
    "The server's host key might be changed or unexpected key might be requested.\n"
    "If your not sure about that change, please contact your system administrator.Or continue if you are sure.");

}  // namespace

// Lets a std::function travel through the test table as a column. The macro specialises a Qt
// template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

class ConnectDialogTest : public QObject {
    Q_OBJECT

private slots:
    void windowIsTheSmallTitledDialog()
    {
        VtdlConnectDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Vormel Tessaly downloader"));
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags.testFlag(Qt::Dialog));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        // This flag turns off the default window decorations, leaving just the hints that are set
        // explicitly, here the title and the close button.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(dialog.maximumWidth(), 300);
        QCOMPARE(dialog.width(), 300);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(lines(dialog), QStringList());
        QCOMPARE(cancel_button(dialog)->text(), QStringLiteral("Cancel"));
    }

    // A repeated phase keeps its first line, even when the second call names another host.
    void eachPhaseIsShownOnceInArrivalOrder()
    {
        VtdlConnectDialog dialog;
        dialog.open();
        // Taken while there are no lines yet, so that the comparison at the end shows the dialog
        // growing with them. Its width must stay at 300.
        const int empty_height = dialog.height();
        dialog.onConnecting(kHost);
        dialog.onHostnameResolving(kHost);
        dialog.onConnecting(QStringLiteral("again.example.org"));
        dialog.onHostnameResolving(QStringLiteral("again.example.org"));
        // This and the two requests after it are answered without a line of their own, which is
        // why four lines are expected from all these calls.
        dialog.onConnectionNegotiated(kHost, 0, QStringLiteral("TLS_AES_256_GCM_SHA384"), QStringLiteral("d"));
        dialog.onUsernameRequested(kHost);
        dialog.onPassphraseRequested(kHost, QStringLiteral("user"), QStringLiteral("prompt"));
        dialog.onAuthenticating();
        dialog.onAuthenticating();
        dialog.add_listing_line();
        QCOMPARE(lines(dialog), (QStringList{QStringLiteral("Connecting to files.example.org ..."),
                                             QStringLiteral("Resolving the host name of 'files.example.org' ..."),
                                             QStringLiteral("Authenticating ..."),
                                             QStringLiteral("Listing download files ...")}));
        QVERIFY(dialog.height() > empty_height);
        QCOMPARE(dialog.width(), 300);
    }

    void authenticationOkOnlyWhenCompleted_data()
    {
        QTest::addColumn<bool>("authenticating");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QStringList>("expected");
        const QString auth = QStringLiteral("Authenticating ...");
        const QString session = QStringLiteral("Session is negotiated (secure).");
        QTest::newRow("completed") << true << true << QStringList{auth + QStringLiteral(" ok"), session};
        QTest::newRow("not completed") << true << false << QStringList{auth};
        // The session line depends on the authentication line: without one, even a completed
        // authentication leaves the dialog empty.
        QTest::newRow("no authenticating line") << false << true << QStringList();
    }

    void authenticationOkOnlyWhenCompleted()
    {
        QFETCH(bool, authenticating);
        QFETCH(bool, completed);
        QFETCH(QStringList, expected);
        VtdlConnectDialog dialog;
        if (authenticating)
            dialog.onAuthenticating();
        // The result of the authentication has to come before the session. If it was not
        // completed, the session adds no line and " ok" is not appended.
        dialog.onAuthenticationNegotiated(completed, QStringLiteral("user"), 0);
        dialog.onSessionNegotiated(0, QStringLiteral("aes256-gcm@openssh.com"), QStringLiteral("fp"),
                                   QStringLiteral("ssh-ed25519"));
        QCOMPARE(lines(dialog), expected);
    }

    void sessionLineSaysWhetherItIsSecureAndComesOnce_data()
    {
        QTest::addColumn<QString>("cipher");
        QTest::addColumn<QString>("expected");
        QTest::newRow("encrypted") << QStringLiteral("aes256-gcm@openssh.com")
                                   << QStringLiteral("Session is negotiated (secure).");
        // An empty cipher name means the session is not encrypted, so the word "secure" is left
        // out.
        QTest::newRow("plain") << QString() << QStringLiteral("Session is negotiated.");
    }

    void sessionLineSaysWhetherItIsSecureAndComesOnce()
    {
        QFETCH(QString, cipher);
        QFETCH(QString, expected);
        VtdlConnectDialog dialog;
        dialog.onAuthenticating();
        dialog.onAuthenticationNegotiated(true, QString(), 0);
        dialog.onSessionNegotiated(0, cipher, QString(), QString());
        // The second session names a cipher, so in the "plain" row it would turn the line into the
        // secure wording if it were not ignored. The repeated authentication must not append a
        // second " ok" either.
        dialog.onSessionNegotiated(0, QStringLiteral("other"), QString(), QString());
        dialog.onAuthenticationNegotiated(true, QString(), 0);
        QCOMPARE(lines(dialog), (QStringList{QStringLiteral("Authenticating ... ok"), expected}));
    }

    // Each row gives the two flags, the algorithm and the user's answer, followed by the expected
    // wording, the result, the key line and the default button.
    void hostKeyQuestionWordingAndAnswer_data()
    {
        QTest::addColumn<bool>("new_key");
        QTest::addColumn<bool>("alternative");
        QTest::addColumn<QString>("alg");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The key type named as ssh-keygen names it; a changed key is not
        // accepted by Enter.
        QTest::addColumn<QString>("key_line");
        QTest::addColumn<int>("default_button");
        const QString alg = QStringLiteral("ssh-ed25519");
        const QString ed25519 = QStringLiteral("The server ED25519 key fingerprint :");
        // The table column is an int, so the button constants are converted once here.
        const int ok = QMessageBox::Ok;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("unknown, OK") << true << false << alg << click(QMessageBox::Ok) << kUnknownTitle
                                     << kUnknownText << true << ed25519 << ok;
        QTest::newRow("unknown, Cancel") << true << false << alg << click(QMessageBox::Cancel) << kUnknownTitle
                                         << kUnknownText << false << ed25519 << ok;
        // Enter presses the default button. For an unknown host that is OK and the key is
        // accepted; for a changed key it is Cancel, and the same keystroke refuses.
        QTest::newRow("unknown, Enter") << true << false << alg << press_enter() << kUnknownTitle << kUnknownText
                                        << true << ed25519 << ok;
        QTest::newRow("alternative, OK") << false << true << alg << click(QMessageBox::Ok) << kAltTitle << kAltText
                                         << true << ed25519 << cancel;
        QTest::newRow("alternative, Enter") << false << true << alg << press_enter() << kAltTitle << kAltText
                                            << false << ed25519 << cancel;
        QTest::newRow("alternative, Escape") << false << true << alg << press_escape() << kAltTitle << kAltText
                                             << false << ed25519 << cancel;
        // With both flags set the question for an unknown host wins. Closing the box counts as a
        // refusal although OK is the default.
        QTest::newRow("both flags, closed") << true << true << alg << close_box() << kUnknownTitle << kUnknownText
                                            << false << ed25519 << ok;
        // The key line shows a short type for known algorithms: "ecdsa-sha2-nistp256" becomes
        // ECDSA and "rsa-sha2-512" becomes RSA. An unlisted name appears as it is, and an empty
        // one drops out together with its space.
        QTest::newRow("ECDSA key") << true << false << QStringLiteral("ecdsa-sha2-nistp256") << click(QMessageBox::Ok)
                                   << kUnknownTitle << kUnknownText << true
                                   << QStringLiteral("The server ECDSA key fingerprint :") << ok;
        QTest::newRow("RSA key") << true << false << QStringLiteral("rsa-sha2-512") << click(QMessageBox::Ok)
                                 << kUnknownTitle << kUnknownText << true
                                 << QStringLiteral("The server RSA key fingerprint :") << ok;
        QTest::newRow("unlisted algorithm") << true << false << QStringLiteral("x-new-alg") << click(QMessageBox::Ok)
                                            << kUnknownTitle << kUnknownText << true
                                            << QStringLiteral("The server x-new-alg key fingerprint :") << ok;
        QTest::newRow("empty algorithm") << true << false << QString() << click(QMessageBox::Ok) << kUnknownTitle
                                         << kUnknownText << true << QStringLiteral("The server key fingerprint :")
                                         << ok;
    }

    void hostKeyQuestionWordingAndAnswer()
    {
        QFETCH(bool, new_key);
        QFETCH(bool, alternative);
        QFETCH(QString, alg);
        QFETCH(Answer, answer);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, key_line);
        QFETCH(int, default_button);
        const QString fingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
        VtdlConnectDialog dialog;
        dialog.open();
        Spies spies(dialog);
        BoxAnswerer answerer(answer);
        // Returns only after the box has been answered, so the checks below can follow without
        // waiting.
        dialog.onKnownHostRequested(kHost, alg, fingerprint, new_key, alternative);

        QCOMPARE(answerer.seen.size(), 1);
        const SeenBox& box = answerer.seen.first();
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, text + host_key_tail(key_line, alg, fingerprint));
        QCOMPARE(int(box.default_button), default_button);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.button_texts, (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));
        QCOMPARE(box.parent, &dialog);
        QCOMPARE(spies.responded.count(), 1);
        // The signal's argument carries the user's decision. Whether it is yes or no, the dialog
        // stays open and exactly one signal is sent.
        QCOMPARE(spies.responded.first().first().toBool(), accepted);
        QCOMPARE(spies.total(), 1);
        QVERIFY(dialog.isVisible());
    }

    // The fingerprint accepted before is shown under the new one for a
    // changed key, once; an unknown host has none to show.
    void hostKeyChangedShowsTheKeyAcceptedBefore()
    {
        const QString before = QStringLiteral("SHA256:OLDoldOLDoldOLDoldOLDoldOLDoldOLDoldOLDold12");
        const QString now = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
        const QString ed25519 = QStringLiteral("The server ED25519 key fingerprint :");
        VtdlConnectDialog dialog;
        dialog.open();
        BoxAnswerer answerer(click(QMessageBox::Cancel));
        // The earlier fingerprint is used up by the next question. The second call therefore shows
        // none, although it is otherwise the same.
        dialog.setKnownFingerprint(before);
        dialog.onKnownHostRequested(kHost, QStringLiteral("ssh-ed25519"), now, false, true);
        dialog.onKnownHostRequested(kHost, QStringLiteral("ssh-ed25519"), now, false, true);
        // Set again, but the next question is about an unknown host. The fingerprint must not
        // appear there even though one is stored.
        dialog.setKnownFingerprint(before);
        dialog.onKnownHostRequested(kHost, QStringLiteral("ssh-ed25519"), now, true, false);
        QCOMPARE(answerer.seen.size(), 3);
        const QString tail = QStringLiteral("\n\nAre you sure you want to continue connecting ?");
        QCOMPARE(answerer.seen[0].text, kAltText + QStringLiteral("\n\nhost : ") + kHost + u'\n' + ed25519 +
                                            QStringLiteral("\nssh-ed25519 ") + now +
                                            QStringLiteral("\nThe fingerprint accepted before :\n") + before + tail);
        QCOMPARE(answerer.seen[1].text, kAltText + host_key_tail(ed25519, QStringLiteral("ssh-ed25519"), now));
        QCOMPARE(answerer.seen[2].text, kUnknownText + host_key_tail(ed25519, QStringLiteral("ssh-ed25519"), now));
    }

    // Each fingerprint line fits the box's text on one line, whatever the
    // language and the width limit of message boxes, and can be selected.
    void hostKeyFingerprintsStayOnOneLine_data()
    {
        QTest::addColumn<bool>("japanese");
        QTest::addColumn<bool>("changed");
        QTest::newRow("English, unknown") << false << false;
        QTest::newRow("English, changed") << false << true;
        QTest::newRow("Japanese, unknown") << true << false;
        QTest::newRow("Japanese, changed") << true << true;
    }
    void hostKeyFingerprintsStayOnOneLine()
    {
        QFETCH(bool, japanese);
        QFETCH(bool, changed);
        VtqwTranslator translator;
        if (japanese) {
            const QString qm = qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/i18n/vtdl_ja.qm");
            QVERIFY2(translator.load(qm), qPrintable(qm));
            QVERIFY(QCoreApplication::installTranslator(&translator));
        }
        // A failed check returns from the test at once. The guard still removes the translator,
        // and does so before the translator itself is destroyed.
        auto remove = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        // Slashes and plus signs are where line breaking would cut the token.
        const QString now = QStringLiteral("ecdsa-sha2-nistp256 SHA256:9mN2+kT4/uVx8QwE1rY6bZ3cP0aS5dF7gH2jK4l/M8nB1v");
        const QString before = QStringLiteral("SHA256:OLD+oldOLDold/OLDoldOLDoldOLDoldOLDoldOLDold12");
        const QStringList fingerprints = changed ? QStringList{now, before} : QStringList{now};

        VtdlConnectDialog dialog;
        dialog.open();
        // Findings are collected and not checked on the spot. A failing QVERIFY would only leave
        // the lambda, the box would stay open and the slot would not return.
        QStringList problems;
        // Without this flag a box that did not appear would leave the list of problems empty and
        // pass.
        bool looked = false;
        BoxAnswerer answerer([&](QMessageBox* box) {
            looked = true;
            // This is the object name QMessageBox gives its text label.
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            if (!label) {
                problems << QStringLiteral("no text label");
            } else {
                if (!(label->textInteractionFlags() & Qt::TextSelectableByMouse))
                    problems << QStringLiteral("text not selectable");
                const int width = label->contentsRect().width();
                for (const QString& line : fingerprints) {
                    if (!label->text().split(u'\n').contains(line))
                        problems << QStringLiteral("not a line of its own: ") + line;
                    // Laid out as the label would at its width, breaking
                    // anywhere where a line does not fit.
                    QTextLayout layout(line, label->font());
                    QTextOption option;
                    // With this mode a line that is too long yields a second one instead of
                    // running past the edge, so counting lines is enough to detect it.
                    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                    layout.setTextOption(option);
                    layout.beginLayout();
                    int lines = 0;
                    for (QTextLine text_line = layout.createLine(); text_line.isValid(); text_line = layout.createLine()) {
                        text_line.setLineWidth(width);
                        ++lines;
                    }
                    layout.endLayout();
                    if (lines != 1)
                        problems << QStringLiteral("%1 lines in %2 px: %3").arg(lines).arg(width).arg(line);
                }
                // The box has to grow for the long lines, but not beyond the space the screen
                // offers.
                if (box->width() > box->screen()->availableGeometry().width())
                    problems << QStringLiteral("wider than the screen");
            }
            const QString dir = QStringLiteral(VTDL_SCREENSHOT_DIR);
            QDir().mkpath(dir);
            box->grab().save(dir + QStringLiteral("/host_key_fingerprint_%1_%2.png")
                                       .arg(japanese ? QStringLiteral("ja") : QStringLiteral("en"),
                                            changed ? QStringLiteral("changed") : QStringLiteral("unknown")));
            // Ends the box so that onKnownHostRequested() can return. The answer itself does not
            // matter here.
            box->reject();
        });
        if (changed)
            dialog.setKnownFingerprint(before);
        const qsizetype space = now.indexOf(u' ');
        // Exactly one of the two flags is true, so each row asks either about an unknown host or
        // about a changed key.
        dialog.onKnownHostRequested(kHost, now.left(space), now.mid(space + 1), !changed, changed);
        QVERIFY(looked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void hostKeyNeitherNewNorAlternativeIsRefusedWithoutAsking()
    {
        VtdlConnectDialog dialog;
        dialog.open();
        Spies spies(dialog);
        // Would press OK if a box did appear, so an unwanted question is recorded and also gives
        // the wrong answer.
        BoxAnswerer answerer(click(QMessageBox::Ok));
        dialog.onKnownHostRequested(kHost, QStringLiteral("ssh-rsa"), QStringLiteral("SHA256:x"), false, false);
        QCOMPARE(spies.responded.count(), 1);
        QCOMPARE(spies.responded.first().first().toBool(), false);
        // The answerer looks every 5 ms, so 30 ms are enough for it to notice a box that opens
        // late.
        QTest::qWait(30);
        QCOMPARE(answerer.seen.size(), 0);
        QCOMPARE(spies.total(), 1);
    }

    // An empty title stands for "no box", and the icon of that row is not checked. The last column
    // names the one signal that must be sent.
    void connectResultBoxesAndSignals_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("auth_failed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("signal");
        const QString failed = QStringLiteral("Connect failed");
        const QString busy = QStringLiteral(
            "Connecting to the server was failed because of server busy.\nPlease connect again later.");
        const int warning = QMessageBox::Warning;
        QTest::newRow("connected") << true << false << false << false << QString() << QString() << 0
                                   << QStringLiteral("connected");
        QTest::newRow("canceled") << false << true << false << false << QStringLiteral("Connection canceled")
                                  << QStringLiteral("Connecting to the server is canceled by user operation.")
                                  << int(QMessageBox::Information) << QStringLiteral("canceled");
        QTest::newRow("server busy") << false << false << true << false << failed << busy << warning
                                     << QStringLiteral("aborted");
        // Both reasons are given, and the busy text has to win over the authentication text.
        QTest::newRow("busy before auth failure") << false << false << true << true << failed << busy << warning
                                                  << QStringLiteral("aborted");
        QTest::newRow("auth failed")
            << false << false << false << true << failed
            << QStringLiteral("Connecting to the server was failed because of authentication failure.") << warning
            << QStringLiteral("aborted");
        QTest::newRow("other failure") << false << false << false << false << failed
                                       << QStringLiteral("Connecting to the server was failed.") << warning
                                       << QStringLiteral("aborted");
    }

    void connectResultBoxesAndSignals()
    {
        QFETCH(bool, connected);
        QFETCH(bool, canceled);
        QFETCH(bool, busy);
        QFETCH(bool, auth_failed);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QFETCH(QString, signal);
        VtdlConnectDialog dialog;
        dialog.open();
        Spies spies(dialog);
        BoxAnswerer answerer(click(QMessageBox::Ok));
        // The last argument is an error code. The text of the box must not contain it, which is
        // checked below with the digits A003.
        dialog.onFinished(connected, canceled, busy, auth_failed, 0xA003);

        if (title.isEmpty()) {
            QCOMPARE(answerer.seen.size(), 0);
            // After a successful connect the dialog stays open without a box. In the other cases
            // it is rejected once the user has answered the box.
            QVERIFY(dialog.isVisible());
        } else {
            QCOMPARE(answerer.seen.size(), 1);
            const SeenBox& box = answerer.seen.first();
            QCOMPARE(box.title, title);
            QCOMPARE(box.text, text);
            QCOMPARE(int(box.icon), icon);
            QCOMPARE(box.parent, &dialog);
            QVERIFY(!box.text.contains(QStringLiteral("A003"), Qt::CaseInsensitive));
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(spies.connected.count(), signal == QStringLiteral("connected") ? 1 : 0);
        QCOMPARE(spies.canceled.count(), signal == QStringLiteral("canceled") ? 1 : 0);
        QCOMPARE(spies.aborted.count(), signal == QStringLiteral("aborted") ? 1 : 0);
        QCOMPARE(spies.total(), 1);

        // A later result, whatever it says, changes nothing.
        dialog.onFinished(false, false, false, false, 0);
        // A success reported after a failure is ignored as well, so the first result is final. The
        // short wait gives an unwanted box time to be seen.
        dialog.onFinished(true, false, false, false, 0);
        QTest::qWait(30);
        QCOMPARE(answerer.seen.size(), title.isEmpty() ? 0 : 1);
        QCOMPARE(spies.total(), 1);
    }

    void resultBoxClosedWithoutItsButtonStillEndsTheConnect()
    {
        VtdlConnectDialog dialog;
        dialog.open();
        Spies spies(dialog);
        // The result box has only its OK button. Escape must end it all the same, and the signal
        // has to follow as if OK had been clicked.
        BoxAnswerer answerer(press_escape());
        dialog.onFinished(false, false, false, true, 0);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(spies.aborted.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void dialogDeletedFromTheAbortSignalIsNotTouchedAgain()
    {
        auto* dialog = new VtdlConnectDialog;
        QPointer<VtdlConnectDialog> guard(dialog);
        dialog->open();
        // The receiver deletes the dialog while onFinished() is still running on it. After
        // emitting the signal, that method must therefore not use any member of the dialog.
        connect(dialog, &VtdlConnectDialog::aborted, dialog, [dialog] { delete dialog; });
        BoxAnswerer answerer(click(QMessageBox::Ok));
        dialog->onFinished(false, false, false, false, 0);
        QCOMPARE(answerer.seen.size(), 1);
        // The guarded pointer becomes null when the dialog is destroyed, which proves that the
        // handler ran.
        QVERIFY(guard.isNull());
    }

    void cancelButtonRejectsAndEmitsCanceled()
    {
        VtdlConnectDialog dialog;
        dialog.open();
        Spies spies(dialog);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        // The button closes the dialog and sends the canceled signal once. The total of 1 shows
        // that cancelRequested is not sent along with it.
        QTest::mouseClick(cancel_button(dialog), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(spies.canceled.count(), 1);
        QCOMPARE(spies.total(), 1);
    }

    void escapeOrCloseRejectsSilentlyAndTheResultStillArrives_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("close button") << false;
    }

    // Unlike the Cancel button, Escape and the window's close button send no signal of the
    // dialog's own. Hiding it does not end the connect, so a later result is still passed on.
    void escapeOrCloseRejectsSilentlyAndTheResultStillArrives()
    {
        QFETCH(bool, escape);
        VtdlConnectDialog dialog;
        dialog.open();
        Spies spies(dialog);
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(spies.total(), 0);
        // The dialog is already hidden here, yet a success must reach the listener.
        dialog.onFinished(true, false, false, false, 0);
        QCOMPARE(spies.connected.count(), 1);
        QCOMPARE(spies.total(), 1);
    }

    void screenshotWithThreeLines()
    {
        VtdlConnectDialog dialog;
        dialog.show();
        // Resolving comes before connecting here, the reverse of the phase test. The lines follow
        // the calls and not a fixed order.
        dialog.onHostnameResolving(kHost);
        dialog.onConnecting(kHost);
        dialog.onAuthenticating();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(lines(dialog).size(), 3);
        const QImage image = dialog.grab().toImage();
        QVERIFY(!image.isNull());
        // A grabbed picture is measured in device pixels: at a ratio of 2 the 300 wide dialog
        // gives 600.
        QCOMPARE(image.width(), 300 * int(dialog.devicePixelRatio()));
        // The picture goes into a folder beside the install directory. Cleaning the path resolves
        // the "..", so "/a/install/../screenshots" becomes "/a/screenshots".
        const QString dir =
            QDir::cleanPath(qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/../screenshots"));
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("/connect_dialog.png");
        QVERIFY2(image.save(file), qPrintable(file));
    }

    void textsAreJapaneseWithTheCatalogue()
    {
        const QString qm = qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/i18n/vtdl_ja.qm");
        // A plain QTranslator returns the catalogue's text unchanged. VtqwTranslator would put
        // word joiners into the katakana, and the comparison with the literal button text would
        // fail.
        QTranslator translator;
        QVERIFY2(translator.load(qm), qPrintable(qm));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        auto remove = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

        // Created after the translator is installed, so the texts it looks up while being built
        // already come from the catalogue.
        VtdlConnectDialog dialog;
        dialog.open();
        QCOMPARE(cancel_button(dialog)->text(), QStringLiteral("キャンセル"));
        dialog.onConnecting(kHost);
        dialog.onAuthenticating();
        dialog.onAuthenticationNegotiated(true, QString(), 0);
        const QStringList shown = lines(dialog);
        QCOMPARE(shown.size(), 2);
        // The host name has to survive the translation, while the English word must be gone. This
        // does not tie the test to the exact Japanese wording.
        QVERIFY2(shown.at(0).contains(kHost) && !shown.at(0).contains(QStringLiteral("Connecting")),
                 qPrintable(shown.at(0)));
        QVERIFY2(!shown.at(1).contains(QStringLiteral("Authenticating")), qPrintable(shown.at(1)));

        BoxAnswerer answerer(click(QMessageBox::Cancel));
        dialog.onKnownHostRequested(kHost, QStringLiteral("ssh-ed25519"), QStringLiteral("SHA256:x"), true, false);
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY(!answerer.seen.first().title.contains(QStringLiteral("unknown server")));
        QVERIFY(answerer.seen.first().text.contains(kHost));
        // The box's standard button has to be translated too, not just the dialog's own texts. The
        // answerer still finds it, since it goes by role.
        QVERIFY(answerer.seen.first().button_texts.contains(QStringLiteral("キャンセル")));
        QVERIFY(!answerer.seen.first().button_texts.contains(QStringLiteral("Cancel")));
    }
};

QTEST_MAIN(ConnectDialogTest)
#include "qtest_connect_dialog.moc"
