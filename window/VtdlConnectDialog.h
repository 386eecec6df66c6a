// The small window shown while the client connects: one line per connect
// phase and a Cancel button. It puts host-key questions to the user, answers
// them back to the open operation and tells the controller how the connect
// ended.
#pragma once

#include "widgets/VtqwDialog.h"

#include <QString>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class VtqwLabel;

class VtdlConnectDialog : public VtqwDialog {
    Q_OBJECT

public:
    explicit VtdlConnectDialog(QWidget* parent = nullptr);

    // The line shown while the listing runs before the save folder is asked.
    void add_listing_line();
    // The first line, while the proxy is started and its pipe opened.
    void add_starting_line();
    // The host-key question is on screen, waiting for the user.
    bool is_asking_host_key() const { return asking_host_key_; }

signals:
    void knownHostResponded(bool accepted);
    void cancelRequested();
    void connected();
    void canceled();
    void aborted();
    // The host-key question was put up or answered.
    void hostKeyQuestionChanged();
    void diagnosticRequested();

public slots:
    void onHostnameResolving(QString hostname);
    void onConnecting(QString hostname);
    void onConnectionNegotiated(QString hostname, int _errno, QString wssCipherName, QString wssCipherDescription);
    void onKnownHostRequested(QString hostname, QString fingerPrintAlg, QString fingerPrint, bool newUnknownHostKey,
                              bool hitAltKnownHostKey);
    void onAuthenticating();
    void onUsernameRequested(QString hostname);
    void onPassphraseRequested(QString hostname, QString username, QString promptMessage);
    void onAuthenticationNegotiated(bool completed, QString username, ushort reason);
    void onSessionNegotiated(ushort reason, QString encryptionCipher, QString serverKeyFingerPrint,
                             QString serverKeyAlgorithm);
    void onFinished(bool connected, bool canceled, bool serverBusy, bool authFailed, ushort reason);
    // The fingerprint accepted before for the host; the next question about
    // a changed key shows it beside the new one.
    void setKnownFingerprint(QString knownFingerPrint);

private slots:
    void _onCanceled();

private:
    // Shows a phase's line unless it is there already; false when skipped.
    bool add_phase_line(VtqwLabel*& label, const QString& text, const char* function);
    VtqwLabel* append_line(const QString& text);
    // The box that tells a connect's end; false when the dialog went away
    // while it was shown.
    bool show_result_box(bool warning, const QString& title, const QString& text);

    QVBoxLayout* main_layout_;
    QVBoxLayout* message_layout_;
    QHBoxLayout* button_row_;
    QPushButton* diagnostic_button_;
    QPushButton* cancel_button_;
    VtqwLabel* resolving_label_ = nullptr;
    VtqwLabel* connecting_label_ = nullptr;
    VtqwLabel* auth_label_ = nullptr;
    VtqwLabel* session_label_ = nullptr;
    bool finished_ = false;
    bool connect_ok_ = false;
    bool auth_ok_ = false;
    bool session_ok_ = false;
    QString known_fingerprint_;
    bool asking_host_key_ = false;
};
