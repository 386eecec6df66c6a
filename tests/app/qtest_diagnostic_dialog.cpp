// The diagnostic checks and table with the proxy present, missing and the
// whole installation folder missing; the running time with a clock the test
// sets.
#include "app/VtdlDiagnostic.h"
#include "app/VtdlDiagnosticDialog.h"
#include "app/VtdlModuleState.h"
#include "app/VtdlModuleStateModel.h"
#include "app/VtdlSystemTrayIcon.h"
#include "support_dialog_kit.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using vtdl::VtdlDiagnostic;
using vtdl::VtdlDiagnosticDialog;
using vtdl::VtdlModuleState;
using vtdl::VtdlModuleStateModel;

namespace {

// Each row as "state word|icon|function|detail".
QStringList table_rows(const VtdlModuleStateModel& model)
{
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        // The icon path is read from the row object because the model's decoration role yields a
        // QIcon, which would not say which file was chosen.
        const VtdlModuleState* state = model.row(r);
        rows << model.index(r, 0).data().toString() + '|' + state->icon_path() + '|' +
                    model.index(r, 1).data().toString() + '|' + model.index(r, 2).data().toString();
    }
    return rows;
}

// These three rows are expected unchanged in each case of rows(); a missing proxy or folder may
// alter the communication row alone.
const QString kHomeRow = QStringLiteral("Normal|:icons/Normal.svg|Home access|Working normally.");
const QString kLoggingRow = QStringLiteral("Normal|:icons/Normal.svg|Logging|Working normally.");
const QString kUpdateRow = QStringLiteral("Prepare|:icons/Off.svg|Update|On preparation.");

}  // namespace

class DiagnosticDialogTest : public QObject {
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("install_dir");  // "" = the staged folder
        QTest::addColumn<QString>("communication");
        // The expected overall level, not that of a single row: 1 when the proxy is found, 3 as
        // soon as the communication row is dead.
        QTest::addColumn<quint32>("level");
        QTest::newRow("proxy present") << "" << "Normal|:icons/Normal.svg|Communication Function|Working normally."
                                       << quint32(1);
        QTest::newRow("proxy missing")
            << "empty" << "Dead|:icons/Warning.svg|Communication Function|Not working\n"
                          "An external communication program was not found."
            << quint32(3);
        // A second failure adds a line to the same detail cell, after the proxy message, and
        // leaves the level at 3.
        QTest::newRow("installation folder missing")
            << "missing" << "Dead|:icons/Warning.svg|Communication Function|Not working\n"
                            "An external communication program was not found.\nThe application folder was not found."
            << quint32(3);
    }

    void rows()
    {
        QFETCH(QString, install_dir);
        QFETCH(QString, communication);
        QFETCH(quint32, level);
        QTemporaryDir temporary;
        // Declared after the temporary folder, so it is destroyed before that folder is removed.
        // It stays null for the "proxy present" case, which keeps the staged folder. For "empty"
        // it points at the new, empty folder; for "missing", at a subfolder that is not created.
        // It has to be in place before the diagnostic is constructed.
        std::unique_ptr<ScopedInstallDir> scoped;
        if (!install_dir.isEmpty())
            scoped = std::make_unique<ScopedInstallDir>(temporary.path() +
                                                        (install_dir == "missing" ? "/no-such-folder" : ""));
        VtdlDiagnostic diagnostic;
        QCOMPARE(diagnostic.level(), level);
        VtdlModuleStateModel model(diagnostic);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(table_rows(model), (QStringList{kHomeRow, kLoggingRow, communication, kUpdateRow}));
    }

    void headers()
    {
        VtdlDiagnostic diagnostic;
        VtdlModuleStateModel model(diagnostic);
        QCOMPARE(model.columnCount(), 3);
        QStringList headers;
        for (int c = 0; c < 3; ++c) {
            headers << model.headerData(c, Qt::Horizontal).toString();
            QCOMPARE(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                     Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
        QCOMPARE(headers, (QStringList{"State", "Function", "Detail"}));
        // The icon belongs to the first column only; the second must return an invalid variant,
        // not an empty icon.
        QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());
    }

    void stateWordsAndIcons_data()
    {
        // The streamed values need exactly the column's type, hence the u suffixes below.
        QTest::addColumn<quint32>("state");
        QTest::addColumn<quint32>("level");
        QTest::addColumn<bool>("off");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("icon");
        QTest::newRow("normal") << 2u << 1u << false << "Normal" << ":icons/Normal.svg";
        // For state 2, off changes the icon but leaves the word alone; for states 3 and 4 below it
        // replaces both.
        QTest::newRow("normal, off") << 2u << 1u << true << "Normal" << ":icons/Off.svg";
        QTest::newRow("partial notice") << 3u << 2u << false << "Partial" << ":icons/Notice.svg";
        QTest::newRow("partial off") << 3u << 2u << true << "Off" << ":icons/Off.svg";
        QTest::newRow("dead fatal") << 4u << 4u << false << "Dead" << ":icons/Fatal.svg";
        QTest::newRow("dead off") << 4u << 3u << true << "Off" << ":icons/Off.svg";
        // Level 0 gives the Off icon although off is false.
        QTest::newRow("prepare") << 1u << 0u << false << "Prepare" << ":icons/Off.svg";
        QTest::newRow("unknown state, level out of range") << 9u << 5u << false << "Unknown" << ":icons/Off.svg";
        // Word and icon are chosen independently: state 0 has no word of its own, yet level 3
        // still selects the warning icon. In the row above, level 5 has no icon and falls back to
        // Off.
        QTest::newRow("state 0") << 0u << 3u << false << "Unknown" << ":icons/Warning.svg";
    }

    void stateWordsAndIcons()
    {
        QFETCH(quint32, state);
        QFETCH(quint32, level);
        QFETCH(bool, off);
        QFETCH(QString, word);
        QFETCH(QString, icon);
        VtdlModuleState row;
        row.state = state;
        row.level = level;
        row.off = off;
        QCOMPARE(row.state_text(), word);
        QCOMPARE(row.icon_path(), icon);
    }

    void workingTimeText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00";
        // Seconds are dropped, not rounded, so 59 s still shows minute 0.
        QTest::newRow("59 s") << qint64(59) << "00:00";
        QTest::newRow("1 h 1 min") << qint64(3660) << "01:01";
        // 86399 s is 23 h 59 min 59 s.
        QTest::newRow("just under a day") << qint64(24 * 3600 - 1) << "23:59";
        QTest::newRow("25 h, no wrap") << qint64(25 * 3600) << "25:00";
        // The hours are padded to two digits but may grow to three: 360300 s gives 100 and 05.
        QTest::newRow("100 h") << qint64(100 * 3600 + 5 * 60) << "100:05";
        // A negative span is shown as zero.
        QTest::newRow("clock set back") << qint64(-120) << "00:00";
    }

    void workingTimeText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(VtdlDiagnosticDialog::working_time_text(seconds), text);
    }

    // The label follows the clock every second; after 25 hours it reads
    // 25:00.
    void workingTimeRefreshedFromTheTrayStart()
    {
        vtdl::VtdlSystemTrayIcon tray;
        // Set up before the diagnostic is built, whose start time must equal the tray's.
        tray.setup();
        VtdlDiagnostic diagnostic;
        QCOMPARE(diagnostic.start_time, tray.start_time());
        QDateTime now = tray.start_time().addSecs(25 * 3600);
        // The clock captures now by reference, so assigning to now moves the dialog's time; now is
        // declared first and therefore outlives the dialog.
        VtdlDiagnosticDialog dialog(&diagnostic, nullptr, [&now] { return now; });
        dialog.show();
        // Checked without waiting, so the label must already be filled once the dialog is shown.
        QCOMPARE(dialog.working_time_label(), QStringLiteral("Application working time: 25:00"));
        // 90000 s plus 61 s is 25 h 1 min 1 s, hence 25:01.
        now = now.addSecs(61);
        // The macro runs the event loop while it polls, letting the dialog refresh; 2500 ms leaves
        // room for two one-second updates.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.working_time_label(), QStringLiteral("Application working time: 25:01"),
                                  2500);
    }

    void layoutAndOkButton()
    {
        VtdlDiagnostic diagnostic;
        VtdlDiagnosticDialog dialog(&diagnostic);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Application Diagnostic"));
        QCOMPARE(dialog.size(), QSize(500, 300));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        auto* table = dialog.findChild<QTableView*>();
        QVERIFY(table);
        QVERIFY(table->verticalHeader()->isHidden());
        // Column 2 is Detail, which takes the width the other columns leave.
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
        QCOMPARE(table->model()->rowCount(), 4);
        auto* ok = dialog.findChild<QPushButton*>();
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(DiagnosticDialogTest)
#include "qtest_diagnostic_dialog.moc"
