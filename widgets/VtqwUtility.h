// Static helpers of the widget kit: lengths that follow the font, standard
// folders and bounds-checked string slicing.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

class VtqwUtility : public QObject {
    Q_OBJECT

public:
    // A length of `units` (plus one) half-ems of the widget's font, in pixels;
    // -1 when the font has neither a point size nor a pixel size.
    static int fontRelativeLength(int units, const QWidget* widget);
    // A column width that shows the widest of `texts` whole in a cell of the
    // widget's font (a text cell or a progress bar drawn in it), at least
    // `minimum` pixels: fixed widths cut the longer texts of other languages.
    static int columnWidthForTexts(const QWidget* widget, const QStringList& texts, int minimum);
    // A square of side `side`, at least 16 pixels.
    static QSize iconSize(int side);

    // Asks for an existing folder as QFileDialog::getExistingDirectory does
    // (folders only); empty when the user cancels. Qt's own dialog gets a
    // sidebar wide enough for its places ("Computer" and the like), which
    // Qt's default width cut short in longer languages.
    static QString chooseFolder(QWidget* parent, const QString& title, const QString& start);

    static QString configFolder();
    static QString dataFolder();
    static QString homeFolder();

    // The text without its last n characters (empty when n exceeds its size).
    static QString choppedCopy(const QString& text, qsizetype n);
    // The substring of exactly `length` characters at `position`, or empty
    // when it does not lie wholly inside the text.
    static QString safeSlice(const QString& text, qsizetype position, qsizetype length);
    // The text from `position` on, or empty when position lies outside it.
    static QString safeTail(const QString& text, qsizetype position);

    // Qt's line breaking allows a break between any two kana, so a katakana
    // word such as a loan word could be split across lines. A WORD JOINER
    // between the letters of each katakana run keeps the word whole; the
    // middle dot between two words still allows a break.
    static constexpr char16_t kWordJoiner = 0x2060;
    static QString joinKatakanaWords(const QString& text);
    // The text without the joiners, for the clipboard and comparisons.
    static QString withoutWordJoiners(const QString& text);
};
