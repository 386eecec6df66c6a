// Static helpers of the widget kit: lengths that follow the font, standard
// folders and bounds-checked string slicing.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class QWidget;

class VtqwUtility : public QObject {
    Q_OBJECT

public:
    // A length of `units` (plus one) half-ems of the widget's font, in pixels;
    // -1 when the font has neither a point size nor a pixel size.
    static int fontRelativeLength(int units, const QWidget* widget);
    // A square of side `side`, at least 16 pixels.
    static QSize iconSize(int side);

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
