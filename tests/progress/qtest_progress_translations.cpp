// The progress texts come out in Japanese from the installed catalogue.
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "progress/VtdlDetailProgressWidget.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

// Loads the installed Japanese catalogue before the test runs, then takes one directory entry from
// waiting to failed by emitting its signals by hand. After the emits it compares texts of the
// entry, the list model and the dialog, so the stages depend on their order. The translator is a
// member because it has to stay alive while translated texts are looked up.
class ProgressTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // With VTDL_INSTALL_DIR unset the path starts at /i18n, and the path tried is what a
        // failed load prints.
        const QString qm = qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/i18n/vtdl_ja.qm");
        QVERIFY2(translator_.load(qm), qPrintable(qm));
        QVERIFY(QCoreApplication::installTranslator(&translator_));
    }

    void textsAreJapanese()
    {
        VtdlDownloadEntryModel model;
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("ファイル/フォルダー"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("処理中のファイル"));
        VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(QStringLiteral("d")));
        VtdlDownloadEntryWidget widget(entry);
        QCOMPARE(widget.detailWidget()->progressBar()->format(), QStringLiteral("待機中…"));
        emit entry->fileInformationDetermined(QStringLiteral("/srv"), QStringLiteral("d"), -1, true);
        QCOMPARE(entry->statusText(), QStringLiteral("待機中…"));
        // The bracketed note stays in the size text because filesListed is not emitted here; the
        // 1024 accepted bytes give the 1.00 KB.
        emit entry->filesAccepted(0, 1024, 1, QStringList{QStringLiteral("d/a")});
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("1.00 KB [一覧を取得中…] "));
        emit entry->fileTransferStarted(QStringLiteral("d/a"), 1024);
        QCOMPARE(entry->statusText(), QStringLiteral("処理中…"));

        VtdlDirectoryProgressDialog dialog(entry);
        QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("合計"));
        QCOMPARE(dialog.filesLabel()->text(), QStringLiteral("0 / 1 ファイル [ファイル一覧を取得中…]"));
        QCOMPARE(entry->fileProgressModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("パス"));

        emit entry->fileTransferFailed(QStringLiteral("d/a"), 1);
        QCOMPARE(entry->statusText(), QStringLiteral("失敗"));
    }

private:
    QTranslator translator_;
};

QTEST_MAIN(ProgressTranslationsTest)
#include "qtest_progress_translations.moc"
