// What assistive technology reads from the progress views: the painted
// progress cells of both tables, the list item's progress bar, the dialog's
// controls and counters; and that the walking check catches what it should.
#include "progress/VtdlDetailProgressWidget.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDirectoryProgressItemDelegate.h"
#include "progress/VtdlDirectoryProgressView.h"
#include "progress/VtdlDownloadEntryDelegate.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryView.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "tests/progress/support_entry_items.h"
#include "tests/vtdl_accessibility_check.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a cell hands to a screen reader: the name is read out as its content, the description adds
// detail.
struct Read {
    QString name;
    QString description;
};

// Takes the texts from the accessibility interface of the cell, not from the model, so what is
// compared is what assistive technology receives.
Read readCell(QWidget* view, int row, int column)
{
    QAccessibleInterface* cell = vtdl_test::accessibleCell(view, row, column);
    // A missing cell becomes a visible marker, so the comparison fails with a readable message
    // instead of a crash on a null pointer.
    if (!cell)
        return {QStringLiteral("<no cell>"), QString()};
    return {cell->text(QAccessible::Name), cell->text(QAccessible::Description)};
}

}  // namespace

// The tests play the transfer by emitting the signals of an entry and then read the result through
// QAccessible. The last test turns the check on itself, so that a check that finds nothing is
// known to be able to find something.
class ProgressAccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void tableCellsReadTheirProgress();
    void listItemBarReportsValueAndText();
    void directoryDialogIsNamedThroughout();
    void checkFindsUnnamedControls();
};

// The progress cells are painted by a delegate, so their text has to be exposed separately. The
// entries change after the view is shown, which means the cells must read the current state and
// not a copy from when they were first asked.
void ProgressAccessibilityTest::tableCellsReadTheirProgress()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* file = addItem(model, QStringLiteral("movie.mkv"), 1000, false);
    VtdlDownloadEntry* failed = addItem(model, QStringLiteral("broken.bin"), 10, false);
    addItem(model, QStringLiteral("later.iso"), 10, false);
    VtdlDownloadEntryView view;
    view.setModel(&model);
    view.setItemDelegate(new VtdlDownloadEntryDelegate(&view));
    view.resize(640, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    VTDL_VERIFY_ACCESSIBLE(&view);
    QVERIFY(!QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Name).isEmpty());

    emit file->fileTransferStarted(QStringLiteral("movie.mkv"), 1000);
    // 420 of 1000 bytes makes the 42% expected below.
    emit file->dataTransferred(420);
    emit failed->fileTransferStarted(QStringLiteral("broken.bin"), 10);
    emit failed->fileTransferFailed(QStringLiteral("broken.bin"), 5);

    const int progress = VtdlDownloadEntryModel::ProgressColumn;
    const Read running = readCell(&view, 0, progress);
    QCOMPARE(running.name, QStringLiteral("42%"));
    // Only the number is looked for, which leaves the wording of the description free to change.
    QVERIFY2(running.description.contains(QLatin1String("42")), qPrintable(running.description));
    QCOMPARE(readCell(&view, 1, progress).name, QStringLiteral("Failed"));
    // This entry received no transfer signal, so it still reads as waiting.
    QCOMPARE(readCell(&view, 2, progress).name, QStringLiteral("Waiting ..."));
    // The other columns keep reading their shown text.
    QCOMPARE(readCell(&view, 0, VtdlDownloadEntryModel::NameColumn).name, QStringLiteral("movie.mkv"));
}

// Uses one interface pointer for the bar through all steps, so value and description must follow
// the entry while it changes from waiting to running to failed.
void ProgressAccessibilityTest::listItemBarReportsValueAndText()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("album")));
    // Built before the file information arrives, so the widget has to pick up name, size and kind
    // from the signal.
    VtdlDownloadEntryWidget widget(entry);
    emit entry->fileInformationDetermined(QStringLiteral("/srv"), QStringLiteral("album"), 200, false);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(widget.detailWidget()->progressBar());
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QVERIFY2(bar->text(QAccessible::Name).contains(QLatin1String("album")), qPrintable(bar->text(QAccessible::Name)));
    // Qt reads out the number; the status text is the description.
    QCOMPARE(bar->text(QAccessible::Value), QStringLiteral("0"));
    QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("Waiting ..."));
    VTDL_VERIFY_ACCESSIBLE(&widget);

    emit entry->fileTransferStarted(QStringLiteral("album"), 200);
    emit entry->dataTransferred(50);
    // 50 of 200 bytes is 25. The numeric value and the description are separate channels, and both
    // have to be updated.
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 25);
    QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("25%"));
    emit entry->fileTransferFailed(QStringLiteral("album"), 5);
    QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("Failed"));

    // The icon has no text of its own; its name tells the kind, here a file because the entry was
    // not announced as a directory.
    QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(widget.detailWidget()->iconLabel());
    QCOMPARE(icon->text(QAccessible::Name), QStringLiteral("File"));
}

// Two files are listed but only one is started, so the table shows a running and a waiting cell
// side by side.
void ProgressAccessibilityTest::directoryDialogIsNamedThroughout()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = addItem(model, QStringLiteral("trip"), -1, true);
    // The per-file model starts with updates off; without this call it would send no changes to
    // the dialog's table.
    entry->fileProgressModel()->setUpdatesEnabled(true);
    VtdlDirectoryProgressDialog dialog(entry);
    emit entry->filesAccepted(0, 4096, 2, QStringList{QStringLiteral("trip/a.jpg"), QStringLiteral("trip/b.jpg")});
    emit entry->filesListed(true);
    emit entry->fileTransferStarted(QStringLiteral("trip/a.jpg"), 2048);
    // The signal names no file; the bytes go to the one started just before, and 1024 of 2048
    // gives 50%.
    emit entry->dataTransferred(1024);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    VTDL_VERIFY_ACCESSIBLE(&dialog);

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Detail of transfer on trip"));
    QVERIFY(QAccessible::queryAccessibleInterface(dialog.view())->text(QAccessible::Name).contains(
        QLatin1String("trip")));
    const Read first = readCell(dialog.view(), 0, VtdlFileProgressModel::ProgressColumn);
    QCOMPARE(first.name, QStringLiteral("50%"));
    QVERIFY2(first.description.contains(QLatin1String("50")), qPrintable(first.description));
    QCOMPARE(readCell(dialog.view(), 1, VtdlFileProgressModel::ProgressColumn).name, QStringLiteral("Waiting ..."));

    // A counter is named by its caption.
    QAccessibleInterface* bytes = QAccessible::queryAccessibleInterface(dialog.bytesLabel());
    // Each relation pairs an interface with the kind of relation, and first is the widget that
    // acts as the label. Several can be returned, so the test asks whether the caption is among
    // them instead of expecting just one.
    const auto labels = bytes->relations(QAccessible::Label);
    QStringList labelNames;
    for (const auto& relation : labels)
        labelNames << relation.first->text(QAccessible::Name);
    // The group box labels its members too.
    QVERIFY2(labelNames.contains(QStringLiteral("Number of bytes:")), qPrintable(labelNames.join(QLatin1Char('|'))));
}

// The check is only worth something if it fails on the faults it names.
void ProgressAccessibilityTest::checkFindsUnnamedControls()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* named = new QPushButton(QStringLiteral("Start"), &window);
    auto* iconOnly = new QToolButton(&window);
    iconOnly->setObjectName(QStringLiteral("suspend"));
    // Left without a name on purpose: it is hidden further down, and the check must not report
    // what the user cannot reach.
    auto* hidden = new QToolButton(&window);
    auto* bar = new QProgressBar(&window);
    bar->setObjectName(QStringLiteral("overall"));
    // The bar shows a text instead of a percentage, which its value of 10 does not convey. This
    // gives it a second problem besides the missing name.
    bar->setFormat(QStringLiteral("Listing ..."));
    bar->setValue(10);
    layout->addWidget(named);
    layout->addWidget(iconOnly);
    layout->addWidget(hidden);
    layout->addWidget(bar);
    window.show();
    hidden->hide();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QStringList problems = vtdl_test::accessibilityProblems(&window);
    // Three problems are expected: one for the tool button and two for the bar. The count is
    // checked first because a failing QVERIFY2 leaves the test before at() could go out of range.
    QVERIFY2(problems.size() == 3, qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY2(problems.at(0).contains(QLatin1String("QToolButton#suspend: no accessible name")), qPrintable(problems.at(0)));
    QVERIFY2(problems.at(1).contains(QLatin1String("QProgressBar#overall: no accessible name")), qPrintable(problems.at(1)));
    QVERIFY2(problems.at(2).contains(QLatin1String("QProgressBar#overall: shows \"Listing ...\"")),
             qPrintable(problems.at(2)));

    // Supplying exactly what was reported has to clear the list, which shows that each message
    // points to a fault that can be mended this way. The description repeats the shown text word
    // for word.
    iconOnly->setAccessibleName(QStringLiteral("Suspend"));
    bar->setAccessibleName(QStringLiteral("Overall progress"));
    bar->setAccessibleDescription(QStringLiteral("Listing ..."));
    QCOMPARE(vtdl_test::accessibilityProblems(&window), QStringList());
}

QTEST_MAIN(ProgressAccessibilityTest)
#include "qtest_progress_accessibility.moc"
