// The message box helpers, answered by clicking their buttons once they run
// modally.
#include "widgets/VtqwMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// A copy of what the box showed, taken while it was up, because the box is gone once the helper
// under test returns. The other fields mean something only if `found` is true, so the tests verify
// that first.
struct Seen {
    QString title;
    QString text;
    QString informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    Qt::WindowFlags flags;
    bool found = false;
};

// Once the box runs, note what it shows and hand it to `answer`.
void whenShown(Seen& seen, std::function<void(QMessageBox*)> answer)
{
    // Call this just before the helper that shows the box: the zero timer fires in the box's own
    // event loop, while the caller is blocked. `seen` is held by reference and must outlive that
    // call, while `answer` is copied. With no modal box up, nothing is recorded.
    QTimer::singleShot(0, [&seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.found = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << box->standardButton(b);
        // The order of `buttons()` follows the platform's layout, so it is sorted by enum value.
        // Expected lists must use that order too: Yes, No, Help.
        std::sort(seen.buttons.begin(), seen.buttons.end());
        seen.default_button = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        seen.flags = box->windowFlags();
        // Answering comes last, as it closes the box.
        answer(box);
    });
}

// `which` must be a button of the box, because `button()` returns null for one it does not have.
std::function<void(QMessageBox*)> click(QMessageBox::StandardButton which)
{
    return [which](QMessageBox* box) { QTest::mouseClick(box->button(which), Qt::LeftButton); };
}

}  // namespace

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    void informationExWithoutInformativeTextKeepsThePlainText()
    {
        Seen seen;
        whenShown(seen, click(QMessageBox::Ok));
        const auto result = vtqw::util::information_ex(nullptr, QStringLiteral("Title"), QStringLiteral("Download completed."),
                                                       QString(), QMessageBox::Ok, QMessageBox::Ok);
        QVERIFY(seen.found);
        QCOMPARE(result, QMessageBox::Ok);
        QCOMPARE(seen.title, QStringLiteral("Title"));
        QCOMPARE(seen.text, QStringLiteral("Download completed."));
        // With no informative text the message stays as given. The next test passes one, and the
        // same argument then comes back in bold.
        QCOMPARE(seen.informative, QString());
        QCOMPARE(seen.icon, QMessageBox::Information);
    }

    void informationExMakesTheTextABoldHeadline()
    {
        Seen seen;
        whenShown(seen, click(QMessageBox::No));
        const auto result = vtqw::util::information_ex(nullptr, QString(), QStringLiteral("Headline"),
                                                       QStringLiteral("Detail"), QMessageBox::Yes | QMessageBox::No,
                                                       QMessageBox::Yes);
        QVERIFY(seen.found);
        // The button clicked decides the result, not the default, which is Yes here.
        QCOMPARE(result, QMessageBox::No);
        QCOMPARE(seen.text, QStringLiteral("<b>Headline</b>"));
        QCOMPARE(seen.informative, QStringLiteral("Detail"));
        QCOMPARE(seen.default_button, QMessageBox::Yes);
        QCOMPARE(seen.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
    }

    void informationAddsOnlyTheAskedButtonsAndTheDefault()
    {
        Seen seen;
        whenShown(seen, click(QMessageBox::Yes));
        const auto result = VtqwMessageBox::information(nullptr, QStringLiteral("T"), QStringLiteral("Text"),
                                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Help,
                                                        QMessageBox::No);
        QVERIFY(seen.found);
        QCOMPARE(result, QMessageBox::Yes);
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons,
                 (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No, QMessageBox::Help}));
        QCOMPARE(seen.default_button, QMessageBox::No);
        QVERIFY(seen.flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        // The window type shares its bits with others: Qt::Dialog includes the bit of Qt::Window.
        // Masking and comparing makes sure it is exactly a dialog, whatever hints are set.
        QVERIFY((seen.flags & Qt::WindowType_Mask) == Qt::Dialog);
    }

    void warningDefaultsToTheFirstAcceptButton()
    {
        Seen seen;
        whenShown(seen, click(QMessageBox::Cancel));
        // Help is no button of this box, so the default falls to Ok.
        const auto result = VtqwMessageBox::warning(nullptr, QStringLiteral("T"), QStringLiteral("Text"),
                                                    QMessageBox::Cancel | QMessageBox::Ok, QMessageBox::Help);
        QVERIFY(seen.found);
        QCOMPARE(result, QMessageBox::Cancel);
        QCOMPARE(seen.icon, QMessageBox::Warning);
        // Cancel is named first in the call, yet Ok becomes the default: the button's accepting
        // role counts, not its place in the argument.
        QCOMPARE(seen.default_button, QMessageBox::Ok);
    }

    void closedWithoutAButtonAnswersCancel()
    {
        Seen seen;
        // `reject()` closes the box as Escape would, with no button clicked. The answer is Cancel
        // although this box offers just Yes and No, so callers must be ready for a value they did
        // not ask for.
        whenShown(seen, [](QMessageBox* box) { box->reject(); });
        const auto result = VtqwMessageBox::information(nullptr, QStringLiteral("T"), QStringLiteral("Text"),
                                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        QVERIFY(seen.found);
        QCOMPARE(result, QMessageBox::Cancel);
    }
};

QTEST_MAIN(TestMessageBox)
#include "qtest_message_box.moc"
