// The locale chosen by the launch, as a value that can be handed around.
#pragma once

#include <QLocale>
#include <QObject>

namespace vtdl {

class VtdlLocale : public QObject {
    Q_OBJECT
public:
    explicit VtdlLocale(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates),
                        QObject* parent = nullptr);
    VtdlLocale& operator=(const VtdlLocale& other);

    // "en" gives en_US and "ja" ja_JP (any case); every other word en_US.
    static QLocale from_word(const QString& word);

    // Makes this locale Qt's default, so that sizes, numbers and dates follow
    // the launch and not the machine's settings.
    void apply() const;

    // The compiler's date ("Aug  5 2026") as the default locale writes a
    // date; English keeps the compiler's own text.
    static QString build_date_text(const QString& compiler_date);

    QLocale locale;
};

}  // namespace vtdl
