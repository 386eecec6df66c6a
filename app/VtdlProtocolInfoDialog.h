// How the current connection is secured: protocol, server key and security
// groups, with a button that copies the same rows as plain text.
#pragma once

#include "app/VtdlProtocolInfo.h"
#include "widgets/VtqwDialog.h"

class QGridLayout;
class QGroupBox;
class QVBoxLayout;

namespace vtdl {

class VtdlProtocolInfoDialog : public VtqwDialog {
    Q_OBJECT

public:
    explicit VtdlProtocolInfoDialog(const VtdlProtocolInfo& info, QWidget* parent = nullptr);

    // The rows as they go to the clipboard.
    const QString& clipboard_text() const { return text_; }

public slots:
    void _copyToClipBoardButtonOnPressed();

private:
    // A group box; its clipboard heading ends with a ruler of `ruler` dashes.
    QGridLayout* add_group(QVBoxLayout* layout, const QString& title, int ruler);
    void add_row(QGridLayout* grid, const QString& label, const QString& value, bool wrap = false);
    void add_buttons(QVBoxLayout* layout);

    QString text_;
};

}  // namespace vtdl
