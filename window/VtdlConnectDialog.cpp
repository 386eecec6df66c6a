/*
 * Shows the progress of a connect, a line for each phase reported, and signals how it ended, after
 * a result box when onFinished() brings anything but success. Phase slots add their lines through
 * append_line(); the label pointers and auth_ok_ record what has been shown, so a repeated phase
 * adds nothing and the session line needs a completed authentication first. The host-key question
 * and the result boxes run nested event loops in which the dialog can be destroyed, so QPointer
 * guards decide whether its members may still be touched.
 */
#include "window/VtdlConnectDialog.h"
#include "window/VtdlScopedLog.h"

#include "widgets/VtqwLabel.h"
#include "widgets/VtqwMessageBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGlobal>

namespace {

constexpr int kWidth = 300;

#define DL_CONN_DLG "vtdl::dl::dl_conn_dlg::"

const char* yes_no(bool value)
{
    return value ? "true" : "false";
}

void log_box(const char* function, const QString& title, const QString& text)
{
    qInfo().noquote().nospace() << DL_CONN_DLG << function << " msg_box title " << title << " text " << text;
}

struct KeyType {
    const char* algorithm_prefix;
    const char* name;
};

// The key type as ssh-keygen names it, from the algorithm the proxy reports
// ("ssh-ed25519", "ecdsa-sha2-nistp256", "rsa-sha2-512" ...); longer
// prefixes first.
const KeyType kKeyTypes[] = {
    {"sk-ssh-ed25519", "ED25519-SK"}, {"sk-ecdsa-", "ECDSA-SK"}, {"ssh-ed25519", "ED25519"},
    {"ssh-ed448", "ED448"},           {"ecdsa-", "ECDSA"},       {"ssh-rsa", "RSA"},
    {"rsa-sha2-", "RSA"},             {"ssh-dss", "DSA"},
};

// An algorithm not in the table is named as reported.
QString key_type_name(const QString& algorithm)
{
    // The first match wins and must stand at the very start: "rsa-sha2-512" gives RSA, and
    // "sk-ssh-ed25519" is not taken for "ssh-ed25519".
    for (const KeyType& type : kKeyTypes) {
        if (algorithm.startsWith(QLatin1String(type.algorithm_prefix)))
            return QString::fromLatin1(type.name);
    }
    // An empty algorithm gives an empty name, and the question then leaves the key type out of its
    // caption.
    return algorithm.trimmed();
}

// The host-key question: its fingerprint lines are read character by
// character against what the administrator gives, so the box is made wide
// enough for each to stay on one line (QMessageBox would wrap them at its
// own width limit, inside the token when that is small), and its text can be
// selected and copied.
class HostKeyBox : public VtqwMessageBox {
public:
    HostKeyBox(const QString& title, const QString& text, const QStringList& unbroken_lines, QWidget* parent)
        : VtqwMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent),
          unbroken_lines_(unbroken_lines)
    {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    bool event(QEvent* event) override
    {
        // The base class goes first: QMessageBox sizes itself on such events and would undo a
        // widening done before it.
        const bool handled = VtqwMessageBox::event(event);
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest ||
            event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
            widen_for_unbroken_lines();
        return handled;
    }

private:
    void widen_for_unbroken_lines()
    {
        // This is the object name Qt gives the label with the box's text; without it the box keeps
        // Qt's own size.
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !layout())
            return;
        const QFontMetrics metrics(label->font());
        int needed = 0;
        for (const QString& line : unbroken_lines_)
            needed = qMax(needed, metrics.horizontalAdvance(line));
        // A little slack: the label's text document adds a margin of its own.
        needed += 2 * metrics.averageCharWidth();
        // Brings the label's geometry up to date before its width is measured.
        layout()->activate();
        const int missing = needed - label->contentsRect().width();
        // This also ends the cycle: the resize below can cause another LayoutRequest, which then
        // finds nothing missing.
        if (missing <= 0)
            return;
        // For example, a line needing 400 pixels in a 250 pixel label lacks 150, so a box 320 wide
        // should become 470; on a screen with 460 available it stops at 460.
        int wanted = width() + missing;
        if (const QScreen* shown_on = screen())
            wanted = qMin(wanted, shown_on->availableGeometry().width());
        if (wanted <= width())
            return;
        // The label grows by what the box really gains, 140 in that example, not by all that was
        // missing.
        label->setMinimumWidth(label->width() + (wanted - width()));
        // The height is worked out anew for the new width, but does not drop below the present
        // one.
        setFixedSize(wanted, qMax(height(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted)
                                                                          : layout()->totalMinimumSize().height()));
    }

    QStringList unbroken_lines_;
};

}  // namespace

VtdlConnectDialog::VtdlConnectDialog(QWidget* parent)
    : VtqwDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      main_layout_(new QVBoxLayout(this)),
      message_layout_(new QVBoxLayout()),
      button_row_(new QHBoxLayout()),
      diagnostic_button_(new QPushButton(tr("Application Diagnostic"), this)),
      cancel_button_(new QPushButton(tr("Cancel"), this))
{
    VtdlScopedLog log(DL_CONN_DLG "ctor");
    setWindowTitle(QStringLiteral("Vormel Tessaly downloader"));
    setMaximumWidth(kWidth);
    // Lines get a layout of their own, so those added later still land above the button row.
    main_layout_->addLayout(message_layout_);
    // The diagnostic tells what is missing when the connect cannot start.
    diagnostic_button_->setObjectName(QStringLiteral("diagnosticButton"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise set off the diagnostic.
    diagnostic_button_->setAutoDefault(false);
    cancel_button_->setObjectName(QStringLiteral("cancelButton"));
    button_row_->addWidget(diagnostic_button_);
    button_row_->addStretch();
    button_row_->addWidget(cancel_button_);
    connect(diagnostic_button_, &QPushButton::clicked, this, &VtdlConnectDialog::diagnosticRequested);
    main_layout_->addLayout(button_row_);
    // Cancel acts as soon as the button goes down, not on its release.
    connect(cancel_button_, &QPushButton::pressed, this, &VtdlConnectDialog::_onCanceled);
    resize(kWidth, sizeHint().height());
}

void VtdlConnectDialog::add_listing_line()
{
    VtdlScopedLog log(DL_CONN_DLG "add_listing_line");
    append_line(tr("Listing download files ..."));
}

void VtdlConnectDialog::add_starting_line()
{
    VtdlScopedLog log(DL_CONN_DLG "add_starting_line");
    append_line(tr("Starting the communication program ..."));
}

void VtdlConnectDialog::onHostnameResolving(QString hostname)
{
    add_phase_line(resolving_label_, tr("Resolving the host name of '%1' ...").arg(hostname),
                   "on_hostname_resolving");
}

void VtdlConnectDialog::onConnecting(QString hostname)
{
    add_phase_line(connecting_label_, tr("Connecting to %1 ...").arg(hostname), "on_connecting");
}

void VtdlConnectDialog::onConnectionNegotiated(QString, int, QString, QString)
{
    VtdlScopedLog log(DL_CONN_DLG "on_connection_negotiated");
}

// Composes the question from the kind of key (new wins if both flags are set), blocks in a nested
// event loop until the user answers, and emits knownHostResponded once, unless the dialog is
// destroyed meanwhile.
void VtdlConnectDialog::onKnownHostRequested(QString hostname, QString fingerPrintAlg, QString fingerPrint,
                                             bool newUnknownHostKey, bool hitAltKnownHostKey)
{
    VtdlScopedLog log(DL_CONN_DLG "on_known_host_requested");
    QString title;
    QString text;
    if (newUnknownHostKey) {
        title = tr("Continue connecting to an unknown server ?");
        text = tr("The server's host key was not found in the local cache. So a secure connection for the host "
                  "cann't established.");
    } else if (hitAltKnownHostKey) {
        title = tr("Continue connecting to an alternative server ?");
        text = tr("The server's host key might be changed or unexpected key might be requested.") + u'\n' +
               tr("If your not sure about that change, please contact your system administrator.") +
               tr("Or continue if you are sure.");
    } else {
        // With neither flag set there is nothing to ask, yet the operation still gets its answer:
        // a refusal.
        emit knownHostResponded(false);
        log.skipped("neither_new_nor_hit_as_alt");
        return;
    }
    const QString key_type = key_type_name(fingerPrintAlg);
    QStringList fingerprint_lines{fingerPrintAlg + u' ' + fingerPrint};
    text += QStringLiteral("\n\n") + tr("host : ") + hostname + u'\n' +
            (key_type.isEmpty() ? tr("The server key fingerprint :")
                                : tr("The server %1 key fingerprint :").arg(key_type)) +
            u'\n' + fingerprint_lines.first();
    if (!newUnknownHostKey && !known_fingerprint_.isEmpty()) {
        text += u'\n' + tr("The fingerprint accepted before :") + u'\n' + known_fingerprint_;
        fingerprint_lines << known_fingerprint_;
    }
    // Used for one question at most, so a fingerprint cannot turn up in a later one;
    // setKnownFingerprint() has to come before each question that should show it.
    known_fingerprint_.clear();
    text += QStringLiteral("\n\n") + tr("Are you sure you want to continue connecting ?");
    log_box("on_known_host_requested", title, text);

    QPointer<VtdlConnectDialog> self(this);
    // The box is a child of the dialog and goes with it; the pointer is then null and the delete
    // below does nothing.
    QPointer<VtqwMessageBox> box(new HostKeyBox(title, text, fingerprint_lines, this));
    box->button(QMessageBox::Ok)->setText(tr("OK"));
    box->button(QMessageBox::Cancel)->setText(tr("Cancel"));
    // A changed key may mean an attacker in between: Enter must not accept it.
    box->setDefaultButton(newUnknownHostKey ? QMessageBox::Ok : QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    // Escape and the title bar's close button end the box with Cancel.
    asking_host_key_ = true;
    emit hostKeyQuestionChanged();
    const int responded = box->exec();
    if (self) {
        asking_host_key_ = false;
        emit hostKeyQuestionChanged();
    }
    qInfo(DL_CONN_DLG "on_known_host_requested msg_box responded %d", responded);
    delete box.data();
    if (!self) {
        // Torn down while the question was open: nobody is left to answer.
        log.skipped("deleted");
        return;
    }
    emit knownHostResponded(responded == QMessageBox::Ok);
}

void VtdlConnectDialog::setKnownFingerprint(QString knownFingerPrint)
{
    known_fingerprint_ = knownFingerPrint;
}

void VtdlConnectDialog::onAuthenticating()
{
    add_phase_line(auth_label_, tr("Authenticating ..."), "on_authenticating");
}

void VtdlConnectDialog::onUsernameRequested(QString)
{
    VtdlScopedLog log(DL_CONN_DLG "on_username_requested");
}

void VtdlConnectDialog::onPassphraseRequested(QString, QString, QString)
{
    VtdlScopedLog log(DL_CONN_DLG "on_passphrase_requested");
}

// Completes the line made by onAuthenticating(), so it has no effect before that slot has run.
// Setting auth_ok_ here is what lets onSessionNegotiated() add its line.
void VtdlConnectDialog::onAuthenticationNegotiated(bool completed, QString, ushort)
{
    VtdlScopedLog log(DL_CONN_DLG "on_authentication_negotiated");
    if (!auth_label_) {
        log.skipped("display_null");
        return;
    }
    if (!completed) {
        log.skipped("not_completed");
        return;
    }
    // A repeated negotiation would otherwise add a second "ok".
    if (auth_ok_) {
        log.skipped("already_ok");
        return;
    }
    auth_label_->setText(auth_label_->text() + u' ' + tr("ok"));
    auth_ok_ = true;
}

void VtdlConnectDialog::onSessionNegotiated(ushort, QString encryptionCipher, QString, QString)
{
    VtdlScopedLog log(DL_CONN_DLG "on_session_negotiated");
    if (!auth_ok_) {
        log.skipped("not_auth_neg");
        return;
    }
    // The first session line stays as it is, even if a later report names another cipher.
    if (session_label_) {
        log.skipped("display_null");
        return;
    }
    session_label_ = append_line(encryptionCipher.isEmpty() ? tr("Session is negotiated.")
                                                            : tr("Session is negotiated (secure)."));
    session_ok_ = true;
}

// Turns the result into one of the signals connected, canceled or aborted. Success emits at once
// and leaves the dialog open; the other two show a box first, then emit and reject. If several
// flags are set, connected comes before canceled, then server busy, then failed authentication.
void VtdlConnectDialog::onFinished(bool connected, bool canceled, bool serverBusy, bool authFailed, ushort reason)
{
    qDebug(DL_CONN_DLG "on_finished (%s canceled=%s authFailed=%s reason=0x%04x) ...", yes_no(connected),
           yes_no(canceled), yes_no(authFailed), unsigned(reason));
    Q_UNUSED(serverBusy);
    if (finished_) {
        qDebug(DL_CONN_DLG "on_finished skipped [already_finished].");
        return;
    }
    // Set before any box opens, because its event loop can deliver another finish.
    finished_ = true;

    if (connected) {
        qDebug(DL_CONN_DLG "on_finished connected.");
        connect_ok_ = true;
        // The parameter of the same name hides the signal, hence the explicit this.
        emit this->connected();
        qDebug(DL_CONN_DLG "on_finished done.");
        return;
    }

    QPointer<VtdlConnectDialog> self(this);
    if (canceled) {
        if (!show_result_box(false, tr("Connection canceled"),
                             tr("Connecting to the server is canceled by user operation.")))
            return;
        qDebug(DL_CONN_DLG "on_finished rejected [user_cancel].");
        emit this->canceled();
    } else {
        QString text;
        const char* why = "conn_failed";
        if (serverBusy) {
            text = tr("Connecting to the server was failed because of server busy.") + u'\n' +
                   tr("Please connect again later.");
            why = "server_busy";
        } else if (authFailed) {
            text = tr("Connecting to the server was failed because of authentication failure.");
            why = "auth_failed";
        } else {
            text = tr("Connecting to the server was failed.");
        }
        if (!show_result_box(true, tr("Connect failed"), text))
            return;
        qDebug(DL_CONN_DLG "on_finished rejected [%s].", why);
        emit aborted();
    }
    // The controller may tear the dialog down from the signal.
    if (self)
        reject();
    qDebug(DL_CONN_DLG "on_finished done.");
}

void VtdlConnectDialog::_onCanceled()
{
    VtdlScopedLog log(DL_CONN_DLG "on_canceled");
    // Unlike in onFinished(), the dialog is rejected before the signal, so receivers of canceled
    // find it already ended.
    reject();
    emit canceled();
}

// The label is a reference to the caller's member: null means the phase has no line yet, and
// filling it blocks the next call. The first text therefore stays, even if a later report names
// another host.
bool VtdlConnectDialog::add_phase_line(VtqwLabel*& label, const QString& text, const char* function)
{
    qDebug(DL_CONN_DLG "%s ...", function);
    if (label) {
        qDebug(DL_CONN_DLG "%s skipped [display_null].", function);
        return false;
    }
    label = append_line(text);
    qDebug(DL_CONN_DLG "%s done.", function);
    return true;
}

VtqwLabel* VtdlConnectDialog::append_line(const QString& text)
{
    auto* label = new VtqwLabel(text, this);
    // A long host name wraps instead of being cut at the fixed width.
    label->setWordWrap(true);
    message_layout_->addWidget(label);
    // Grow by the new line at once, keeping the width: the layout would show
    // a line added to the open dialog only on a later event-loop turn.
    label->show();
    main_layout_->activate();
    // Wrapped labels need a height that depends on the width, which a plain size hint does not
    // give. The dialog only grows: at height 120, a wanted 150 makes it 150, while a wanted 110
    // leaves it at 120.
    const int wanted = main_layout_->hasHeightForWidth() ? main_layout_->totalHeightForWidth(width())
                                                         : main_layout_->totalSizeHint().height();
    resize(width(), qMax(height(), wanted));
    return label;
}

// Blocks until the user closes the box. On false the dialog no longer exists, so the caller must
// return without touching a member or emitting.
bool VtdlConnectDialog::show_result_box(bool warning, const QString& title, const QString& text)
{
    log_box("on_finished", title, text);
    QPointer<VtdlConnectDialog> self(this);
    if (warning)
        VtqwMessageBox::warning(this, title, text, QMessageBox::Ok);
    else
        VtqwMessageBox::information(this, title, text, QMessageBox::Ok);
    if (!self) {
        qDebug(DL_CONN_DLG "on_finished skipped [deleted].");
        return false;
    }
    return true;
}
