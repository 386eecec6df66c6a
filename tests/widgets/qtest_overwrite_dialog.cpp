// The overwrite question on its own: each button gives its answer, the
// keyboard gives the safe one, and "Apply to all" goes along.
#include "widgets/VtqwOverwriteDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

// Needed to keep a Choice in a test data column and fetch it again.
Q_DECLARE_METATYPE(VtqwOverwriteDialog::Choice)

class OverwriteDialogTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        using Choice = VtqwOverwriteDialog::Choice;
        QTest::addColumn<QString>("press");  // a button's object name, or a key
        QTest::addColumn<bool>("toAll");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<int>("result");
        // The result is kept as an int because that is what `finished` carries. Both ways of
        // saving the file accept the dialog, while skipping rejects it.
        QTest::newRow("overwrite") << "overwriteButton" << false << Choice::Overwrite << int(QDialog::Accepted);
        QTest::newRow("keep both, to all") << "keepBothButton" << true << Choice::KeepBoth << int(QDialog::Accepted);
        QTest::newRow("skip, to all") << "skipButton" << true << Choice::Skip << int(QDialog::Rejected);
        QTest::newRow("escape") << "Escape" << false << Choice::Skip << int(QDialog::Rejected);
        // Return must skip just as Escape does, so a hasty key press does not overwrite a file.
        QTest::newRow("return") << "Return" << false << Choice::Skip << int(QDialog::Rejected);
    }

    void answers()
    {
        QFETCH(QString, press);
        QFETCH(bool, toAll);
        QFETCH(VtqwOverwriteDialog::Choice, choice);
        QFETCH(int, result);
        QWidget parent;
        parent.show();
        VtqwOverwriteDialog dialog(&parent);
        const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        dialog.setFile(QStringLiteral("sub/a.txt"), 1536, time, 2048, time.addSecs(60));
        // The spy is in place before the dialog opens, so it also catches a finish that comes too
        // early.
        QSignalSpy finished(&dialog, &QDialog::finished);
        // `open()` does not block, so the test can press the buttons itself.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("overwriteQuestion"))->text().contains(QStringLiteral("sub/a.txt")));
        // A kB is 1024 bytes here: 1536 / 1024 = 1.50.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("existingSize"))->text(), QStringLiteral("1.50 kB (1,536 bytes)"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("newSize"))->text(), QStringLiteral("2.00 kB (2,048 bytes)"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("existingTime"))->text(), VtqwOverwriteDialog::timeText(time));
        // Times one minute apart must read differently, or the two files could not be told apart
        // by age.
        QVERIFY(VtqwOverwriteDialog::timeText(time) != VtqwOverwriteDialog::timeText(time.addSecs(60)));
        // Set before the answer, which closes the dialog.
        dialog.findChild<QCheckBox*>(QStringLiteral("applyToAll"))->setChecked(toAll);
        // "Escape" and "Return" are no button's object name, so the search gives null and the key
        // is sent instead.
        if (auto* button = dialog.findChild<QAbstractButton*>(press))
            button->click();
        else
            QTest::keyClick(&dialog, press == QLatin1String("Escape") ? Qt::Key_Escape : Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        // The dialog is a local object and still exists after closing, so its answer can be read
        // here.
        QCOMPARE(dialog.choice(), choice);
        QCOMPARE(dialog.applyToAll(), toAll);
    }
};

QTEST_MAIN(OverwriteDialogTest)
#include "qtest_overwrite_dialog.moc"
