// The tray icon on a desktop without a notification area (offscreen): its
// set-up, the Exit command for a visible and a hidden window, and the one
// instance the start-up makes.
#include "app/VtdlSystemTrayIcon.h"
#include "support_message_capture.h"

#include <QAction>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QTest>

using vtdl::VtdlSystemTrayIcon;

namespace {

// Counts attempts to close, which reach a hidden window too, where visibility alone would show
// nothing. The base handler still runs and accepts the event, so a shown window really disappears.
class CountingWindow : public QWidget {
public:
    int close_events = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++close_events;
        QWidget::closeEvent(event);
    }
};

}  // namespace

class SystemTrayIconTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Logging rules of the machine may switch debug messages off, and
    // the comparisons of logged lines below would then find nothing.
    void initTestCase() { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true); }

    void setupWithoutANotificationArea()
    {
        // A precondition of this test: the icon is expected to stay invisible further down, which
        // holds only where there is no notification area.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        MessageCapture log;
        VtdlSystemTrayIcon tray;
        const QDateTime before = QDateTime::currentDateTime();
        tray.setup();
        // Equality is allowed, since both times can fall within the same millisecond.
        QVERIFY(tray.start_time() >= before);
        QVERIFY(!tray.icon().isNull());
        QCOMPARE(tray.toolTip(), QStringLiteral("Vormel Tessaly downloader"));
        QVERIFY(tray.contextMenu());
        const QList<QAction*> actions = tray.contextMenu()->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]->text(), QStringLiteral("Exit"));
        QCOMPARE(actions[0]->data().toString(), QStringLiteral("app:exit"));
        // The action is looked up by its data string and not by its text, which can be translated.
        QCOMPARE(tray.action("app:exit"), actions[0]);
        // Nothing shown and nothing complained about where there is no tray.
        QVERIFY(!tray.isVisible());
        // Qt logs a warning starting with this name when a signal cannot be connected, so its
        // absence shows that the set-up connected what it meant to.
        QVERIFY2(!log.any_contains("QObject::connect"), qPrintable(log.messages().join('\n')));
        QVERIFY(log.messages().contains("vtdl::dl::tray::systrayicon::setup ..."));
        QVERIFY(log.messages().contains(QStringLiteral("vtdl::dl::tray::systrayicon::setup done (support_msg=%1).")
                                            .arg(int(tray.supportsMessages()))));
    }

    void exitClosesTheVisibleWindow()
    {
        VtdlSystemTrayIcon tray;
        tray.setup();
        CountingWindow window;
        tray.set_downloader(&window);
        window.show();
        // No event loop runs between the trigger and the count, so the close has to happen within
        // the call itself.
        tray.contextMenu()->actions().first()->trigger();
        QCOMPARE(window.close_events, 1);
        QVERIFY(!window.isVisible());
    }

    // Before the folder is chosen the window is still hidden: Exit ends the
    // program all the same.
    void exitClosesAHiddenWindowToo()
    {
        VtdlSystemTrayIcon tray;
        tray.setup();
        CountingWindow window;
        tray.set_downloader(&window);
        tray.contextMenu()->actions().first()->trigger();
        QCOMPARE(window.close_events, 1);
        // Without a window, or with one that is gone, it does not fail.
        {
            // Destroyed at the end of the block while the tray still refers to it. The tray has to
            // notice this: downloader() must be null afterwards, and the last trigger must cope
            // with that.
            CountingWindow gone;
            tray.set_downloader(&gone);
            gone.show();
        }
        QVERIFY(!tray.downloader());
        tray.contextMenu()->actions().first()->trigger();
    }

    void otherActionsAreIgnored()
    {
        VtdlSystemTrayIcon tray;
        tray.setup();
        CountingWindow window;
        tray.set_downloader(&window);
        window.show();
        // Same text as the real command but other data, which shows that the data decides. A null
        // action has to be ignored too.
        QAction other(QStringLiteral("Exit"));
        other.setData(QStringLiteral("app:other"));
        tray._onMenuActionTriggered(&other);
        tray._onMenuActionTriggered(nullptr);
        QCOMPARE(window.close_events, 0);
    }

    void oneInstance()
    {
        QVERIFY(!VtdlSystemTrayIcon::instance());
        // On the heap so that it can be deleted while the second one lives. The first made stays
        // the instance, and once it is gone the second does not take its place.
        auto* first = new VtdlSystemTrayIcon();
        VtdlSystemTrayIcon second;
        QCOMPARE(VtdlSystemTrayIcon::instance(), first);
        delete first;
        QVERIFY(!VtdlSystemTrayIcon::instance());
    }

    void shownAndHiddenOnlyLog()
    {
        // Started before the tray is made, so the exact list also demands that the constructor
        // logs nothing.
        MessageCapture log;
        VtdlSystemTrayIcon tray;
        tray._onDownloaderShown();
        tray._onDownloaderHidden();
        QCOMPARE(log.messages(), (QStringList{"vtdl::dl::tray::systrayicon::login_win_on_shown ...",
                                              "vtdl::dl::tray::systrayicon::login_win_on_shown done.",
                                              "vtdl::dl::tray::systrayicon::login_win_on_hidden ...",
                                              "vtdl::dl::tray::systrayicon::login_win_on_hidden done."}));
    }
};

QTEST_MAIN(SystemTrayIconTest)
#include "qtest_system_tray_icon.moc"
