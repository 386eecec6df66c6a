/*
 * Shows the connection's security details in three groups and keeps the same content as text for
 * the clipboard. add_group() and add_row() each extend both the widgets and text_, so the order of
 * calls in the constructor fixes the order in both, and a row added without them would be missing
 * from the copy. The text is complete once the constructor returns; the copy button only hands it
 * over.
 */
#include "app/VtdlProtocolInfoDialog.h"

#include "app/VtdlCopyableDialogParts.h"


#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace vtdl {

namespace {

constexpr int kGroupMinimumWidth = 300;

// A macro rather than a constant, because the compiler joins it with the string literal that
// follows it.
#define PROTO_INFO_DLG "vtdl::dl::proto_info_dlg::"

QString or_else(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

// The width the label needs for the longest piece of its text that cannot
// be broken, so that a wrapped fingerprint is never cut off.
int unbreakable_width(const QLabel* label)
{
    const QString text = label->text();
    const QFontMetrics metrics(label->font());
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int widest = 0;
    qsizetype start = 0;
    // Walks the places where a line may break and measures the text between them: "AB CD" has
    // boundaries at 3 and 5, giving "AB " and "CD". The finder returns -1 past the end, which also
    // ends the loop at once for an empty text.
    for (qsizetype end = breaks.toNextBoundary(); end > 0; end = breaks.toNextBoundary()) {
        // Trimmed because a space at the break needs no room on the line.
        widest = qMax(widest, metrics.horizontalAdvance(text.mid(start, end - start).trimmed()));
        start = end;
    }
    // The label's own room around its text.
    const int overhead = QLabel(text).sizeHint().width() - QFontMetrics(QLabel().font()).horizontalAdvance(text);
    // A negative difference counts as 0, so the result is never less than the widest piece.
    return widest + qMax(0, overhead);
}

// An empty grid counts one row already.
int next_row(const QGridLayout* grid)
{
    return grid->count() == 0 ? 0 : grid->rowCount();
}

}  // namespace

// With CustomizeWindowHint the window gets only the decorations listed here, a title and a close
// button.
VtdlProtocolInfoDialog::VtdlProtocolInfoDialog(const VtdlProtocolInfo& info, QWidget* parent)
    : VtqwDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
    qDebug(PROTO_INFO_DLG "ctor ...");
    const QString title = tr("Server and Protocol Information");
    setWindowTitle(title);
    // Must come before the first add_group(), since text_ is only ever appended to.
    text_ = QStringLiteral("[") + title + QStringLiteral("]\n\n");
    auto* layout = new QVBoxLayout(this);

    // The ruler lengths make the English headings equally long in the copy: "Protocol" has 8
    // letters and 51 dashes, "Server key" 10 characters and 49 dashes, 59 in both cases.
    // Translated titles may differ.
    QGridLayout* protocol = add_group(layout, tr("Protocol"), 51);
    add_row(protocol, tr("File transfer protocol:"), QStringLiteral("ZRP"));
    add_row(protocol, tr("Security protocol:"), or_else(info.security_description, tr("None")), true);
    add_row(protocol, tr("Transport protocol:"), info.transport_name);
    // The recording rows appear only when there is a path; the other rows are shown even if their
    // value is empty.
    if (!info.stat_recording_path.isEmpty())
        add_row(protocol, tr("Recording transport:"), info.stat_recording_path, true);
    if (!info.op_stat_recording_path.isEmpty())
        add_row(protocol, tr("Recording operations:"), info.op_stat_recording_path, true);

    QGridLayout* key = add_group(layout, tr("Server key"), 49);
    add_row(key, tr("Server:"), info.server_host, true);
    add_row(key, tr("Algorithm:"), info.server_key_algorithm);
    add_row(key, tr("Fingerprints:"), info.server_key_fingerprint, true);

    QGridLayout* security = add_group(layout, tr("Security"), 51);
    add_row(security, tr("Encryption cipher:"), or_else(info.cipher_description, tr("None or not detected (TLS)")));
    add_row(security, tr("Authentication scheme:"), info.authentication_description);

    add_buttons(layout);
    // The groups span the dialog's width: a strut keeps them at least this
    // wide (a minimum set on a group would override what its rows need), and
    // the window never gets narrower than the layout needs.
    layout->addStrut(kGroupMinimumWidth);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    qDebug(PROTO_INFO_DLG "ctor done.");
}

QGridLayout* VtdlProtocolInfoDialog::add_group(QVBoxLayout* layout, const QString& title, int ruler)
{
    text_ += QStringLiteral("-- ") + title + QLatin1Char(' ') + QString(ruler, QLatin1Char('-')) + QLatin1Char('\n');
    auto* group = new QGroupBox(title, this);
    auto* grid = new QGridLayout(group);
    // Spare width goes to the values, while the names keep the width they need.
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    return grid;
}

void VtdlProtocolInfoDialog::add_row(QGridLayout* grid, const QString& label, const QString& value, bool wrap)
{
    // The copy holds the value as one run of text, without the breaks that wrapping makes on
    // screen.
    text_ += label + QLatin1Char(' ') + value + QLatin1Char('\n');
    const int row = next_row(grid);
    auto* name = new QLabel(label, grid->parentWidget());
    auto* shown = new QLabel(value, grid->parentWidget());
    // Without this the label would guess the format, and a value that looks like markup would be
    // rendered instead of shown as it is.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setWordWrap(wrap);
    // Measured from the label itself, so its text and parent, from which it inherits the font,
    // must already be set.
    if (wrap)
        shown->setMinimumWidth(unbreakable_width(shown));
    grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(shown, row, 1, Qt::AlignTop);
}

void VtdlProtocolInfoDialog::add_buttons(QVBoxLayout* layout)
{
    add_copy_and_ok_buttons(this, layout, tr("Copy to Clip Board"), tr("OK"),
                            [this] { _copyToClipBoardButtonOnPressed(); });
}

void VtdlProtocolInfoDialog::_copyToClipBoardButtonOnPressed()
{
    copy_to_clipboard(this, text_, tr("Confirmation"), tr("The information was copied into the clipboard."), PROTO_INFO_DLG);
}

}  // namespace vtdl
