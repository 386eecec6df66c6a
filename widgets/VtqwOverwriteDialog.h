// The question for a file that exists in the save folder and differs from
// the server's: the file, both sizes and times, and Overwrite, Skip or Keep
// both, with "Apply to all" for the rest of the download. Closing it skips.
#pragma once

#include "widgets/VtqwDialog.h"

#include <QDateTime>

class QCheckBox;
class QLabel;

class VtqwOverwriteDialog : public VtqwDialog {
    Q_OBJECT

public:
    // The same numbers as the download operation's answers.
    enum class Choice { Overwrite = 0, Skip = 1, KeepBoth = 2 };

    explicit VtqwOverwriteDialog(QWidget* parent);

    void setFile(const QString& name, qint64 existingSize, const QDateTime& existingTime, qint64 newSize,
                 const QDateTime& newTime);

    Choice choice() const { return choice_; }
    bool applyToAll() const;

    static QString sizeText(qint64 bytes);
    static QString timeText(const QDateTime& time);

private:
    void choose(Choice choice);

    Choice choice_ = Choice::Skip;
    QLabel* question_ = nullptr;
    QLabel* existing_size_ = nullptr;
    QLabel* existing_time_ = nullptr;
    QLabel* new_size_ = nullptr;
    QLabel* new_time_ = nullptr;
    QCheckBox* apply_to_all_ = nullptr;
};
