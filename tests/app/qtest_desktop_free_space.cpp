// The free-space check before a download: the warning box when the bytes do
// not fit, its two answers, and the storage source it reads by default.
#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlFreeSpaceCheck.h"
#include "fs/base/VtfsUtility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using vtdl::VtdlFreeSpaceCheck;

namespace {

// NoBox means that the check is expected to pass without asking, so the answerer is not armed for
// it.
enum Answer { NoBox, ClickContinue, ClickCancel, PressEscape };

// Answers the box the check opens, and keeps what it showed.
struct BoxAnswerer {
    Answer answer = NoBox;
    bool seen = false;
    QString text;
    QStringList buttons;

    // Call it before the check: the box blocks the caller in its own event loop, and the timer set
    // here fires inside that loop. Until a visible message box is found the timer keeps ticking
    // every 10 ms. The callback writes into this object, which therefore has to live until the box
    // is answered.
    void arm()
    {
        auto* timer = new QTimer();
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped before the answer is given, so a further tick cannot record or answer the
            // box twice.
            timer->stop();
            timer->deleteLater();
            seen = true;
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            // The order of the buttons depends on the platform's style; sorted, the list can be
            // compared.
            buttons.sort();
            for (QAbstractButton* button : box->buttons()) {
                if ((answer == ClickContinue && button->text() == QLatin1String("Continue"))
                    || (answer == ClickCancel && button->text() == QLatin1String("Cancel"))) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
            // Reached for PressEscape, and also when the wanted button is missing, so the box is
            // closed and the test does not hang.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        timer->start();
    }
};

}  // namespace

class DesktopFreeSpaceTest : public QObject {
    Q_OBJECT

private slots:
    void warnsWhenTheBytesDoNotFit_data()
    {
        QTest::addColumn<qint64>("needed");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("fits") << qint64(4096) << qint64(8192) << int(NoBox) << true;
        // The limit is inclusive: 8192 bytes fit into 8192, while 8193 further down bring up the
        // box.
        QTest::newRow("fits exactly") << qint64(8192) << qint64(8192) << int(NoBox) << true;
        QTest::newRow("nothing left to download") << qint64(0) << qint64(0) << int(NoBox) << true;
        // A negative value stands for an unknown amount, which must not stop the download.
        QTest::newRow("free space unknown") << qint64(1) << qint64(-1) << int(NoBox) << true;
        QTest::newRow("too big, Continue") << qint64(3) * 1024 * 1024 * 1024 << qint64(512) * 1024 * 1024
                                           << int(ClickContinue) << true;
        QTest::newRow("too big, Cancel") << qint64(8193) << qint64(8192) << int(ClickCancel) << false;
        QTest::newRow("too big, Escape") << qint64(2) * 1024 * 1024 << qint64(1024) << int(PressEscape) << false;
    }
    void warnsWhenTheBytesDoNotFit()
    {
        QFETCH(qint64, needed);
        QFETCH(qint64, free);
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        QString askedFor;
        // Connections by a name that was not opened before are disconnected ones, so the check
        // runs without a bus.
        vtdl::VtdlDesktopIntegration desktop(QDBusConnection(QStringLiteral("none")),
                                             QDBusConnection(QStringLiteral("none")));
        // Takes the place of the real file system, so the folder below need not exist, and keeps
        // the path it was asked for.
        desktop.set_free_space_source([&askedFor, free](const QString& folder) {
            askedFor = folder;
            return free;
        });
        BoxAnswerer answerer;
        answerer.answer = Answer(answer);
        if (answerer.answer != NoBox)
            answerer.arm();
        QWidget parent;
        parent.show();
        const QString folder = QStringLiteral("/srv/downloads/today");

        QCOMPARE(desktop.check_free_space(needed, folder, &parent), goesOn);
        QCOMPARE(answerer.seen, answerer.answer != NoBox);
        // With nothing to download the storage need not be asked, so the path is left unchecked.
        if (needed > 0)
            QCOMPARE(askedFor, folder);
        if (!answerer.seen)
            return;
        QCOMPARE(answerer.buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Continue")}));
        QVERIFY2(answerer.text.contains(VtfsUtility::dataSizeText(needed)), qPrintable(answerer.text));
        QVERIFY2(answerer.text.contains(VtfsUtility::dataSizeText(free)), qPrintable(answerer.text));
        QVERIFY(answerer.text.contains(folder));
    }

    // The folder need not exist yet: its nearest existing parent is asked.
    void storageSourceReadsTheFileSystem()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const qint64 free = VtdlFreeSpaceCheck::storageFree(dir.path());
        QVERIFY(free > 0);
        const qint64 belowFree = VtdlFreeSpaceCheck::storageFree(dir.filePath(QStringLiteral("not/made/yet")));
        // Same file system; other processes may write meanwhile.
        QVERIFY(qAbs(belowFree - free) < qint64(64) * 1024 * 1024);
        QVERIFY(VtdlFreeSpaceCheck::storageFree(QStringLiteral("relative/folder")) > 0);

        // What the storage says the default check compares with.
        VtdlFreeSpaceCheck check;
        // One byte fits, so no box may open; none would be answered here, as no BoxAnswerer is
        // armed.
        QVERIFY(check.check(1, dir.path(), nullptr));
    }

    void boxAndNotificationTextsInJapanese()
    {
        QTranslator translator;
        const QString qm = qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/i18n/vtdl_ja.qm");
        QVERIFY2(translator.load(qm), qPrintable(qm));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        BoxAnswerer answerer;
        answerer.answer = PressEscape;
        answerer.arm();
        // 20 bytes against 10 free bring up the box with the catalogue's texts.
        VtdlFreeSpaceCheck check([](const QString&) { return qint64(10); });
        QVERIFY(!check.check(20, QStringLiteral("/tmp"), nullptr));
        QCoreApplication::removeTranslator(&translator);

        // In sorted order the katakana word comes before the one starting with a kanji, by
        // character code.
        QCOMPARE(answerer.buttons, (QStringList{QStringLiteral("キャンセル"), QStringLiteral("続ける")}));
        QVERIFY2(answerer.text.startsWith(QStringLiteral("ダウンロードには")), qPrintable(answerer.text));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The text is looked up while the translator is installed, so the summary is taken before
        // it is removed again.
        const QString summary = vtdl::VtdlEndNotice(vtdl::VtdlEndNotice::Completed, QString()).summary();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(summary, QStringLiteral("ダウンロードが完了しました"));
    }
};

QTEST_MAIN(DesktopFreeSpaceTest)
#include "qtest_desktop_free_space.moc"
