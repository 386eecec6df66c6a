#include "widgets/VtqwUtility.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFontMetrics>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cmath>

int VtqwUtility::fontRelativeLength(int units, const QWidget* widget)
{
    const QFont font = widget->font();
    const qreal point_size = font.pointSizeF();
    const int pixel_size = font.pixelSize();
    if (point_size < 1 && pixel_size < 1)
        return -1;
    if (point_size < 1)
        return pixel_size * (units + 1);
    // 144 = 72 points per inch, times the two half-ems of one unit.
    return int(std::floor(widget->logicalDpiX() * (units + 1) * point_size / 144.0));
}

int VtqwUtility::columnWidthForTexts(const QWidget* widget, const QStringList& texts, int minimum)
{
    // The cell's margins, its grid line and a progress bar's frame.
    constexpr int kCellPadding = 16;
    const QFontMetrics metrics(widget->font());
    int width = minimum;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text) + kCellPadding);
    return width;
}

namespace {

// Texts of Qt's folder dialog that the program's catalogue translates again,
// so that the dialog uses the program's words (フォルダー, not Qt's ディレクトリ
// and フォルダ) and full-width colons; the program's translator is asked
// before Qt's.
[[maybe_unused]] const char* const kFolderDialogTexts[] = {
    QT_TRANSLATE_NOOP("QFileDialog", "Look in:"),
    QT_TRANSLATE_NOOP("QFileDialog", "Files of type:"),
    QT_TRANSLATE_NOOP("QFileDialog", "Directory:"),
    QT_TRANSLATE_NOOP("QFileDialog", "Directories"),
    QT_TRANSLATE_NOOP("QFileDialog", "File &name:"),
    QT_TRANSLATE_NOOP("QFileDialog", "Folder"),
    QT_TRANSLATE_NOOP("QFileDialog", "File Folder"),
    QT_TRANSLATE_NOOP("QFileDialog", "New Folder"),
    QT_TRANSLATE_NOOP("QFileDialog", "&New Folder"),
    QT_TRANSLATE_NOOP("QFileDialog", "Create New Folder"),
    QT_TRANSLATE_NOOP("QFileDialog", "Create a New Folder"),
    QT_TRANSLATE_NOOP("QFileDialog", "Parent Directory"),
    QT_TRANSLATE_NOOP("QFileDialog", "Go to the parent directory"),
    QT_TRANSLATE_NOOP("QFileDialog", "Find Directory"),
    QT_TRANSLATE_NOOP("QFileDialog", "Could not delete directory."),
    QT_TRANSLATE_NOOP("QFileDialog",
                      "%1\nDirectory not found.\nPlease verify the correct directory name was given."),
    QT_TRANSLATE_NOOP("QFileDialog", "My Computer"),
    QT_TRANSLATE_NOOP("QFileSystemModel", "My Computer"),
    QT_TRANSLATE_NOOP("QFileSystemModel", "Computer"),
};

}  // namespace

QString VtqwUtility::chooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    QPointer<QFileDialog> dialog(new QFileDialog(parent, title, start));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // A native dialog has no such child and keeps its own layout.
    if (auto* sidebar = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"))) {
        sidebar->setTextElideMode(Qt::ElideNone);
        sidebar->setMinimumWidth(sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 4);
    }
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The parent may have gone while the dialog ran, taking the dialog along.
    if (!dialog)
        return QString();
    const QString folder = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog.data();
    return folder;
}

QSize VtqwUtility::iconSize(int side)
{
    const int length = qMax(16, side);
    return QSize(length, length);
}

QString VtqwUtility::configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString VtqwUtility::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString VtqwUtility::homeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString VtqwUtility::choppedCopy(const QString& text, qsizetype n)
{
    if (n <= 0)
        return text;
    return n >= text.size() ? QString() : text.left(text.size() - n);
}

QString VtqwUtility::safeSlice(const QString& text, qsizetype position, qsizetype length)
{
    if (position < 0 || length < 0 || position > text.size() - length)
        return {};
    return text.mid(position, length);
}

QString VtqwUtility::safeTail(const QString& text, qsizetype position)
{
    if (position < 0 || position > text.size())
        return {};
    return text.mid(position);
}

namespace {

// Katakana and their half-width forms, the prolonged sound mark included;
// the middle dot separates words and is left breakable.
bool isKatakanaLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 0x30FB)
        return false;
    return (u >= 0x30A1 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) || (u >= 0xFF66 && u <= 0xFF9F);
}

}  // namespace

QString VtqwUtility::joinKatakanaWords(const QString& text)
{
    QString joined;
    joined.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && isKatakanaLetter(text.at(i - 1)) && isKatakanaLetter(text.at(i)))
            joined += QChar(kWordJoiner);
        joined += text.at(i);
    }
    return joined;
}

QString VtqwUtility::withoutWordJoiners(const QString& text)
{
    QString plain = text;
    plain.remove(QChar(kWordJoiner));
    return plain;
}
