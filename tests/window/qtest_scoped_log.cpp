// The scoped step log: the entry line, and exactly one exit line in the
// program's wording, however the step ends.
#include "window/VtdlScopedLog.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QTest>

namespace {

// A message handler gathers debug output in this shared list, and the tests compare the complete
// list, so a missing, extra or misplaced line fails. The handler has to be installed before the
// first step runs, and a test clears the list before its own step.
QStringList lines;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Messages of other levels are left out, so a stray warning cannot disturb the comparison.
    if (type == QtDebugMsg)
        lines << message;
}

bool step(int how)
{
    VtdlScopedLog log("vtdl::downloader::step");
    qDebug("inside");
    if (how == 1) {
        // An explicit ending replaces the "done." line that the log otherwise writes when it goes
        // out of scope.
        log.skipped("not_ready");
        return false;
    }
    if (how == 2) {
        log.end("done [later].");
        return true;
    }
    return true;
}

}  // namespace

class ScopedLogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // With debug output disabled by logging rules, qDebug would deliver nothing to the
        // handler.
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
        qInstallMessageHandler(collect);
    }
    void cleanupTestCase() { qInstallMessageHandler(nullptr); }

    void exitLines_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QStringList>("expected");
        const QString entry = QStringLiteral("vtdl::downloader::step ...");
        const QString inside = QStringLiteral("inside");
        QTest::newRow("done") << 0 << QStringList{entry, inside, "vtdl::downloader::step done."};
        QTest::newRow("skipped") << 1 << QStringList{entry, inside, "vtdl::downloader::step skipped [not_ready]."};
        QTest::newRow("other end") << 2 << QStringList{entry, inside, "vtdl::downloader::step done [later]."};
    }
    void exitLines()
    {
        QFETCH(int, how);
        QFETCH(QStringList, expected);
        lines.clear();
        step(how);
        QCOMPARE(lines, expected);
    }

    // An exception leaving the step ends it as aborted, not done.
    void exceptionEndsTheStep()
    {
        lines.clear();
        try {
            VtdlScopedLog log("vtdl::downloader::thrown");
            // Unwinding destroys the log before the catch block is entered.
            throw 1;
        } catch (int) {
        }
        QCOMPARE(lines, (QStringList{"vtdl::downloader::thrown ...", "vtdl::downloader::thrown aborted [exception]."}));
    }
};

QTEST_MAIN(ScopedLogTest)
#include "qtest_scoped_log.moc"
