// Katakana words stay whole when Qt wraps Japanese text: the translator puts
// word joiners into every translation, Qt's line breaking honours them, and
// a text without translation still falls back to its source.
#include "widgets/VtqwPlainWindowTitles.h"
#include "widgets/VtqwTranslator.h"
#include "widgets/VtqwUtility.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTextBoundaryFinder>
#include <QtTest>

namespace {

const QChar kJoiner(VtqwUtility::kWordJoiner);

// Positions where Qt may break the line, inside the text (not at its ends).
QList<qsizetype> line_breaks(const QString& text)
{
    QList<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    while (finder.toNextBoundary() != -1) {
        if (finder.position() > 0 && finder.position() < text.size())
            breaks << finder.position();
    }
    return breaks;
}

}  // namespace

class TestWordJoiner : public QObject {
    Q_OBJECT

private slots:
    void joinsEachKatakanaRun_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("joined");
        const QString j = kJoiner;
        QTest::newRow("word") << QString::fromUtf8("サーバー") << "サ" + j + "ー" + j + "バ" + j + "ー";
        QTest::newRow("kanji and kana around")
            << QString::fromUtf8("接続のセキュリティ") << QString::fromUtf8("接続の") + "セ" + j + "キ" + j + "ュ" + j +
                                                            "リ" + j + "テ" + j + "ィ";
        QTest::newRow("middle dot breaks") << QString::fromUtf8("ア・イ") << QString::fromUtf8("ア・イ");
        QTest::newRow("no katakana") << QString::fromUtf8("接続しています… ok") << QString::fromUtf8("接続しています… ok");
        QTest::newRow("empty") << QString() << QString();
    }

    void joinsEachKatakanaRun()
    {
        QFETCH(QString, text);
        QFETCH(QString, joined);
        QCOMPARE(VtqwUtility::joinKatakanaWords(text), joined);
        QCOMPARE(VtqwUtility::withoutWordJoiners(VtqwUtility::joinKatakanaWords(text)), text);
    }

    // What matters is Qt's line breaking: without joiners it would break
    // between サー and バー, with them only between the words.
    void qtBreaksOnlyBetweenWords()
    {
        const QString text = QString::fromUtf8("サーバーのセキュリティ");
        QVERIFY(line_breaks(text).contains(2));
        const QString joined = VtqwUtility::joinKatakanaWords(text);
        const qsizetype after_server = joined.indexOf(QString::fromUtf8("の"));
        for (qsizetype at : line_breaks(joined))
            QVERIFY2(at == after_server || at == after_server + 1, qPrintable(QString::number(at)));
    }

    void translationsComeBackJoinedAndMissingOnesFallBack()
    {
        VtqwTranslator translator;
        const QString qm = qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/i18n/vtdl_ja.qm");
        QVERIFY2(translator.load(qm), qPrintable(qm));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString text = QCoreApplication::translate("VtdlFreeSpaceCheck", "Cancel");
        QCOMPARE(text, VtqwUtility::joinKatakanaWords(QString::fromUtf8("キャンセル")));
        QVERIFY(text.contains(kJoiner));
        // Not in the catalogue: the source text, as without any translator.
        QCOMPARE(QCoreApplication::translate("NoSuchContext", "Some text"), QStringLiteral("Some text"));
        QCoreApplication::removeTranslator(&translator);
    }

    // What the window manager receives is the QWindow's title; a child
    // widget's title is never shown and stays as it was set.
    void windowTitlesLoseTheJoinersChildrenKeepTheirs()
    {
        const QString joined = VtqwUtility::joinKatakanaWords(QString::fromUtf8("サーバーの設定"));
        const QString plain = QString::fromUtf8("サーバーの設定");
        QVERIFY(joined != plain);

        QDialog before_filter;
        before_filter.setWindowTitle(joined);
        before_filter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&before_filter));
        QCOMPARE(before_filter.windowHandle()->title(), joined);  // Qt alone passes them on

        VtqwPlainWindowTitles filter;
        qApp->installEventFilter(&filter);
        QDialog dialog;
        QWidget child(&dialog);
        dialog.setWindowTitle(joined);
        child.setWindowTitle(joined);
        QMessageBox box(QMessageBox::Warning, joined, QStringLiteral("text"), QMessageBox::Ok, &dialog);
        dialog.show();
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(dialog.windowHandle()->title(), plain);
        QCOMPARE(box.windowHandle()->title(), plain);
        QCOMPARE(child.windowTitle(), joined);
        dialog.setWindowTitle(joined + QStringLiteral(" 2"));  // a title changed while shown
        QCOMPARE(dialog.windowHandle()->title(), plain + QStringLiteral(" 2"));
        qApp->removeEventFilter(&filter);
    }
};

QTEST_MAIN(TestWordJoiner)
#include "qtest_word_joiner.moc"
