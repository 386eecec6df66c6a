/*
 * Builds all widgets once in the constructor and leaves the value labels empty, so setFile() has
 * to run before the dialog is shown. The three buttons all go through choose(), which stores the
 * answer and closes the dialog. The caller then reads choice() and applyToAll(). Escape or the
 * title bar bypasses choose(), which leaves a new dialog's choice at its initial Skip.
 */
#include "widgets/VtqwOverwriteDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

VtqwOverwriteDialog::VtqwOverwriteDialog(QWidget* parent) : VtqwDialog(parent)
{
    setObjectName(QStringLiteral("overwriteDialog"));
    setWindowTitle(tr("File exists"));
    auto* layout = new QVBoxLayout(this);
    question_ = new QLabel(this);
    question_->setWordWrap(true);
    // A file name that looks like HTML is shown literally instead of being rendered.
    question_->setTextFormat(Qt::PlainText);
    question_->setObjectName(QStringLiteral("overwriteQuestion"));
    layout->addWidget(question_);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("In the folder"), this), 0, 1);
    grid->addWidget(new QLabel(tr("On the server"), this), 0, 2);
    grid->addWidget(new QLabel(tr("Size"), this), 1, 0);
    grid->addWidget(new QLabel(tr("Modified"), this), 2, 0);
    existing_size_ = new QLabel(this);
    existing_time_ = new QLabel(this);
    new_size_ = new QLabel(this);
    new_time_ = new QLabel(this);
    existing_size_->setObjectName(QStringLiteral("existingSize"));
    existing_time_->setObjectName(QStringLiteral("existingTime"));
    new_size_->setObjectName(QStringLiteral("newSize"));
    new_time_->setObjectName(QStringLiteral("newTime"));
    grid->addWidget(existing_size_, 1, 1);
    grid->addWidget(existing_time_, 2, 1);
    grid->addWidget(new_size_, 1, 2);
    grid->addWidget(new_time_, 2, 2);
    layout->addLayout(grid);

    apply_to_all_ = new QCheckBox(tr("Apply to all"), this);
    apply_to_all_->setObjectName(QStringLiteral("applyToAll"));
    layout->addWidget(apply_to_all_);

    auto* buttons = new QDialogButtonBox(this);
    // The button box's accepted() and rejected() stay unconnected: Overwrite and Keep both share
    // AcceptRole, so each button's clicked() carries its own choice.
    const auto add = [&](const QString& text, const char* name, QDialogButtonBox::ButtonRole role, Choice choice) {
        QPushButton* button = buttons->addButton(text, role);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, [this, choice] { choose(choice); });
        return button;
    };
    add(tr("Overwrite"), "overwriteButton", QDialogButtonBox::AcceptRole, Choice::Overwrite);
    add(tr("Keep both"), "keepBothButton", QDialogButtonBox::AcceptRole, Choice::KeepBoth);
    // Skip is the safe answer: Enter and Escape give it.
    QPushButton* skip = add(tr("Skip"), "skipButton", QDialogButtonBox::RejectRole, Choice::Skip);
    skip->setDefault(true);
    skip->setFocus();
    layout->addWidget(buttons);
}

void VtqwOverwriteDialog::setFile(const QString& name, qint64 existingSize, const QDateTime& existingTime,
                                  qint64 newSize, const QDateTime& newTime)
{
    question_->setText(tr("\"%1\" exists in the folder and differs from the file on the server.").arg(name));
    existing_size_->setText(sizeText(existingSize));
    existing_time_->setText(timeText(existingTime));
    new_size_->setText(sizeText(newSize));
    new_time_->setText(timeText(newTime));
}

bool VtqwOverwriteDialog::applyToAll() const
{
    return apply_to_all_->isChecked();
}

QString VtqwOverwriteDialog::sizeText(qint64 bytes)
{
    // The exact count too: two files a few bytes apart show the same rounded size.
    const QLocale locale;
    // The traditional format divides by 1024: 1536 gives "1.50 kB (1,536 bytes)" in an English
    // locale.
    return tr("%1 (%2 bytes)")
        .arg(locale.formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat), locale.toString(bytes));
}

QString VtqwOverwriteDialog::timeText(const QDateTime& time)
{
    // An invalid time, such as a default QDateTime, shows as two dashes; valid ones become local
    // time, so both columns compare directly.
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat) : QStringLiteral("--");
}

// Keep both accepts too, so the dialog's result code alone can't tell it from Overwrite.
void VtqwOverwriteDialog::choose(Choice choice)
{
    // Stored before closing, because accept() and reject() emit signals whose slots may already
    // read choice().
    choice_ = choice;
    if (choice == Choice::Skip)
        reject();
    else
        accept();
}
