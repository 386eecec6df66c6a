// Progress views under the offscreen platform: the painted progress bars, the
// list item widgets, the directory progress dialog and double clicks.
#include "progress/VtdlDetailProgressWidget.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDirectoryProgressItemDelegate.h"
#include "progress/VtdlDirectoryProgressView.h"
#include "progress/VtdlDownloadEntryDelegate.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "progress/VtdlSummaryProgressWidget.h"
#include "tests/progress/support_entry_items.h"
#include "widgets/VtqwUtility.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

namespace {

// Starts at the origin, so an image of the cell's size holds just the cell; a test that needs a
// margin moves it with translated().
const QRect cell(0, 0, 220, 24);

// Magenta marks the pixels that nobody painted, so an image equal to blank() means that nothing
// was drawn.
QImage blank()
{
    QImage image(cell.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    return image;
}

// Sets only the rectangle in the style option, so no selection, focus or hover state gets into the
// image.
QImage paintCell(const QStyledItemDelegate& delegate, const QModelIndex& index)
{
    QImage image = blank();
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = cell;
    delegate.paint(&painter, option, index);
    return image;
}

// What a progress bar with this value and text looks like in the cell.
QImage expectedBar(int value, const QString& text)
{
    QImage image = blank();
    QPainter painter(&image);
    // Calls the static painter directly, so the delegate tests check which value and text were
    // chosen. paintedBarLooksLikeAProgressBar compares that painter with a real QProgressBar.
    VtdlDownloadEntryDelegate::paintProgressBar(&painter, cell, value, text);
    return image;
}

// Gives dir/f0 to dir/f(count-1), for example d/f0 and d/f1 for a count of 2; a count of 0 gives
// an empty list.
QStringList names(const QString& dir, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(dir + QStringLiteral("/f%1").arg(i));
    return list;
}

// Runs when the modal dialog is up: records what it shows, then closes it.
struct ModalProbe {
    QString title;
    bool updatesEnabled = false;
    QString filesText;
    // Stays false if no progress dialog was modal when the timer fired, which tells a dialog that
    // never opened from one that showed empty texts.
    bool seen = false;
};

// Must be called before the double click: the dialog runs its own event loop inside that call, and
// the zero timer fires there. Probe and entry are captured as pointers, so both have to live until
// the timer has run.
void closeModalLater(ModalProbe* probe, VtdlDownloadEntry* entry)
{
    QTimer::singleShot(0, [probe, entry] {
        auto* dialog = qobject_cast<VtdlDirectoryProgressDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        probe->seen = true;
        probe->title = dialog->windowTitle();
        // Read while the dialog is still up, because the test expects updates to be off again once
        // it has closed.
        probe->updatesEnabled = entry->fileProgressModel()->updatesEnabled();
        probe->filesText = dialog->filesLabel()->text();
        // Only a press is sent, with no release, so the button has to react to the press for the
        // modal loop to end.
        QTest::mousePress(dialog->okButton(), Qt::LeftButton);
    });
}

// Sends two whole clicks instead of a double click event, so the widget has to recognise the pair
// itself. No wait may come between them.
void doubleClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseClick(widget, Qt::LeftButton);
}

}  // namespace

// The tests need no transfer: where state is wanted they emit the signals of a VtdlDownloadEntry
// or fill a file model by hand, and usually read the result right after the emit, so updates have
// to arrive synchronously. The delegate tests rest on the first test, which ties the static bar
// painter to a real QProgressBar. Models, entries and widgets are local to each test, so no state
// passes from one to the next.
class ProgressViewsTest : public QObject {
    Q_OBJECT
private slots:
    void paintedBarLooksLikeAProgressBar();
    void entryDelegatePaintsTheEntryProgress();
    void directoryDelegatePaintsTheFileProgress();
    void detailWidgetFollowsADirectory();
    void detailWidgetOfAnEmptyFile();
    void summaryWidgetStaysHidden();
    void dialogShowsTotalsWhileListing();
    void dialogFollowsTheEntry();
    void doubleClickOpensTheDialogForADirectoryOnly();
};

// The cell's bar is what a QProgressBar of the cell's size shows, drawn
// within the cell only.
void ProgressViewsTest::paintedBarLooksLikeAProgressBar()
{
    // Covers both ends of the range and a value between them, with texts that need not be a
    // percentage.
    for (const auto& [value, text] : {std::pair{0, QStringLiteral("Waiting ...")}, std::pair{40, QStringLiteral("40%")},
                                      std::pair{100, QStringLiteral("Completed")}}) {
        QProgressBar bar;
        bar.resize(cell.size());
        bar.setRange(0, 100);
        bar.setValue(value);
        bar.setAlignment(Qt::AlignHCenter);
        bar.setFormat(text);
        QImage widget = blank();
        // DrawChildren alone leaves out the window background, so pixels that the bar does not
        // paint itself stay magenta, as they do in the painted cell.
        bar.render(&widget, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(expectedBar(value, text), widget);
    }
    // Nothing outside the cell is touched.
    QImage wide(cell.size() + QSize(40, 20), QImage::Format_ARGB32);
    wide.fill(Qt::magenta);
    {
        // The inner block ends the painter before the pixels are read. Moving the cell by (20, 10)
        // in an image 40 wider and 20 taller leaves a margin of 20 pixels at the sides and 10
        // above and below.
        QPainter painter(&wide);
        VtdlDownloadEntryDelegate::paintProgressBar(&painter, cell.translated(20, 10), 70, QStringLiteral("70%"));
    }
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            if (!cell.translated(20, 10).contains(x, y))
                QCOMPARE(wide.pixelColor(x, y), QColor(Qt::magenta));
}

void ProgressViewsTest::entryDelegatePaintsTheEntryProgress()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = addItem(model, QStringLiteral("f"), 100, false);
    emit entry->fileTransferStarted(QStringLiteral("f"), 100);
    // The item was added with a size of 100 bytes, so 40 bytes make 40 percent.
    emit entry->dataTransferred(40);
    VtdlDownloadEntryDelegate delegate;

    const QImage at40 = paintCell(delegate, model.index(0, 1));
    QVERIFY(at40 != blank());
    QCOMPARE(at40, expectedBar(40, QStringLiteral("40%")));
    // A change of the text alone or of the value alone must show in the image, otherwise the
    // equality above would prove little.
    QVERIFY(at40 != expectedBar(40, QStringLiteral("41%")));
    QVERIFY(at40 != expectedBar(80, QStringLiteral("40%")));

    // dataTransferred carries an increment and not a running total: 40 + 60 reaches the 100 bytes.
    emit entry->dataTransferred(60);
    emit entry->fileTransferCompleted(QStringLiteral("f"));
    QCOMPARE(paintCell(delegate, model.index(0, 1)), expectedBar(100, QStringLiteral("Completed")));

    // Other columns are the base class's: the name is drawn as text.
    QVERIFY(paintCell(delegate, model.index(0, 0)) != blank());
    // An index with no entry behind it paints nothing.
    QStandardItemModel other(1, 2);
    QCOMPARE(paintCell(delegate, other.index(0, 1)), blank());
}

void ProgressViewsTest::directoryDelegatePaintsTheFileProgress()
{
    VtdlFileProgressModel model;
    bool added = false;
    qint64 back = 0;
    model.ensure(QStringLiteral("d/a"), -1, &added);
    // The size was unknown (-1) when the row was added and becomes 300 here. With 200 bytes added
    // the share is 66.67 percent, which is shown cut off as 66.
    model.start(QStringLiteral("d/a"), 300, &added, &back);
    model.addBytes(QStringLiteral("d/a"), 200);
    model.add(QStringLiteral("d/b"), -1, true);
    VtdlDirectoryProgressItemDelegate delegate;
    QCOMPARE(paintCell(delegate, model.index(0, 0)), expectedBar(66, QStringLiteral("66%")));
    // The second file was never started and its size is unknown, so its bar is empty and carries
    // the waiting text.
    QCOMPARE(paintCell(delegate, model.index(1, 0)), expectedBar(0, QStringLiteral("Waiting ...")));
    QVERIFY(paintCell(delegate, model.index(0, 2)) != blank());
    QStandardItemModel other(1, 1);
    QCOMPARE(paintCell(delegate, other.index(0, 0)), blank());
}

void ProgressViewsTest::detailWidgetFollowsADirectory()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("trip")));
    VtdlDownloadEntryWidget widget(entry);
    VtdlDetailProgressWidget* detail = widget.detailWidget();
    QCOMPARE(detail->progressBar()->format(), QStringLiteral("Waiting ..."));
    QCOMPARE(detail->width(), 620);

    // A directory's size is not known yet, which -1 stands for, so the size label stays empty
    // instead of showing a number.
    emit entry->fileInformationDetermined(QStringLiteral("/srv"), QStringLiteral("trip"), -1, true);
    QCOMPARE(detail->nameLabel()->text(), QStringLiteral("trip"));
    QVERIFY(!detail->iconLabel()->pixmap().isNull());
    QCOMPARE(detail->iconLabel()->pixmap().size(), QSize(16, 16));
    QCOMPARE(detail->sizeLabel()->text(), QString());

    emit entry->filesAccepted(0, 300 * 1024, 2,
                              QStringList{QStringLiteral("trip/photos/a.jpg"), QStringLiteral("trip/b.txt")});
    QCOMPARE(detail->sizeLabel()->text(), QStringLiteral(" [Listing ...] 300.00 KB"));

    emit entry->fileTransferStarted(QStringLiteral("trip/photos/a.jpg"), 2048);
    // The label drops the leading trip/, the entry's own name, and adds the size of the file.
    QCOMPARE(detail->currentFileLabel()->text(), QStringLiteral("photos/a.jpg (2.00 KB)"));
    emit entry->dataTransferred(1024);
    // While the listing is still open the total may grow, so the bar stays at 0 without a
    // percentage although 1024 bytes have arrived.
    QCOMPARE(detail->progressBar()->value(), 0);
    QCOMPARE(detail->progressBar()->format(), QStringLiteral("In process ..."));

    emit entry->filesListed(true);
    QCOMPARE(detail->sizeLabel()->text(), QStringLiteral("300.00 KB"));
    // 1024 bytes are counted already, so this brings the sum to 30 KB of 300 KB, which is 10
    // percent.
    emit entry->dataTransferred(30 * 1024 - 1024);
    QCOMPARE(detail->progressBar()->value(), 10);
    QCOMPARE(detail->progressBar()->format(), QStringLiteral("10%"));

    // Finishing any file clears the label, even one that is not current.
    emit entry->fileTransferCompleted(QStringLiteral("trip/b.txt"));
    QCOMPARE(detail->currentFileLabel()->text(), QString());
    QCOMPARE(entry->currentFile(), QStringLiteral("trip/photos/a.jpg"));

    emit entry->fileTransferFailed(QStringLiteral("trip/photos/a.jpg"), 0xA005);
    QCOMPARE(detail->progressBar()->format(), QStringLiteral("Failed"));
    // The failure takes the bar back from 10 to 0.
    QCOMPARE(detail->progressBar()->value(), 0);
}

void ProgressViewsTest::detailWidgetOfAnEmptyFile()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("empty")));
    VtdlDownloadEntryWidget widget(entry);
    VtdlDetailProgressWidget* detail = widget.detailWidget();
    emit entry->fileInformationDetermined(QStringLiteral("/srv"), QStringLiteral("empty"), 0, false);
    QCOMPARE(detail->sizeLabel()->text(), QStringLiteral("0 bytes"));
    emit entry->fileTransferStarted(QStringLiteral("empty"), 0);
    QCOMPARE(detail->currentFileLabel()->text(), QString());  // files show no current file
    // Zero of zero bytes yields no percentage, so the bar keeps the waiting text until the
    // completion sets it to 100.
    emit entry->dataTransferred(0);
    QCOMPARE(detail->progressBar()->format(), QStringLiteral("Waiting ..."));
    QCOMPARE(detail->progressBar()->value(), 0);
    emit entry->fileTransferCompleted(QStringLiteral("empty"));
    QCOMPARE(detail->progressBar()->format(), QStringLiteral("Completed"));
    QCOMPARE(detail->progressBar()->value(), 100);
}

void ProgressViewsTest::summaryWidgetStaysHidden()
{
    // Declared before the widget that points to it, so it is destroyed after the widget.
    VtdlDownloadEntry entry(false);
    VtdlDownloadEntryWidget widget(&entry);
    // isVisible() is false for any child of a window that is not shown, so the check on the
    // summary widget means something only after this.
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QVERIFY(widget.detailWidget()->isVisible());
    QVERIFY(!widget.summaryWidget()->isVisible());
    QCOMPARE(entry.entryWidget(), &widget);
}

void ProgressViewsTest::dialogShowsTotalsWhileListing()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = addItem(model, QStringLiteral("d"), -1, true);
    emit entry->filesAccepted(0, 10 * 1024, 10, names(QStringLiteral("d"), 10));
    // Three of the ten files finish with 1024 bytes each, hence 3072 of 10240 bytes in the message
    // and the labels below.
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("d/f%1").arg(i);
        emit entry->fileTransferStarted(path, 1024);
        emit entry->dataTransferred(1024);
        emit entry->fileTransferCompleted(path);
    }
    // Has to come before the dialog is built, since the message is written during construction;
    // the test fails if it does not appear.
    QTest::ignoreMessage(QtDebugMsg,
                         "vtdl::dl::entry::dl_prgs_diag::update_total_bytes_and_files size=0/3072/10240, files=0/3/10");
    // Built after the signals were emitted, so it has to take its totals from the entry's present
    // state.
    VtdlDirectoryProgressDialog dialog(entry);
    QCOMPARE(dialog.filesLabel()->text(), QStringLiteral("3 files / 10 files [Listing files ...]"));
    QCOMPARE(dialog.bytesLabel()->text(), QStringLiteral("3.00 KB / 10.00 KB [Counting total size ...]"));
    QCOMPARE(dialog.currentFileLabel()->text(), QStringLiteral("-"));
    QCOMPARE(dialog.minimumWidth(), 430);
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(dialog.view()->model(), entry->fileProgressModel());
    QVERIFY(dialog.view()->verticalHeader()->isHidden());
    QVERIFY(!dialog.view()->showGrid());
    QCOMPARE(dialog.view()->columnWidth(2), VtqwUtility::fontRelativeLength(40, dialog.view()));
    QVERIFY(qobject_cast<VtdlDirectoryProgressItemDelegate*>(dialog.view()->itemDelegate()));
}

void ProgressViewsTest::dialogFollowsTheEntry()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = addItem(model, QStringLiteral("trip"), -1, true);
    // Built before any file is accepted, so what the labels show below comes from signals received
    // while the dialog exists.
    VtdlDirectoryProgressDialog dialog(entry);
    emit entry->filesAccepted(0, 4096, 2, QStringList{QStringLiteral("trip/photos/a.jpg"), QStringLiteral("trip/b")});
    // Ends the listing, after which the labels drop their bracketed notes.
    emit entry->filesListed(true);
    emit entry->fileTransferStarted(QStringLiteral("trip/photos/a.jpg"), 2048);
    QCOMPARE(dialog.currentFileLabel()->text(), QStringLiteral("photos/a.jpg"));
    emit entry->dataTransferred(2048);
    QCOMPARE(dialog.bytesLabel()->text(), QStringLiteral("2.00 KB / 4.00 KB"));
    emit entry->fileTransferCompleted(QStringLiteral("trip/photos/a.jpg"));
    QCOMPARE(dialog.filesLabel()->text(), QStringLiteral("1 files / 2 files"));
    QCOMPARE(dialog.currentFileLabel()->text(), QStringLiteral("-"));
}

void ProgressViewsTest::doubleClickOpensTheDialogForADirectoryOnly()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* dir = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("d")));
    VtdlDownloadEntry* file = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("f")));
    VtdlDownloadEntryWidget dirWidget(dir);
    VtdlDownloadEntryWidget fileWidget(file);
    emit dir->fileInformationDetermined(QStringLiteral("/srv"), QStringLiteral("d"), -1, true);
    emit file->fileInformationDetermined(QStringLiteral("/srv"), QStringLiteral("f"), 10, false);
    emit dir->filesAccepted(0, 20, 2, names(QStringLiteral("d"), 2));
    // Releases right after construction would count as double clicks.
    QTest::qWait(250);

    // Shared by both halves of the test; it must still be unseen after the file's double click.
    ModalProbe probe;
    closeModalLater(&probe, file);
    doubleClick(&fileWidget);
    QVERIFY(!fileWidget.findChild<VtdlDirectoryProgressDialog*>());
    // Lets the first timer fire while no dialog is open. Left pending, it would run inside the
    // directory's dialog and record the update state of the file's model instead.
    QTest::qWait(20);
    QVERIFY(!probe.seen);

    closeModalLater(&probe, dir);
    doubleClick(&dirWidget);
    // Needs no wait, because the double click returns only after the timer has filled the probe
    // and closed the dialog.
    QVERIFY(probe.seen);
    QCOMPARE(probe.title, QStringLiteral("Detail of transfer on d"));
    QVERIFY(probe.updatesEnabled);
    QCOMPARE(probe.filesText, QStringLiteral("0 files / 2 files [Listing files ...]"));
    QVERIFY(!dir->fileProgressModel()->updatesEnabled());

    // The list keeps following the entry once the dialog has closed.
    emit dir->filesListed(true);
    emit dir->fileTransferStarted(QStringLiteral("d/f0"), 10);
    // 5 of the 20 accepted bytes make the 25 percent, now that the listing is complete.
    emit dir->dataTransferred(5);
    QCOMPARE(dirWidget.detailWidget()->progressBar()->format(), QStringLiteral("25%"));
}

QTEST_MAIN(ProgressViewsTest)
#include "qtest_progress_views.moc"
