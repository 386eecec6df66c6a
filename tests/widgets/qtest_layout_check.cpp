// Every dialog and message box of the program, in English and in Japanese,
// shown the way the program shows it and checked for text that is cut off,
// elided, overlapping or broken inside a katakana word, and for a title the
// title bar would have to shorten. Run at the default scale and at 1.5 (the
// ctest entry with QT_SCALE_FACTOR); each window is also written as a PNG for
// a person to look at (VTDL_SCREENSHOT_DIR).
#include "support_layout_check.h"

#include "app/VtdlAboutDialog.h"
#include "app/VtdlDiagnostic.h"
#include "app/VtdlDiagnosticDialog.h"
#include "app/VtdlFreeSpaceCheck.h"
#include "app/VtdlInstallation.h"
#include "app/VtdlLocale.h"
#include "app/VtdlProtocolInfoDialog.h"
#include "fs/base/VtfsFailure.h"
#include "fs/base/VtfsReasonCode.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlFileProgress.h"
#include "widgets/VtqwMessageBox.h"
#include "widgets/VtqwOverwriteDialog.h"
#include "widgets/VtqwTranslator.h"
#include "widgets/VtqwUtility.h"
#include "window/VtdlConnectDialog.h"
#include "zrptpc/ZrpError.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

const QString kHost = QStringLiteral("files.example.org");
const QString kFingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");

// Keeps the pictures of runs at different scales apart: unset or "1" adds nothing, "1.5" gives
// "_x1.5".
QString scale_suffix()
{
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    return scale.isEmpty() || scale == QLatin1String("1") ? QString() : QStringLiteral("_x") + scale;
}

// The lookup happens at the call, so the wanted translators must be installed by then. A text
// without a translation comes back as the source.
QString text_of(const char* context, const char* source)
{
    return QCoreApplication::translate(context, source);
}

// Looks at each message box once it runs modally, then closes it.
class BoxWatcher : public QObject {
public:
    // A modal box blocks its caller in a nested event loop, and this timer keeps firing inside
    // that loop. The watcher therefore has to exist before the box is put up and must outlive the
    // blocking call.
    explicit BoxWatcher(std::function<void(QMessageBox*)> look) : look_(std::move(look))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // The cast passes over other modal windows, such as a connect dialog that is open
            // beneath the box.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With a timeout of 0 this is a test of the present state. A box not yet on screen is
            // left for the next tick, 10 ms later.
            if (!box || !box->isVisible() || !QTest::qWaitForWindowExposed(box, 0))
                return;
            // The look comes before `done`, which hides the box and lets the blocked caller go on
            // with Cancel as the answer.
            look_(box);
            box->done(QMessageBox::Cancel);
        });
        timer_.start(10);
    }

private:
    std::function<void(QMessageBox*)> look_;
    QTimer timer_;
};

// Fills the fields in the current language, so it has to be called after the translators are
// installed.
vtdl::VtdlProtocolInfo sample_info()
{
    vtdl::VtdlProtocolInfo info;
    // The separator is translated as well, with a disambiguating note for the translators. In
    // English the whole reads "Session layer security by ZRP, Transport layer security by TLS".
    info.security_description =
        text_of("VtdlDownloader", "Session layer security by ZRP") +
        QCoreApplication::translate("VtdlDownloader", ", ", "between the two security descriptions") +
        text_of("VtdlDownloader", "Transport layer security by TLS");
    info.transport_name = QStringLiteral("WSS(HTTPS)");
    info.server_host = kHost;
    info.server_key_algorithm = QStringLiteral("ssh-ed25519");
    info.server_key_fingerprint = kFingerprint;
    info.cipher_description = QStringLiteral("aes128-ctr/hmac-sha2-256/none");
    info.authentication_description = text_of("VtdlDownloader", "Hashed access authentication");
    info.stat_recording_path = QStringLiteral("/home/user/.local/share/VormelTessalyDownloader/records/stat.rec");
    return info;
}

}  // namespace

// The helpers put up their windows and pass them to `check`, directly or through `check_box`.
// Faults are gathered in `faults_` and reported together at the end of `windows`, so one run names
// the faults of all windows and not just the first.
class LayoutCheckTest : public QObject {
    Q_OBJECT

private slots:
    // Each kind of fault the check reports, made on purpose.
    void theCheckFindsEachFault()
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("A rather long title for so small a window"));
        auto* cut = new QLabel(QStringLiteral("A label far wider than the room it gets"), &dialog);
        cut->setGeometry(0, 0, 40, 20);
        auto* wrapped = new QLabel(QString::fromUtf8("サーバーのセキュリティ"), &dialog);
        wrapped->setWordWrap(true);
        // The width holds the first seven characters, which end inside セキュリティ, so the wrap has to
        // split that word.
        wrapped->setGeometry(0, 30, wrapped->fontMetrics().horizontalAdvance(QString::fromUtf8("サーバーのセキ")), 60);
        auto* over = new QPushButton(QStringLiteral("OK"), &dialog);
        // The button covers y 25 to 55 and the wrapped label starts at y 30, so they share a strip
        // 25 pixels high.
        over->setGeometry(0, 25, 80, 30);
        dialog.resize(120, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString found = layoutcheck::faults(&dialog).join('\n');
        QVERIFY2(found.contains(QStringLiteral("shortened by the title bar")), qPrintable(found));
        QVERIFY2(found.contains(QStringLiteral("clipped")), qPrintable(found));
        QVERIFY2(found.contains(QStringLiteral("breaks a katakana word")), qPrintable(found));
        QVERIFY2(found.contains(QStringLiteral("overlaps")), qPrintable(found));
        // The same text with the joiners the program's translator puts in
        // wraps between the words only.
        wrapped->setText(VtqwUtility::joinKatakanaWords(wrapped->text()));
        // Just the katakana fault is looked for here, as the clipped label, the overlap and the
        // long title are still in place.
        QVERIFY(!layoutcheck::faults(&dialog).join('\n').contains(QStringLiteral("katakana")));
    }

    void windows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ja") << "ja";
    }

    void windows()
    {
        QFETCH(QString, language);
        // `check` puts the language into the picture's name, so the second row does not overwrite
        // the pictures of the first.
        language_ = language;
        // One test object serves both rows, and faults of the first must not be reported again
        // under the second.
        faults_.clear();
        // As the program starts: the launch locale, its catalogue and Qt's own.
        vtdl::VtdlLocale(vtdl::VtdlLocale::from_word(language)).apply();
        VtqwTranslator translator;
        VtqwTranslator qt_translator;
        if (language == QLatin1String("ja")) {
            // `QLocale()` is the default locale of the moment, so the loads must follow `apply()`.
            // If Qt's own catalogue cannot be loaded, the test goes on with Qt's texts
            // untranslated, whereas the program's catalogue is required.
            if (qt_translator.load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                QApplication::installTranslator(&qt_translator);
            QVERIFY(translator.load(QLocale(), "vtdl", "_", vtdl::VtdlInstallation::translations_dir()));
            // Qt searches the translator installed last first, so the program's catalogue takes
            // precedence over Qt's.
            QApplication::installTranslator(&translator);
        }

        // One pass through these helpers makes 22 checks: 5 shell windows, 3 for connecting, 4
        // connect results, 7 message boxes, and one each for directory progress, folder choice and
        // overwriting.
        check_shell_dialogs();
        check_connect_dialog();
        check_connect_boxes();
        check_window_boxes();
        check_directory_progress();
        check_folder_dialog();
        check_overwrite_dialog();

        // The translators and the default locale are put back before the verdict, because a
        // failing QVERIFY2 returns at once and would leave Japanese set for whatever runs next.
        // Removing a translator that was not installed does nothing.
        QApplication::removeTranslator(&translator);
        QApplication::removeTranslator(&qt_translator);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(faults_.isEmpty(), qPrintable(faults_.join("\n")));
        QVERIFY(checked_ >= 20);
    }

private:
    // A failed QVERIFY in here leaves just this helper. The test is marked as failed, but the
    // caller goes on with its next window.
    void check(QWidget* window, const QString& name)
    {
        // Boxes coming from `check_box` are already on screen, while plain dialogs are shown here.
        if (!window->isVisible())
            window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Lets pending layout and paint events run first, so the picture and the measurements see
        // the final geometry.
        QApplication::processEvents();
        const QString path = layoutcheck::screenshot(window, "layout_" + name + "_" + language_ + scale_suffix());
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        for (const QString& fault : layoutcheck::faults(window))
            faults_ << name + ": " + fault;
        ++checked_;
    }

    // Runs `show`, which puts up one modal box, and checks that box.
    void check_box(const QString& name, const std::function<void()>& show)
    {
        // The watcher is set up first because `show` does not return until the box is closed. The
        // count catches both a call that puts up no box (0) and one that puts up a second after
        // the first (2).
        int seen = 0;
        BoxWatcher watcher([&](QMessageBox* box) {
            ++seen;
            check(box, name);
        });
        show();
        QCOMPARE(seen, 1);
    }

    void check_overwrite_dialog()
    {
        VtqwOverwriteDialog dialog(nullptr);
        // A fixed UTC time keeps the dates the same from run to run. The first size and time
        // belong to the existing file, the second pair to the new one, which here is three days
        // older and too large for a 32-bit size.
        const QDateTime time(QDate(2026, 12, 21), QTime(9, 41, 7), Qt::UTC);
        dialog.setFile(QStringLiteral("trip 2024/day two/Ünïcode photographs of the second day, unsorted.raw"),
                       123456789, time, 9876543210, time.addDays(-3));
        check(&dialog, "overwrite");
    }

    void check_shell_dialogs()
    {
        vtdl::VtdlAboutDialog about(nullptr);
        check(&about, "about");
        vtdl::VtdlProtocolInfoDialog info(sample_info());
        check(&info, "protocol_info");
        // A default-constructed info covers the layout with no values filled in.
        vtdl::VtdlProtocolInfoDialog empty(vtdl::VtdlProtocolInfo{});
        check(&empty, "protocol_info_empty");
        // The folder missing gives the longest details.
        const QByteArray install_dir = qgetenv("VTDL_INSTALL_DIR");
        // The variable is changed just while the VtdlDiagnostic is built and is put back before
        // its dialog is made, so the later windows do not run with the nonexistent folder.
        qputenv("VTDL_INSTALL_DIR", "/nonexistent/vormel-tessaly-downloader");
        vtdl::VtdlDiagnostic diagnostic;
        qputenv("VTDL_INSTALL_DIR", install_dir);
        // The dialog gets a pointer to `diagnostic`. Being declared later, it is destroyed first
        // and does not outlive what it points to.
        vtdl::VtdlDiagnosticDialog diagnostic_dialog(&diagnostic);
        check(&diagnostic_dialog, "diagnostic");
        check_box("copied", [] {
            VtqwMessageBox::information(nullptr, text_of("vtdl::VtdlAboutDialog", "Confirmation"),
                                        text_of("vtdl::VtdlAboutDialog", "The information was copied into the clipboard."));
        });
    }

    void check_connect_dialog()
    {
        VtdlConnectDialog dialog;
        // `open()` returns at once, unlike `exec()`, so the calls below can feed the dialog. They
        // follow the order of a real connection: resolve the name, connect, authenticate, agree on
        // a session, list files. It is checked after the last step, with all the earlier ones
        // behind it.
        dialog.open();
        dialog.onHostnameResolving(kHost);
        dialog.onConnecting(kHost);
        dialog.onAuthenticating();
        dialog.onAuthenticationNegotiated(true, QString(), 0);
        dialog.onSessionNegotiated(0, QStringLiteral("aes128-ctr"), kFingerprint, QStringLiteral("ssh-ed25519"));
        dialog.add_listing_line();
        check(&dialog, "connect");
        // The question blocks inside `onKnownHostRequested`, with the connect dialog still open
        // beneath it. The watcher's Cancel is what makes the call return.
        check_box("host_key_unknown",
                  [&] { dialog.onKnownHostRequested(kHost, "ssh-ed25519", kFingerprint, true, false); });
        // A changed key shows the one accepted before as well: the longest box.
        dialog.setKnownFingerprint(QStringLiteral("SHA256:9mN2kT4uVx8QwE1rY6bZ3cP0aS5dF7gH2jK4lM8nB1v"));
        check_box("host_key_changed",
                  [&] { dialog.onKnownHostRequested(kHost, "ecdsa-sha2-nistp256", kFingerprint, false, true); });
    }

    void check_connect_boxes()
    {
        // At most one flag is set in each case. With none set, the result is a plain failure.
        struct Finish {
            const char* name;
            bool canceled, busy, auth_failed;
        };
        for (const Finish& f : {Finish{"connect_canceled", true, false, false},
                                Finish{"connect_busy", false, true, false},
                                Finish{"connect_auth_failed", false, false, true},
                                Finish{"connect_failed", false, false, false}}) {
            // Each result gets a new dialog, since `onFinished` ends the one it is called on.
            VtdlConnectDialog dialog;
            dialog.open();
            check_box(f.name, [&] { dialog.onFinished(false, f.canceled, f.busy, f.auth_failed, 0); });
        }
    }

    void check_window_boxes()
    {
        const QString confirmation = text_of("VtdlDownloader", "Confirmation");
        // These boxes are put up directly, with texts looked up under the contexts the program's
        // catalogue uses, so no transfer has to run.
        check_box("download_completed", [&] {
            VtqwMessageBox::information(nullptr, confirmation, text_of("VtdlDownloader", "Download completed."));
        });
        check_box("download_aborted", [&] {
            VtqwMessageBox::information(nullptr, confirmation, text_of("VtdlDownloader", "Download aborted."));
        });
        check_box("disk_full", [] {
            VtqwMessageBox::warning(
                nullptr, text_of("VtdlDownloader", "Disk full"),
                text_of("VtdlDownloader", "The disk of the save folder is full. The files downloaded so far are kept.") +
                    "\n" + text_of("VtdlDownloader", "Free some space, then press \"Re-start transfer\"."));
        });
        const QString session_error = text_of("VtdlDownloadOperation", "Session error");
        check_box("session_error_connection", [&] {
            const auto e = fs::genericFailure(fs::kGenericConnectionContext, 0, fs::reason::connection_unavailable);
            VtqwMessageBox::warning(nullptr, session_error, e.message());
        });
        check_box("session_error_proxy_client", [&] {
            // QT_TRANSLATE_NOOP marks the text for the translation tools and expands to the bare
            // string. The context named in it does not reach `translated`, which gives UTF-16 text
            // that needs converting to a QString.
            const QString message = QString::fromStdU16String(
                zrptpc::translated(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "IPC receiver is finished unexpectedly.")));
            VtqwMessageBox::warning(nullptr, session_error, message);
        });
        check_box("session_error_busy", [&] {
            const auto e = fs::genericFailure(fs::kGenericConnectionContext, 0, fs::reason::server_busy);
            VtqwMessageBox::warning(nullptr, session_error, e.message());
        });
        check_box("free_space", [] {
            // The check is told that 1 MiB is free and then asked for 3 GiB, so the warning
            // appears whatever the real disk holds. The cast to qint64 is needed: 3 << 30 is
            // 3,221,225,472, beyond a 32-bit int.
            const vtdl::VtdlFreeSpaceCheck space([](const QString&) { return qint64(1) << 20; });
            space.check(qint64(3) << 30, QStringLiteral("/home/user/Downloads"), nullptr);
        });
    }

    void check_directory_progress()
    {
        VtdlDownloadEntryModel model;
        VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("trip")));
        // Emitting the entry's signals by hand plays a transfer without a server. They keep the
        // order of a real one: what the entry is, which files were accepted, which file started,
        // how much arrived.
        emit entry->fileInformationDetermined(QStringLiteral("/session"), QStringLiteral("trip"), -1, true);
        // 3 << 20 is 3,145,728 bytes in three files, one of them in a folder with accented
        // letters.
        emit entry->filesAccepted(0, 3 << 20, 3,
                                  {QStringLiteral("trip/photos/a.jpg"), QStringLiteral("trip/photos/b.jpg"),
                                   QStringLiteral("trip/Vídeos de férias/video.mp4")});
        emit entry->fileTransferStarted(QStringLiteral("trip/photos/a.jpg"), 2048);
        // 1024 of 2048 bytes leaves the first file half done. The dialog is made after this, so it
        // has to take up a transfer already under way.
        emit entry->dataTransferred(1024);
        VtdlDirectoryProgressDialog dialog(entry);
        dialog.setWindowTitle(text_of("VtdlDirectoryProgressDialog", "Detail of transfer on %1").arg(entry->name()));
        check(&dialog, "directory_progress");
        // The progress column is painted as a bar with the status text in it:
        // the longest status text must fit inside the bar's frame.
        const auto* view = dialog.findChild<QTableView*>();
        QVERIFY(view);
        for (const QString& status : VtdlFileProgress::statusTexts()) {
            // The 8 pixels are room beside the text. A text 100 pixels wide passes in a column of
            // 108 and fails in one of 107.
            if (view->fontMetrics().horizontalAdvance(status) + 8 > view->columnWidth(0))
                faults_ << "directory_progress: bar text \"" + status + "\" cut (" +
                               QString::number(view->columnWidth(0)) + ")";
        }
    }

    // Qt's own folder dialog, as the program opens it.
    void check_folder_dialog()
    {
        // BoxWatcher accepts message boxes alone, so the folder dialog gets a timer of its own
        // that works the same way. It has to be running before `chooseFolder`, which blocks until
        // the dialog is closed.
        int seen = 0;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !QTest::qWaitForWindowExposed(dialog, 0))
                return;
            ++seen;
            check(dialog, "folder");
            // Rejecting is what ends `chooseFolder`. A cancelled choice must come back as an empty
            // path, which the last line of this function verifies.
            dialog->reject();
        });
        look.start(10);
        const QString chosen =
            VtqwUtility::chooseFolder(nullptr, text_of("VtdlDownloader", "Choose a folder to save files"), QDir::homePath());
        QCOMPARE(seen, 1);
        QVERIFY(chosen.isEmpty());
    }

    // Language of the current row, used in the names of the pictures.
    QString language_;
    // Faults of the current row, each led by the name of its window.
    QStringList faults_;
    // Windows that got as far as being measured. One that failed to appear or to be saved is not
    // counted.
    int checked_ = 0;
};

QTEST_MAIN(LayoutCheckTest)
#include "qtest_layout_check.moc"
