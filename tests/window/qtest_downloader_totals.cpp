// What the window shows of a download against the real terminal proxy is
// true: the totals from the transfer's first announcement, the states after
// a retry, the free-space question for folders, suspended items, the names a
// screen reader hears, and the window size kept for the next launch.
#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlPreferences.h"
#include "fs/base/VtfsUtility.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "support_window_harness.h"
#include "window_ui.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <signal.h>

#include <set>

using wintest::WindowHarness;
using State = VtdlDownloader::DlState;

namespace {

using wintest::label_text;
using wintest::press;
using wintest::save_screenshot;
using wintest::tool_button;

// Many small folders, a few top-level files and an empty folder; with
// folders_only no file at the top. Returns the bytes and files per item.
struct Tree {
    // The sum of all values in itemBytes; folder_heavy adds each size to both, and the tests
    // compare one with the status bar and the other with the rows.
    qint64 bytes = 0;
    int files = 0;
    // Keyed by top-level name, one key for each row expected in the entry model, so its size() is
    // also the expected row count.
    QHash<QString, qint64> itemBytes;
};

Tree folder_heavy(const wintest::ServerTree& server, int folders, bool folders_only = false)
{
    Tree tree;
    // A fixed seed gives the same sizes on every run, so a failure can be repeated.
    QRandomGenerator random(20);
    for (int f = 0; f < folders; ++f) {
        // Padded to two digits, so that sorting by name is also sorting by number up to album 99.
        const QString folder = QStringLiteral("album %1").arg(f, 2, 10, QLatin1Char('0'));
        // The counts go 2, 3, 4, 5 and round again, 14 files for every four folders. 45 folders
        // hold 11 * 14 + 2 = 156 files, and the two at the top make 158.
        const int count = 2 + f % 4;
        for (int i = 0; i < count; ++i) {
            // 20000 to 59999 bytes, as bounded() leaves out its upper limit.
            const qint64 size = 20000 + random.bounded(40000);
            server.random_file(folder + QStringLiteral("/photo %1.jpg").arg(i), size);
            tree.bytes += size;
            tree.itemBytes[folder] += size;
            ++tree.files;
        }
    }
    server.folder(QStringLiteral("empty folder"));
    // Entered although it is 0: without the key the row count expected from itemBytes would be one
    // short.
    tree.itemBytes[QStringLiteral("empty folder")] = 0;
    if (!folders_only) {
        server.random_file(QStringLiteral("readme.txt"), 1500);
        server.random_file(QStringLiteral("zz notes.txt"), 700);
        tree.itemBytes[QStringLiteral("readme.txt")] = 1500;
        tree.itemBytes[QStringLiteral("zz notes.txt")] = 700;
        tree.bytes += 2200;
        tree.files += 2;
    }
    return tree;
}

// Runs a download through its countdowns and the user's "Re-start
// transfer" until it has completed.
bool run_to_completion(WindowHarness& h)
{
    QToolButton* resume = tool_button(*h.window, "resumeButton");
    // One round deals with one stop, either a countdown or a wait for the user. The limit of four
    // keeps a transfer that fails every time from looping for ever; the last wait then reports the
    // failure.
    for (int round = 0; round < 4 && !h.window->is_completed(); ++round) {
        // Wakes up when there is something to do: the end, a countdown, or a usable resume button.
        // The button counts only when the connection is gone or the transfer is suspended, so
        // being enabled is not enough by itself.
        if (!h.wait_for([&] {
                return h.window->is_completed() || h.window->is_in_auto_resume() ||
                       (resume->isEnabled() &&
                        (!h.window->is_connected() || h.window->dl_state() == VtdlDownloader::DlState::Suspended));
            }))
            return false;
        if (h.window->is_in_auto_resume()) {
            h.advance_clock(VtdlDownloader::kAutoResumeSeconds + 1);
            // Lets the countdown end before the next round looks; otherwise that round would find
            // the same countdown and use up a turn on it.
            h.wait_for([&] { return !h.window->is_in_auto_resume(); }, 5000);
        } else if (!h.window->is_completed()) {
            // The wait above also ends on completion, and then nothing may be re-started, hence
            // the condition on this branch.
            resume->defaultAction()->trigger();
        }
    }
    // Completion can be seen while the connection is still up, so both are waited for before the
    // caller compares files.
    return h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); });
}

}  // namespace

class DownloaderTotalsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy")),
                 "the staged proxy is built with the tests");
    }

    // The status bar shows the transfer's announced total from its first
    // progress on and never another one; every item ends with its true size.
    void folderHeavyTotalsFromTheFirstProgress_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("list style") << QString();
        QTest::newRow("table style") << QStringLiteral("progressStyle=table");
    }
    void folderHeavyTotalsFromTheFirstProgress()
    {
        QFETCH(QString, query);
        WindowHarness h(query + QStringLiteral("&speed=4M"));
        // 45 albums, the empty folder and two files at the top: 48 items with 158 files.
        const Tree tree = folder_heavy(h.server, 45);
        h.folder_answer = h.destination();
        QVERIFY(h.start());

        const QString total = VtfsUtility::dataSizeText(tree.bytes);
        const QString files = QStringLiteral(" / %1").arg(tree.files);
        QStringList wrong;
        int seen = 0;
        QTimer watch;
        // Collects mismatches instead of checking on the spot, because QVERIFY inside a lambda
        // would leave only the lambda and the test would run on. It fires while wait_for lets
        // events through, and the variables it refers to are declared before the timer, so they
        // outlive it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (h.window->dl_state() != State::Transferring)
                return;
            const QString data = label_text(*h.window, "dataLabel");
            const QString count = label_text(*h.window, "filesLabel");
            ++seen;
            // Only the part after the slash is compared, for instance " / 158", since the number
            // before it grows all the time.
            if (!data.endsWith(QStringLiteral(" / ") + total) || !count.endsWith(files))
                wrong.append(count + QLatin1Char(' ') + data);
        });
        watch.start(5);
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        // The first progress: the announced totals are there already.
        QVERIFY2(label_text(*h.window, "dataLabel").endsWith(QStringLiteral(" / ") + total),
                 qPrintable(label_text(*h.window, "dataLabel")));
        QVERIFY(label_text(*h.window, "filesLabel").endsWith(files));
        // And each item its own share: sizes final, percentages from the start.
        for (int row = 0; row < h.window->entry_model()->rowCount(); ++row) {
            const VtdlDownloadEntry* entry = h.window->entry_model()->entryAt(row);
            // Checked while the transfer is still running, so a folder whose size is only settled
            // once its files have arrived fails here, though it would pass the same check after
            // completion.
            QVERIFY2(entry->isSizeFixed(), qPrintable(entry->name()));
            QCOMPARE(entry->totalSize(), tree.itemBytes.value(entry->name()));
        }
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        watch.stop();
        // Guards the next check: with hardly any samples taken, an empty list of mismatches would
        // prove nothing.
        QVERIFY(seen > 10);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(QLatin1Char('\n'))));
        QVERIFY(h.destination_matches());

        VtdlDownloadEntryModel* model = h.window->entry_model();
        // Equal counts rule out missing and surplus rows, which the loop below could not notice
        // because it only walks over the rows that are there.
        QCOMPARE(model->rowCount(), tree.itemBytes.size());
        for (int row = 0; row < model->rowCount(); ++row) {
            const VtdlDownloadEntry* entry = model->entryAt(row);
            QVERIFY2(entry->isCompleted(), qPrintable(entry->name()));
            QVERIFY2(entry->isSizeFixed(), qPrintable(entry->name()));
            QCOMPARE(entry->totalSize(), tree.itemBytes.value(entry->name()));
        }
        // arg() replaces both %1 with the same number, giving "Files 158 / 158".
        QCOMPARE(label_text(*h.window, "filesLabel"), QStringLiteral("Files %1 / %1").arg(tree.files));
        QCOMPARE(label_text(*h.window, "dataLabel"), QStringLiteral("Data %1 / %1").arg(total));
        // The whole text is compared, so a leftover time or state after the percentage fails too.
        QCOMPARE(label_text(*h.window, "estimateLabel"), QStringLiteral("100%"));
    }

    // A file fails, the user re-starts and the retry delivers it: nothing
    // says Failed any more and every file counts.
    void nothingFailedAfterASuccessfulRetry()
    {
        WindowHarness h(QStringLiteral("speed=4M"));
        const Tree tree = folder_heavy(h.server, 12);
        // The path has to exist in the tree: album 03 gets 2 + 3 % 4 = 5 files, photo 0 to photo
        // 4, so photo 1 is there.
        h.server.faults("fail=album 03/photo 1.jpg:0xA005\n");
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        // Once set it stays set. The failure is gone from the model after the retry, so it has to
        // be caught by polling while it lasts.
        bool failed_seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            VtdlDownloadEntryModel* model = h.window->entry_model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const VtdlDownloadEntry* entry = model->entryAt(row);
                if (entry->isFailed() && entry->failureText().startsWith(QStringLiteral("album 03/photo 1.jpg: ")))
                    failed_seen = true;
            }
        });
        watch.start(5);
        QVERIFY2(run_to_completion(h), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        watch.stop();
        // Without this the test would also pass if the file had never failed, and the checks on
        // the retry would be empty.
        QVERIFY(failed_seen);
        QVERIFY(h.destination_matches());
        VtdlDownloadEntryModel* model = h.window->entry_model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const VtdlDownloadEntry* entry = model->entryAt(row);
            QVERIFY2(entry->isCompleted() && !entry->isFailed(), qPrintable(entry->name()));
            QCOMPARE(entry->statusText(), QStringLiteral("Completed"));
            // An invalid QVariant means the model gives the row no colour and no tooltip of its
            // own, so no mark of the earlier failure is left in the view.
            QVERIFY(!model->data(model->index(row, 0), Qt::ForegroundRole).isValid());
            QVERIFY(!model->data(model->index(row, 0), Qt::ToolTipRole).isValid());
        }
        // 12 albums hold 3 * 14 = 42 files, with the two at the top 44. The file that failed and
        // was fetched again must count exactly once.
        QCOMPARE(label_text(*h.window, "filesLabel"), QStringLiteral("Files %1 / %1").arg(tree.files));
    }

    // Only folders: their sizes are known once the transfer has announced
    // its files, and that is when the question comes.
    void freeSpaceQuestionForFoldersOnly()
    {
        WindowHarness h(QStringLiteral("speed=1M"));
        const Tree tree = folder_heavy(h.server, 20, true);
        // 20 albums hold 5 * 14 = 70 files of at least 20000 bytes, so 1400000 at the least, well
        // above the 500000 reported as free below.
        QVERIFY(tree.bytes > 1000000);
        h.folder_answer = h.destination();
        h.answer_box = [](QMessageBox* box) {
            // Cancel goes to this question alone; the other boxes are acknowledged, so the exit
            // waited for below follows from this answer.
            return box->windowTitle() == QStringLiteral("Not enough free space") ? QMessageBox::Cancel
                                                                                 : QMessageBox::Ok;
        };
        QVERIFY(h.start());
        // Replaced right after start(), before the waiting below lets the transfer go on; the
        // answer is the same for whatever path is asked about.
        h.window->desktop()->set_free_space_source([](const QString&) { return qint64(500000); });
        QVERIFY(h.wait_for([&] { return h.exited; }));
        QCOMPARE(h.exit_code, 0);
        QString question;
        for (const QString& box : std::as_const(h.boxes))
            if (box.startsWith(QStringLiteral("Not enough free space|")))
                question = box;
        // The full size of the tree has to be named, which shows that the folders' contents were
        // counted. If the question never came the string is empty and this fails.
        QVERIFY2(question.contains(VtfsUtility::dataSizeText(tree.bytes)), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY2(h.boxes.last().endsWith(QStringLiteral("Download aborted.")), qPrintable(h.boxes.join(QLatin1Char('\n'))));
    }

    // Mid-way and suspended, in both languages: the pictures for a person to
    // look at, and the suspended texts where the items and the status bar are.
    void suspendedFolderHeavyDownload_data()
    {
        QTest::addColumn<bool>("japanese");
        QTest::newRow("English") << false;
        QTest::newRow("Japanese") << true;
    }
    void suspendedFolderHeavyDownload()
    {
        QFETCH(bool, japanese);
        QTranslator translator;
        if (japanese) {
            QVERIFY(translator.load(QStringLiteral(VTDL_STAGING_DIR_VALUE "/i18n/vtdl_ja.qm")));
            // Installed before the harness is made, so texts are already Japanese when the window
            // is built. Qt does not take ownership, so the translator has to stay alive as long as
            // it is installed.
            QCoreApplication::installTranslator(&translator);
        }
        WindowHarness h(japanese ? QStringLiteral("locale=ja&speed=1M") : QStringLiteral("speed=1M"));
        folder_heavy(h.server, 30);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        h.window->resize(760, 520);
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        VtdlDownloadEntryModel* model = h.window->entry_model();
        // Row 6 is the seventh of 33 items, so the download is well under way when the picture is
        // taken.
        QVERIFY(h.wait_for([&] { return model->entryAt(6)->isStarted(); }));
        // The items being downloaded in view.
        const auto show_current_items = [&] {
            // Goes from the bottom up, so the last item scrolled to is the topmost unfinished one,
            // and that is the one sure to be in view. Entries without a widget are passed over.
            // The margin of 200 keeps some neighbours visible as well.
            for (int row = model->rowCount() - 1; row >= 0; --row) {
                const VtdlDownloadEntry* entry = model->entryAt(row);
                if (entry->isStarted() && !entry->isCompleted() && entry->entryWidget())
                    h.window->findChild<QScrollArea*>()->ensureWidgetVisible(entry->entryWidget(), 0, 200);
            }
        };
        QTest::qWait(700);
        show_current_items();
        // Lets the scrolling be painted before the picture is taken.
        QTest::qWait(100);
        const QString suffix = japanese ? QStringLiteral("_ja") : QString();
        save_screenshot(h.window.get(), QStringLiteral("window_folders_midway") + suffix);

        press(tool_button(*h.window, "suspendButton"));
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Suspended; }));
        show_current_items();
        QTest::qWait(300);
        save_screenshot(h.window.get(), QStringLiteral("window_folders_suspended") + suffix);
        // Looked up in the entry's own translation context, so the same comparison works for both
        // rows; without a translator it returns the English source text.
        const QString suspended = QCoreApplication::translate("VtdlDownloadEntry", "Suspended");
        int reading_suspended = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const VtdlDownloadEntry* entry = model->entryAt(row);
            if (entry->isStarted() && !entry->isCompleted())
                reading_suspended += entry->statusText().startsWith(suspended) ? 1 : 0;
        }
        // Unfinished items need not all read so, but one has to; with no started item left the
        // count would be 0 and the test would fail rather than pass unnoticed.
        QVERIFY(reading_suspended >= 1);
        const QString estimate = label_text(*h.window, "estimateLabel");
        // section() takes what follows the placeholder, in English ", suspended", so the
        // percentage reached may be any number.
        QVERIFY2(estimate.endsWith(QCoreApplication::translate("VtdlTransferEstimate", "%1%, suspended")
                                       .section(QStringLiteral("%1%"), 1)),
                 qPrintable(estimate));
        press(tool_button(*h.window, "resumeButton"));
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QVERIFY(h.destination_matches());
        // The window is closed before the translator is removed, so it does not have to change its
        // language on the way out.
        h.close_window();
        if (japanese)
            QCoreApplication::removeTranslator(&translator);
    }

    // A proxy that stops answering in the middle: the time left goes (nothing
    // is known to arrive) instead of keeping its last value, and comes back
    // with the bytes.
    void timeLeftGoesWhileNothingArrives()
    {
        WindowHarness h(QStringLiteral("speed=2M"));
        h.server.sample_tree(16 * 1024 * 1024);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        const auto shows_left = [&] { return label_text(*h.window, "estimateLabel").endsWith(QStringLiteral(" left")); };
        QVERIFY(h.wait_for(shows_left));
        // Taken once and used for both signals, so exactly the processes that were stopped are
        // continued.
        const std::set<pid_t> proxies = wintest::child_proxies();
        QVERIFY(!proxies.empty());
        // A stopped process keeps its connections open, so the window meets silence and not a lost
        // connection.
        for (pid_t p : proxies)
            kill(p, SIGSTOP);
        // The result is only kept here and checked after SIGCONT: a failing QVERIFY returns at
        // once and would leave the proxies stopped.
        const bool went = h.wait_for([&] { return !shows_left(); }, 5000);
        const QString while_stopped = label_text(*h.window, "estimateLabel");
        for (pid_t p : proxies)
            kill(p, SIGCONT);
        QVERIFY2(went, qPrintable(while_stopped));
        QVERIFY(h.wait_for(shows_left));
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QVERIFY(h.destination_matches());
        h.close_window();
    }

    // Through Qt's accessibility interface: the speed selector is named by
    // its label, the folder link names the folder.
    void accessibleNames()
    {
        WindowHarness h(QStringLiteral("speed=1M"));
        folder_heavy(h.server, 3);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));

        auto* combo = h.window->findChild<QComboBox*>(QStringLiteral("speedSelector"));
        QAccessibleInterface* selector = QAccessible::queryAccessibleInterface(combo);
        // Also covers a missing widget, as Qt gives no interface for a null object.
        QVERIFY(selector);
        const auto labels = selector->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        // On Linux a combo box's own name is its current text; the screen
        // reader names it by this labelled-by relation.
        QCOMPARE(labels.at(0).first->text(QAccessible::Name), QStringLiteral("Download speed"));
        // Compares the object too, since another label with the same words would satisfy the check
        // on the text.
        QCOMPARE(labels.at(0).first->object(), h.window->findChild<QLabel*>(QStringLiteral("speedCaption")));

        auto* link = h.window->findChild<QLabel*>(QStringLiteral("saveToLink"));
        QAccessibleInterface* folder = QAccessible::queryAccessibleInterface(link);
        QVERIFY(folder);
        QVERIFY2(folder->text(QAccessible::Name).contains(QDir::toNativeSeparators(h.destination())),
                 qPrintable(folder->text(QAccessible::Name)));
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
    }

    // 640 x 360 at first and at least; what the user made of it comes back.
    void windowSizeKeptForTheNextLaunch()
    {
        WindowHarness first;
        QVERIFY(first.start());
        QCOMPARE(first.window->minimumSize(), QSize(640, 360));
        QCOMPARE(first.window->size(), QSize(640, 360));
        first.window->show();
        first.window->resize(900, 520);
        // Retried because the platform may apply a new size to a shown window only after some
        // events.
        QTRY_COMPARE(first.window->size(), QSize(900, 520));
        // The settings file is expected right after hiding, before the window is closed.
        first.window->hide();
        const QString stored = vtdl::VtdlPreferences::window_settings_path();
        QVERIFY(QFileInfo::exists(stored));
        first.close_window();

        WindowHarness second;
        // The second harness has a data home of its own, so the stored file is carried over by
        // hand. This has to happen before start(), and the folder has to exist because QFile::copy
        // does not create it.
        const QString target = second.data_home() + QStringLiteral("/config/vormel-tessaly-downloader/window.ini");
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QVERIFY(QFile::copy(stored, target));
        QVERIFY(second.start());
        // Nothing has resized this window, so the size can only come from the copied file. The
        // minimum checked next must not have grown along with it.
        QCOMPARE(second.window->size(), QSize(900, 520));
        QCOMPARE(second.window->minimumSize(), QSize(640, 360));
        second.close_window();
    }
};

QTEST_MAIN(DownloaderTotalsTest)
#include "qtest_downloader_totals.moc"
