// The speed selector and the limit it stands for: which limit was last
// requested, whether the user chose it, and whether a new download keeps
// that choice or goes back to the launch URL's limit. A request leaves as
// limitRequested; sending it to the connection is the window's.
#pragma once

#include "window/VtdlSpeedLimitValue.h"

#include <QObject>

class QComboBox;
class QPushButton;

namespace vtdl {
class VtdlPreferences;
}

class VtdlSpeedSelector : public QObject {
    Q_OBJECT

public:
    VtdlSpeedSelector(const vtdl::VtdlPreferences* preferences, QComboBox* combo, QPushButton* apply,
                      QObject* parent);

    const VtdlSpeedLimitValue& current() const { return current_; }

    // The selector's items again, the current limit selected; the rebuild
    // itself reports no change.
    void rebuild();
    // The user picked the item at `index`.
    void pick(int index);
    // The "Change" button: the selector's text, when it is a speed.
    void apply_text();
    void text_edited();
    void change(const VtdlSpeedLimitValue& limit, bool changed_by_user);
    // A new download operation has started.
    void on_operation_entered();
    // The connection now runs with the limit in force / has gone.
    void sent_on_connection() { sent_on_connection_ = true; }
    void connection_lost() { sent_on_connection_ = false; }

signals:
    void limitRequested(qint64 limit, QString limitAsFormatted);

private:
    const vtdl::VtdlPreferences* preferences_;
    QComboBox* combo_;
    QPushButton* apply_;
    // The launch URL's limit, read once; the limit last requested (none
    // before the first download starts); the configured one when the user
    // first chose one.
    const VtdlSpeedLimitValue configured_;
    VtdlSpeedLimitValue current_;
    bool changed_by_user_ = false;
    VtdlSpeedLimitValue initial_at_user_change_;
    bool sent_on_connection_ = false;
};
