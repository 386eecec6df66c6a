// Downloading again into the same folder, through the real window against
// the real proxy: an interrupted download continues in the next launch,
// a complete one moves nothing, files that differ are put to the user, a
// second window of the same download is refused, and a damaged index entry
// only means starting afresh.
#include "app/VtdlApplicationLog.h"
#include "app/VtdlRecordIndex.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "support_window_harness.h"
#include "widgets/VtqwOverwriteDialog.h"
#include "window_ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using wintest::WindowHarness;
using Choice = VtqwOverwriteDialog::Choice;
using State = VtdlDownloader::DlState;

Q_DECLARE_METATYPE(VtqwOverwriteDialog::Choice)

namespace {

const QString kCloseQuestion = QStringLiteral("A download is in progress. Stop it and close the window?");
const QString kCompleted = QStringLiteral("Confirmation|Download completed.");
const QString kBig = QStringLiteral("big file.bin");

vtdl::VtdlRecordIndex record_index()
{
    // The harness has pointed XDG_DATA_HOME at its data home.
    return vtdl::VtdlRecordIndex::beside_proxy_log(vtdl::VtdlApplicationLog::default_directory());
}

QStringList index_entries()
{
    return QDir(record_index().index_directory()).entryList({QStringLiteral("*.entry")}, QDir::Files);
}

QStringList record_files()
{
    return QDir(record_index().records_directory()).entryList(QDir::Files | QDir::Hidden);
}

QString entry_key(const WindowHarness& h)
{
    return vtdl::VtdlRecordIndex::key(QStringLiteral("localhost"), 874, h.server.session_id, h.destination());
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
}

// Messages of the index, counted while it lives.
struct IndexLog {
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;
    IndexLog()
    {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.startsWith(QStringLiteral("vtdl::record_index::")))
                lines << text;
            previous(type, context, text);
        });
    }
    ~IndexLog() { qInstallMessageHandler(previous); }
};

}  // namespace

class DownloadAgainTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy")),
                 "the staged proxy is built with the tests");
    }

    // Closed during the large file ("Stop and close"), launched again into
    // the same folder: the file continues where it stopped and every file
    // ends byte-identical; a third launch moves nothing.
    void continuesAfterClose()
    {
        constexpr qint64 kBigSize = 12 * 1024 * 1024;
        WindowHarness h(QStringLiteral("speed=2M"));
        h.server.sample_tree(kBigSize);
        h.folder_answer = h.destination();
        h.answer_box = [](QMessageBox* b) { return b->text() == kCloseQuestion ? QMessageBox::Yes : QMessageBox::Ok; };
        QVERIFY(h.start());
        const QString part = h.destination() + QStringLiteral("/.part.") + kBig;
        QVERIFY(h.wait_for([&] { return QFileInfo(part).size() >= 2 * 1024 * 1024; }));
        h.window->close();
        QVERIFY(h.wait_for([&] { return h.exited; }));
        h.close_window();
        const qint64 stopped_at = QFileInfo(part).size();
        QVERIFY(stopped_at > 0 && stopped_at < kBigSize);
        QCOMPARE(index_entries().size(), 1);
        QCOMPARE(record_files().size(), 1);

        h.boxes.clear();
        QVERIFY(h.start());
        WindowHarness::EntryBytes again;
        h.follow_entry_bytes(kBig, again);
        // The bytes found on disk count as done at once; the time left still
        // follows the limit (2 MB/s) for what is left to move.
        const QRegularExpression left_text(QStringLiteral("(\\d+):(\\d\\d) left$"));
        qint64 shown_left = -1, bytes_left = 0;
        QVERIFY2(h.wait_for([&] {
                     const auto m = left_text.match(wintest::label_text(*h.window, "estimateLabel"));
                     if (m.hasMatch() && shown_left < 0) {
                         shown_left = m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong();
                         bytes_left = kBigSize - qMax(QFileInfo(part).size(), QFileInfo(h.destination() + "/" + kBig).size());
                     }
                     return h.window->is_completed() && !h.window->is_connected();
                 }),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY2(shown_left >= 0, "no time left was shown");
        QVERIFY2(shown_left + 1 >= bytes_left / 2000000 / 2,
                 qPrintable(QStringLiteral("%1 s left shown for %2 bytes at 2 MB/s").arg(shown_left).arg(bytes_left)));
        QVERIFY(h.boxes.contains(kCompleted));
        QVERIFY(h.destination_matches());
        // The first report holds the bytes already there; what moved is the rest.
        QVERIFY2(again.first >= stopped_at / 2, qPrintable(QStringLiteral("%1 of %2").arg(again.first).arg(stopped_at)));
        QCOMPARE(again.total, kBigSize);
        QVERIFY(kBigSize - again.first <= kBigSize - stopped_at / 2);
        h.close_window();
        QVERIFY(index_entries().isEmpty());
        QVERIFY(record_files().isEmpty());

        h.boxes.clear();
        QVERIFY(h.start());
        WindowHarness::EntryBytes third;
        h.follow_entry_bytes(kBig, third);
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QCOMPARE(h.boxes, QStringList({kCompleted}));
        QVERIFY2(third.total == 0, qPrintable(QString::number(third.total)));
        QVERIFY(h.destination_matches());
        QCOMPARE(h.folder_dialogs, 3);
        h.close_window();
        QVERIFY(index_entries().isEmpty());
    }

    void differingFiles_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<bool>("toAll");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("serverCopies");   // a.txt and b.txt hold the server's bytes
        QTest::addColumn<bool>("keptCopies");     // the server's bytes beside them, under free names
        QTest::newRow("overwrite") << Choice::Overwrite << false << 2 << true << false;
        QTest::newRow("overwrite, to all") << Choice::Overwrite << true << 1 << true << false;
        QTest::newRow("skip") << Choice::Skip << false << 2 << false << false;
        QTest::newRow("skip, to all") << Choice::Skip << true << 1 << false << false;
        QTest::newRow("keep both") << Choice::KeepBoth << false << 2 << false << true;
        QTest::newRow("keep both, to all") << Choice::KeepBoth << true << 1 << false << true;
    }

    // Two files in the folder differ from the server's: the question comes
    // for each (once with "Apply to all") and each answer does what it says.
    void differingFiles()
    {
        QFETCH(Choice, choice);
        QFETCH(bool, toAll);
        QFETCH(int, questions);
        QFETCH(bool, serverCopies);
        QFETCH(bool, keptCopies);
        WindowHarness h(QStringLiteral("speed=4M"));
        h.server.file(QStringLiteral("a.txt"), "server a, longer\n");
        h.server.file(QStringLiteral("sub/b.txt"), "server b, longer\n");
        h.server.file(QStringLiteral("c.txt"), "server c\n");
        const QString dest = h.destination();
        write(dest + QStringLiteral("/a.txt"), "local a\n");
        write(dest + QStringLiteral("/sub/b.txt"), "local b\n");
        // Taken already: the kept copy goes to the next free name.
        write(dest + QStringLiteral("/a (1).txt"), "unrelated\n");
        h.folder_answer = dest;
        QVERIFY(h.start());

        QStringList asked;
        QString sizes;
        QList<QPointer<VtqwOverwriteDialog>> answered;
        QTimer user;
        connect(&user, &QTimer::timeout, &user, [&] {
            for (VtqwOverwriteDialog* d : h.window->findChildren<VtqwOverwriteDialog*>()) {
                if (!d->isVisible() || answered.contains(d))
                    continue;
                answered << d;
                asked << d->findChild<QLabel*>(QStringLiteral("overwriteQuestion"))->text();
                sizes = d->findChild<QLabel*>(QStringLiteral("existingSize"))->text() + QLatin1Char('|') +
                        d->findChild<QLabel*>(QStringLiteral("newSize"))->text();
                QCOMPARE(d->parentWidget(), h.window.get());
                d->findChild<QCheckBox*>(QStringLiteral("applyToAll"))->setChecked(toAll);
                const char* button = choice == Choice::Overwrite ? "overwriteButton"
                                     : choice == Choice::Skip    ? "skipButton"
                                                                 : "keepBothButton";
                d->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
            }
        });
        user.start(20);
        bool counted_down = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &watch, [&] { counted_down = counted_down || h.window->is_in_auto_resume(); });
        watch.start(5);
        const auto ended = [&] {
            return (h.window->is_completed() && !h.window->is_connected()) ||
                   h.window->state() == VtdlDownloader::ControllerState::Suspended;
        };
        QVERIFY2(h.wait_for(ended), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QTest::qWait(300);

        QCOMPARE(asked.size(), questions);
        QVERIFY2(asked.first().contains(QStringLiteral("a.txt")) || asked.first().contains(QStringLiteral("b.txt")),
                 qPrintable(asked.first()));
        QCOMPARE(sizes, QStringLiteral("%1|%2").arg(VtqwOverwriteDialog::sizeText(8), VtqwOverwriteDialog::sizeText(17)));
        QVERIFY(!counted_down);
        QCOMPARE(read(dest + QStringLiteral("/c.txt")), QByteArray("server c\n"));
        QCOMPARE(read(dest + QStringLiteral("/a (1).txt")), QByteArray("unrelated\n"));
        QCOMPARE(read(dest + QStringLiteral("/a.txt")), serverCopies ? QByteArray("server a, longer\n") : QByteArray("local a\n"));
        QCOMPARE(read(dest + QStringLiteral("/sub/b.txt")),
                 serverCopies ? QByteArray("server b, longer\n") : QByteArray("local b\n"));
        QCOMPARE(QFileInfo::exists(dest + QStringLiteral("/a (2).txt")), keptCopies);
        QCOMPARE(QFileInfo::exists(dest + QStringLiteral("/sub/b (1).txt")), keptCopies);
        if (keptCopies) {
            QCOMPARE(read(dest + QStringLiteral("/a (2).txt")), QByteArray("server a, longer\n"));
            QCOMPARE(read(dest + QStringLiteral("/sub/b (1).txt")), QByteArray("server b, longer\n"));
        }
        // Nothing else is left behind: no file moved aside, no partial file.
        const QStringList top = QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QStringList sub = QDir(dest + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(top.size() + sub.size(), keptCopies ? 7 : 5);
        QCOMPARE(QDir(record_index().index_directory()).entryList({QStringLiteral("*.kept")}, QDir::Files), QStringList());
        if (choice == Choice::Skip) {
            // Skipped files are failures of single files: a summary, no countdown.
            const auto summary = std::find_if(h.boxes.cbegin(), h.boxes.cend(), [](const QString& b) {
                return b.startsWith(QStringLiteral("Download incomplete|2 file(s)"));
            });
            QVERIFY2(summary != h.boxes.cend(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
            QCOMPARE(h.window->dl_state(), State::Suspended);
            // Both the summary and the entries name the user's choice, not
            // the proxy's refusal to write over the kept file.
            const QString skipped = QStringLiteral(": Skipped: the file exists in the folder.");
            QString details;
            for (int row = 0; row < h.window->entry_model()->rowCount(); ++row)
                details += h.window->entry_model()->entryAt(row)->failureText() + QLatin1Char('\n');
            for (const QString& text : {*summary, details}) {
                QVERIFY2(text.contains(QStringLiteral("a.txt") + skipped) && text.contains(QStringLiteral("b.txt") + skipped),
                         qPrintable(text));
                QVERIFY2(!text.contains(QStringLiteral("Permission")), qPrintable(text));
            }
        } else {
            QVERIFY(h.window->is_completed());
        }
    }

    // A second launch of the same server, session and folder while the
    // first runs: refused with a message, no download, no countdown; the
    // first goes on undisturbed.
    void secondLaunchRefused()
    {
        WindowHarness first(QStringLiteral("speed=1M"));
        first.server.random_file(kBig, 8 * 1024 * 1024);
        first.folder_answer = first.destination();
        first.answer_box = [](QMessageBox* b) { return b->text() == kCloseQuestion ? QMessageBox::Yes : QMessageBox::Ok; };
        QVERIFY(first.start());
        QVERIFY(first.wait_for([&] { return first.window->dl_state() == State::Transferring; }));

        WindowHarness second(QStringLiteral("speed=1M"));
        second.same_user_as = &first;
        second.folder_answer = first.destination();
        QVERIFY(second.start());
        QVERIFY2(second.wait_for([&] { return second.exited; }), qPrintable(second.boxes.join(QLatin1Char('\n'))));
        QCOMPARE(second.exit_code, 0);
        // Either harness's user may have answered the box: both watch the
        // program's modal boxes.
        const QStringList boxes = first.boxes + second.boxes;
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("Download already running|This download into")),
                 qPrintable(boxes.first()));
        QCOMPARE(second.window->dl_state(), State::Idle);
        QVERIFY(!second.window->is_in_auto_resume());
        QVERIFY(second.wait_for([&] { return second.window->is_torn_down(); }));
        second.close_window();

        QCOMPARE(first.window->dl_state(), State::Transferring);
        QVERIFY(!first.window->record_path().isEmpty());
        QVERIFY(QFileInfo::exists(first.window->record_path()));
        QVERIFY(QFileInfo::exists(record_index().lock_path(entry_key(first))));
        first.window->close();
        QVERIFY(first.wait_for([&] { return first.exited; }));
        first.close_window();
        // The refused window did not take the first one's record away.
        QCOMPARE(index_entries().size(), 1);
    }

    void damagedEntry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("garbage") << QByteArray("\x01\x02not an entry\n");
        QTest::newRow("another format") << QByteArray("vtdl-record-index 9\nwhatever\n");
        QTest::newRow("outside the records") << QByteArray("vtdl-record-index 1\n@OUTSIDE@\n");
    }

    // An entry that cannot be used: one log line, a fresh download, and the
    // file it named outside the records folder untouched.
    void damagedEntry()
    {
        QFETCH(QByteArray, entry);
        WindowHarness h(QStringLiteral("speed=Unlimited"));
        h.server.sample_tree(512 * 1024);
        h.folder_answer = h.destination();
        const QString outside = h.data_home() + QStringLiteral("/precious.rec");
        write(outside, "not a record of ours");
        entry.replace("@OUTSIDE@", outside.toUtf8());
        IndexLog log;
        QVERIFY(h.start());
        // The window's own folders exist only once it runs.
        write(record_index().entry_path(entry_key(h)), entry);
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.destination_matches());
        QCOMPARE(read(outside), QByteArray("not a record of ours"));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().startsWith(QStringLiteral("vtdl::record_index::find skipped")),
                 qPrintable(log.lines.first()));
        QVERIFY(!log.lines.first().contains(h.server.session_id));
        h.close_window();
        QVERIFY(index_entries().isEmpty());
    }
};

QTEST_MAIN(DownloadAgainTest)
#include "qtest_downloader_again.moc"
