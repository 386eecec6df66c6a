/*
 * Inspects a laid-out window and returns every defect it finds as a line of text, so an empty list
 * means that nothing was found. The walk starts in faults(), which checks the title width and then
 * sends each visible widget of that window through the size and overlap checks, wrapping labels
 * also through the katakana check and item views through the cell check. The checks share no state
 * and read the current geometry, so the window must be shown and have its final size first. Taking
 * a picture is independent of them.
 */
#include "support_layout_check.h"

#include "widgets/VtqwMessageBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QSizeGrip>
#include <QStyle>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

namespace layoutcheck {
namespace {

// Names a widget in a fault line by its class and at most 60 characters of its text. Widgets other
// than labels, buttons and group boxes get empty quotes.
QString described(const QWidget* w)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    else if (const auto* group = qobject_cast<const QGroupBox*>(w))
        text = group->title();
    return QString::fromLatin1(w->metaObject()->className()) + " \"" + text.left(60) + "\"";
}

bool is_katakana(QChar c)
{
    const char16_t u = c.unicode();
    // U+30FB, the middle dot, lies inside the block but separates words, so a break beside it is
    // allowed. The long vowel mark U+30FC counts as a letter, and so do the small phonetic
    // extensions from U+31F0.
    return u != 0x30FB && ((u >= 0x30A1 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF));
}

// A label narrower or lower than its text needs.
QStringList size_faults(const QWidget* w)
{
    QStringList found;
    const auto* label = qobject_cast<const QLabel*>(w);
    // The height a wrapping label needs depends on the width it really has, so it is asked for
    // that width and skips the general size check below.
    if (label && label->wordWrap()) {
        if (label->height() < label->heightForWidth(label->width()))
            found << described(w) + " wrapped text cut";
        return found;
    }
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    // An icon-only button draws its icon scaled; only text can be cut.
    if (button && button->text().isEmpty())
        return found;
    if (!label && !button && !qobject_cast<const QGroupBox*>(w))
        return found;
    const QSize needed = w->minimumSizeHint();
    if (w->width() < needed.width() || w->height() < needed.height())
        found << described(w) + QString(" clipped (%1x%2, needs %3x%4)")
                                    .arg(w->width())
                                    .arg(w->height())
                                    .arg(needed.width())
                                    .arg(needed.height());
    return found;
}

QStringList overlap_faults(const QWidget* w, const QList<QWidget*>& widgets)
{
    QStringList found;
    for (const QWidget* other : widgets) {
        // Geometry is relative to the parent, so only siblings can be compared. Comparing the
        // pointers reports each pair once, not once from either side.
        if (other == w || !other->isVisible() || other->parentWidget() != w->parentWidget() || !(w < other))
            continue;
        // The size grip sits in the corner over whatever is there.
        if (other->isWindow() || w->isWindow() || qobject_cast<const QSizeGrip*>(other) ||
            qobject_cast<const QSizeGrip*>(w))
            continue;
        // Edges that merely touch do not intersect: x from 0 to 9 beside x from 10 to 19 is no
        // overlap.
        if (w->geometry().intersects(other->geometry()))
            found << described(w) + " overlaps " + described(other);
    }
    return found;
}

// The width a label's text gets: its contents less margin and indent.
int text_width(const QLabel* label)
{
    int width = label->contentsRect().width() - 2 * label->margin();
    // The indent counts on one side only, the margin on both: 200 px of contents with margin 4 and
    // indent 10 leave 200 - 8 - 10 = 182. With a negative indent and a frame, QLabel uses half the
    // width of an "x".
    if (label->indent() > 0)
        width -= label->indent();
    else if (label->indent() < 0 && label->frameWidth() > 0)
        width -= label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    return width;
}

// The base class has no common word wrap property, so each view type is asked itself. Other views
// count as not wrapping, and a cell too narrow there is a fault at once.
bool wrap_of(const QAbstractItemView* view)
{
    if (const auto* table = qobject_cast<const QTableView*>(view))
        return table->wordWrap();
    if (const auto* list = qobject_cast<const QListView*>(view))
        return list->wordWrap();
    return false;
}

// Cells narrower than their text: the view elides them ("コンピ...").
QStringList view_faults(const QAbstractItemView* view)
{
    QStringList found;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return found;
    const auto* header = [view]() -> QHeaderView* {
        if (auto* table = qobject_cast<const QTableView*>(view))
            return table->horizontalHeader();
        return nullptr;
    }();
    // At most the first 50 rows are examined, which keeps large models quick. Faults further down
    // go unreported.
    const int rows = qMin(model->rowCount(view->rootIndex()), 50);
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
        // This skips the cells of the column too, not just its header. A stretched last section
        // takes whatever width is left over.
        if (header && (header->isSectionHidden(column) ||
                       (header->stretchLastSection() && column == header->count() - 1)))
            continue;
        if (header && !header->isHidden()) {
            const int wanted = header->sectionSizeHint(column);
            if (header->sectionSize(column) < wanted)
                found << QString("%1 header \"%2\" cut (%3, needs %4)")
                             .arg(QString::fromLatin1(view->metaObject()->className()),
                                  model->headerData(column, Qt::Horizontal).toString())
                             .arg(header->sectionSize(column))
                             .arg(wanted);
        }
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            const QRect cell = view->visualRect(index);
            if (cell.isEmpty())
                continue;
            const QSize wanted = view->sizeHintForIndex(index);
            if (cell.width() >= wanted.width())
                continue;
            // A wrapping view may put the text on more lines: then the lines
            // must fit the row and every word its line.
            const QFontMetrics metrics(view->font());
            const int text_width = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, text).width();
            // The size hint includes padding and icon, and subtracting the bare text width
            // isolates them. With a cell of 90, a hint of 120 and text of 100, 20 px are not text
            // and 70 remain for it.
            const int room = cell.width() - (wanted.width() - text_width);
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text);
            // A single word wider than the room makes the wrapped rectangle wider than the room,
            // so the width test catches words that cannot be broken.
            const bool wraps = wrap_of(view) && wrapped.width() <= room && wrapped.height() <= cell.height();
            if (!wraps)
                found << QString("%1 cell \"%2\" elided (%3x%4, needs %5)")
                             .arg(QString::fromLatin1(view->metaObject()->className()), text)
                             .arg(cell.width())
                             .arg(cell.height())
                             .arg(wanted.width());
        }
    }
    return found;
}

}  // namespace

// Lays the text out again at the given width instead of reading the widget's own lines. Rich and
// plain text take separate routes, but both end in check_layout().
QStringList katakana_breaks(const QWidget* widget, const QString& text, int width)
{
    QStringList found;
    auto check_layout = [&](const QTextLayout& layout, const QString& block) {
        // Starts at the second line, since the start of the first is no break. In "接続サーバー" broken
        // at 4, "ー" and "バ" meet at the break and the entry reads "接続サー/バー".
        for (int i = 1; i < layout.lineCount(); ++i) {
            const int at = layout.lineAt(i).textStart();
            // Joiners are zero-width: the letters on both sides count.
            int before = at - 1;
            while (before >= 0 && block.at(before) == QChar(0x2060))
                --before;
            if (before >= 0 && at < block.size() && is_katakana(block.at(before)) && is_katakana(block.at(at)))
                found << block.mid(qMax(0, at - 4), 4) + "/" + block.mid(at, 4);
        }
    };
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setDefaultFont(widget->font());
        document.setHtml(text);
        // A document has a margin by default, which would make the lines narrower than the width
        // asked for.
        document.setDocumentMargin(0);
        document.setTextWidth(width);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.layout())
                check_layout(*block.layout(), block.text());
        }
        return found;
    }
    // QTextLayout handles one paragraph and does not break at a newline, so each line of the text
    // gets a layout of its own.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, widget->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // Each line needs its width before the next one is created, because the next starts where
        // this one ended. An invalid line means the text is used up.
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine())
            l.setLineWidth(width);
        layout.endLayout();
        check_layout(layout, line);
    }
    return found;
}

QStringList faults(const QWidget* window)
{
    QStringList found;
    if (window->width() < VtqwMessageBox::titleRoomWidth(window))
        found << QString("title \"%1\" shortened by the title bar (width %2, needs %3)")
                     .arg(window->windowTitle())
                     .arg(window->width())
                     .arg(VtqwMessageBox::titleRoomWidth(window));
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // findChildren() also descends into dialogs owned by this window. Their widgets belong to
        // another window and are left out.
        if (!w->isVisible() || w->window() != window)
            continue;
        found << size_faults(w) << overlap_faults(w, widgets);
        if (const auto* label = qobject_cast<const QLabel*>(w); label && label->wordWrap()) {
            for (const QString& broken : katakana_breaks(label, label->text(), text_width(label)))
                found << described(w) + " breaks a katakana word: " + broken;
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
            found << view_faults(view);
    }
    return found;
}

QString screenshot(QWidget* window, const QString& name)
{
    QString dir = qEnvironmentVariable("VTDL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // A directory that could not be created shows up here as a failed save, and so as an empty
    // path.
    return window->grab().save(path) ? path : QString();
}

}  // namespace layoutcheck
