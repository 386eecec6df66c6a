// Renders the entry table, the entry list and the directory progress dialog
// after a scripted download into PNG files for a person to look at.
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDirectoryProgressView.h"
#include "progress/VtdlDownloadEntryDelegate.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryView.h"
#include "progress/VtdlDownloadEntryWidget.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <QHeaderView>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#ifndef VTDL_SCREENSHOT_DIR
// Used when the build does not define its own directory; being relative, it then depends on where
// the test is started.
#define VTDL_SCREENSHOT_DIR "screenshots"
#endif

namespace {

// A download halfway through: a finished file, a directory in transfer, a
// directory still being listed, a failed file and one not started.
void script(VtdlDownloadEntryModel& model, const std::function<void(VtdlDownloadEntry*)>& added = {})
{
    const QString base = QStringLiteral("/home/share/prepared");
    // Adds the entry, lets the caller see it, and only then sends its information. A widget made
    // in the callback is therefore connected before the first signal goes out.
    auto add = [&](const QString& name, qint64 size, bool directory) {
        VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(name));
        // The default argument is an empty std::function, which tests as false and must not be
        // called.
        if (added)
            added(entry);
        emit entry->fileInformationDetermined(base, name, size, directory);
        return entry;
    };
    VtdlDownloadEntry* done = add(QStringLiteral("report.pdf"), 734003, false);
    VtdlDownloadEntry* trip = add(QStringLiteral("trip"), -1, true);
    VtdlDownloadEntry* music = add(QStringLiteral("music"), -1, true);
    VtdlDownloadEntry* broken = add(QStringLiteral("broken.iso"), 5242880, false);
    add(QStringLiteral("later.zip"), 1048576, false);

    emit done->fileTransferStarted(QStringLiteral("report.pdf"), 734003);
    emit done->dataTransferred(734003);
    emit done->fileTransferCompleted(QStringLiteral("report.pdf"));

    QStringList photos;
    // The number is padded with zeros to four digits, so 5 gives img_0005.jpg.
    for (int i = 0; i < 12; ++i)
        photos.append(QStringLiteral("trip/photos/img_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    emit trip->filesAccepted(0, 12 * 2048 * 1024, 12, photos);
    emit trip->filesListed(false);
    // Five of the twelve photos finish. The sixth stays at 700 of 2048 KB, or 34%, and the seventh
    // fails without having been started, so the dialog shows every kind of row.
    for (int i = 0; i < 5; ++i) {
        emit trip->fileTransferStarted(photos.at(i), 2048 * 1024);
        emit trip->dataTransferred(2048 * 1024);
        emit trip->fileTransferCompleted(photos.at(i));
    }
    emit trip->fileTransferStarted(photos.at(5), 2048 * 1024);
    emit trip->dataTransferred(700 * 1024);
    emit trip->fileTransferFailed(photos.at(6), 0xA003);

    // No filesListed follows for this entry, which keeps it in the listing stage while 20 of 150
    // KB of its first file have arrived.
    emit music->filesAccepted(0, 300 * 1024, 2, QStringList{"music/a.flac", "music/b.flac"});
    emit music->fileTransferStarted(QStringLiteral("music/a.flac"), 150 * 1024);
    emit music->dataTransferred(20 * 1024);

    emit broken->fileTransferStarted(QStringLiteral("broken.iso"), 5242880);
    // A fifth of the file, 1048576 of 5242880 bytes, is in before it fails.
    emit broken->dataTransferred(1048576);
    emit broken->fileTransferFailed(QStringLiteral("broken.iso"), 0xA005);
}

// Shows the widget, renders it twice and writes the second picture. A failed check returns from
// here only, which loses nothing as long as the callers make this their last step.
void save(QWidget& widget, const QString& name)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    const QString path = QDir(QStringLiteral(VTDL_SCREENSHOT_DIR)).filePath(name);
    // Reading the size cells adjusts row heights: paint once so that the
    // picture shows the rows as a second paint on screen would.
    widget.grab();
    // Lets queued layout and row height changes run before the picture that is kept.
    QCoreApplication::processEvents();
    const QPixmap shot = widget.grab();
    QVERIFY(!shot.isNull());
    QVERIFY2(shot.save(path), qPrintable(path));
    QVERIFY(QFileInfo(path).size() > 0);
}

}  // namespace

// Each slot builds a model of its own, plays the same script into it and saves one picture. The
// checks cover only that a file was written; how it looks is left to the person.
class ProgressScreenshots : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before the other slots, so the directory exists when save writes into it.
    void initTestCase() { QVERIFY(QDir().mkpath(QStringLiteral(VTDL_SCREENSHOT_DIR))); }

    // The view is attached after the script has run, so it draws the finished state from the
    // model.
    void table()
    {
        VtdlDownloadEntryModel model;
        model.setUpdatesEnabled(true);
        script(model);
        VtdlDownloadEntryView view;
        view.setShowGrid(false);
        view.setSortingEnabled(false);
        view.verticalHeader()->hide();
        view.setItemDelegate(new VtdlDownloadEntryDelegate(&view));
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setContentsMargins(0, 0, 0, 0);
        view.setModel(&model);
        view.resize(820, 220);
        view.setColumnWidth(0, 160);
        view.setColumnWidth(1, 200);
        view.setColumnWidth(2, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The window lets the last column fill the table.
        view.setColumnWidth(3, view.viewport()->width() - 560 - 2);
        save(view, QStringLiteral("progress_table.png"));
    }

    void list()
    {
        VtdlDownloadEntryModel model;
        // Declared after the model and so destroyed before it: the widgets, owned by the area
        // through content, are gone before the entries they refer to.
        QScrollArea area;
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        // Each widget exists before its entry is filled, as in the window.
        script(model, [&](VtdlDownloadEntry* entry) {
            auto* widget = new VtdlDownloadEntryWidget(entry, content);
            widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            layout->addWidget(widget);
        });
        layout->addStretch();
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(680, 420);
        // One widget for each of the five entries the script adds; this fails if the callback was
        // skipped for one of them.
        QCOMPARE(content->findChildren<VtdlDownloadEntryWidget*>().size(), 5);
        save(area, QStringLiteral("progress_list.png"));
    }

    void dialog()
    {
        VtdlDownloadEntryModel model;
        script(model);
        // Row 1 is the directory "trip", the second entry the script adds; changing the order
        // there would open the dialog on another entry.
        VtdlDownloadEntry* trip = model.entryAt(1);
        trip->fileProgressModel()->setUpdatesEnabled(true);
        // Opened only after the script has ended, so the dialog must build its whole picture from
        // the stored state, with no signals to help.
        VtdlDirectoryProgressDialog dialog(trip);
        dialog.setWindowTitle(QStringLiteral("Detail of transfer on trip"));
        save(dialog, QStringLiteral("progress_dialog.png"));
    }
};

QTEST_MAIN(ProgressScreenshots)
#include "qtest_progress_screenshots.moc"
