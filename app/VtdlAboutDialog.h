// The about box: product and version, help links, system information and the
// versions of the terminal proxy and the libraries it runs with, with a
// button that copies all of it as plain text.
#pragma once

#include "widgets/VtqwDialog.h"

class QGridLayout;
class QGroupBox;
class QVBoxLayout;

namespace vtdl {

class VtdlAboutDialog : public VtqwDialog {
    Q_OBJECT

public:
    // The versions named by the first line of the proxy's banner; empty when
    // not found.
    struct BannerVersions {
        QString proxy;
        QString zrp_client;
        QString romt;
    };

    explicit VtdlAboutDialog(QWidget* parent);

    static BannerVersions parse_banner(const QString& banner);
    // "OpenSSL 3.0.15 3 Sep 2024" gives "3.0.15"; empty for anything else.
    static QString parse_openssl_banner(const QString& banner);

    // The rows as they go to the clipboard (the application command row
    // included, which the dialog does not show).
    const QString& clipboard_text() const { return text_; }

public slots:
    void _copyToClipBoardButtonOnPressed();

private:
    void add_header(QVBoxLayout* layout);
    void add_help_group(QVBoxLayout* layout);
    void add_system_group(QVBoxLayout* layout);
    void add_library_group(QVBoxLayout* layout);
    void add_buttons(QVBoxLayout* layout);
    // A group box; its clipboard heading ends with a ruler of `ruler` dashes.
    QGridLayout* add_group(QVBoxLayout* layout, const QString& title, int ruler);
    void add_row(QGridLayout* grid, const QString& label, const QString& value, bool selectable = false);

    QString text_;
};

}  // namespace vtdl
