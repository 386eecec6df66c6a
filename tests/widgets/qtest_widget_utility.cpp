// Font-relative lengths, the row heights that follow them, and the string
// helpers of the widget kit.
#include "widgets/VtqwTableView.h"
#include "widgets/VtqwUtility.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// A model like the program's own: it asks for the row height whenever a
// cell's text is read.
class RowHeightModel : public QStandardItemModel {
    Q_OBJECT

public:
    // Only column 0 gets items. Column 1 exists but stays without any, so its cells read as empty.
    RowHeightModel(int rows, QObject* parent = nullptr) : QStandardItemModel(rows, 2, parent)
    {
        for (int r = 0; r < rows; ++r)
            setItem(r, 0, new QStandardItem(QStringLiteral("row %1").arg(r)));
    }

    // The signal goes out before the text is returned, in the middle of a read. The view may
    // therefore change a row height while it is painting, which
    // paintingSettlesOnceRowsHaveTheirHeight() depends on.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole) {
            ++reads;
            // data() is const and a signal is not, hence the cast. Other roles such as font or
            // alignment neither count nor emit.
            emit const_cast<RowHeightModel*>(this)->rowHeightUpdateRequested(index);
        }
        return QStandardItemModel::data(index, role);
    }

    // Mutable because data() const increments it. A test sets it back to 0 to count the reads from
    // that moment on.
    mutable int reads = 0;

signals:
    void rowHeightUpdateRequested(const QModelIndex& index);
};

QFont pointFont(qreal points)
{
    QFont font;
    font.setPointSizeF(points);
    return font;
}

// A font sized in pixels has no point size (Qt reports -1 for it), so this takes a different route
// through the length calculation than pointFont().
QFont pixelFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

class TestWidgetUtility : public QObject {
    Q_OBJECT

private slots:
    void fontRelativeLength_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("length");
        // At 96 dpi 9pt is 9 * 96 / 72 = 12 px. The point rows agree with (units + 1) times half
        // of that: 2 * 6 = 12, 1 * 6 = 6 and 41 * 6 = 246. Zero units thus still give a length.
        QTest::newRow("9pt, 1 unit") << pointFont(9) << 1 << 12;
        QTest::newRow("9pt, 0 units") << pointFont(9) << 0 << 6;
        QTest::newRow("9pt, 40 units") << pointFont(9) << 40 << 246;
        QTest::newRow("10.5pt rounds down") << pointFont(10.5) << 1 << 14;
        QTest::newRow("12pt, 2 units") << pointFont(12) << 2 << 24;
        // For a pixel font the step is the whole pixel size, not half: 2 * 20 = 40 for one unit
        // and 1 * 20 = 20 for none.
        QTest::newRow("20px, 1 unit") << pixelFont(20) << 1 << 40;
        QTest::newRow("20px, 0 units") << pixelFont(20) << 0 << 20;
        // A size too small to use is reported as -1, so callers must be ready for a negative
        // length.
        QTest::newRow("no usable size") << pointFont(0.5) << 1 << -1;
    }

    void fontRelativeLength()
    {
        QFETCH(QFont, font);
        QFETCH(int, units);
        QFETCH(int, length);
        QWidget widget;
        // Point sizes become pixels through the screen's dpi, so at another dpi each point row
        // would expect a different number.
        if (widget.logicalDpiX() != 96)
            QSKIP("the expected lengths are for 96 dpi");
        widget.setFont(font);
        QCOMPARE(VtqwUtility::fontRelativeLength(units, &widget), length);
    }

    void iconSizeIsAtLeastSixteen()
    {
        // -1 is also what fontRelativeLength() returns without a usable size, so that result still
        // gives a 16 x 16 icon. 12 is raised to 16, and 24 passes through unchanged.
        QCOMPARE(VtqwUtility::iconSize(-1), QSize(16, 16));
        QCOMPARE(VtqwUtility::iconSize(12), QSize(16, 16));
        QCOMPARE(VtqwUtility::iconSize(24), QSize(24, 24));
    }

    // Each row is applied to "abcdef", six characters long. Only "slice" uses b; the other helpers
    // take one number, so their rows carry 0 there.
    void slices_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<qsizetype>("a");
        QTest::addColumn<qsizetype>("b");
        QTest::addColumn<QString>("result");
        const qsizetype big = std::numeric_limits<qsizetype>::max();
        QTest::newRow("chop 2") << "chop" << qsizetype(2) << qsizetype(0) << "abcd";
        QTest::newRow("chop 0") << "chop" << qsizetype(0) << qsizetype(0) << "abcdef";
        QTest::newRow("chop all") << "chop" << qsizetype(6) << qsizetype(0) << "";
        QTest::newRow("chop more than all") << "chop" << qsizetype(9) << qsizetype(0) << "";
        QTest::newRow("slice inside") << "slice" << qsizetype(1) << qsizetype(3) << "bcd";
        // 4 + 2 is exactly the length 6 and still valid. One more, 4 + 3 = 7, gives an empty
        // string and not the "ef" that is left.
        QTest::newRow("slice to the end") << "slice" << qsizetype(4) << qsizetype(2) << "ef";
        QTest::newRow("slice whole") << "slice" << qsizetype(0) << qsizetype(6) << "abcdef";
        QTest::newRow("slice past the end") << "slice" << qsizetype(4) << qsizetype(3) << "";
        QTest::newRow("slice negative position") << "slice" << qsizetype(-1) << qsizetype(2) << "";
        QTest::newRow("slice negative length") << "slice" << qsizetype(2) << qsizetype(-1) << "";
        // 2 plus the largest qsizetype does not fit the type. A range check that adds position and
        // length would overflow here, so the helper must compare without that sum.
        QTest::newRow("slice overflowing sum") << "slice" << qsizetype(2) << big << "";
        QTest::newRow("tail inside") << "tail" << qsizetype(2) << qsizetype(0) << "cdef";
        QTest::newRow("tail at the end") << "tail" << qsizetype(6) << qsizetype(0) << "";
        QTest::newRow("tail past the end") << "tail" << qsizetype(7) << qsizetype(0) << "";
        QTest::newRow("tail negative") << "tail" << qsizetype(-1) << qsizetype(0) << "";
    }

    void slices()
    {
        QFETCH(QString, helper);
        QFETCH(qsizetype, a);
        QFETCH(qsizetype, b);
        QFETCH(QString, result);
        const QString text = QStringLiteral("abcdef");
        QString actual;
        // A name other than "chop" or "slice" ends up in safeTail(), so a new helper needs its own
        // branch as well as its rows.
        if (helper == QLatin1String("chop"))
            actual = VtqwUtility::choppedCopy(text, a);
        else if (helper == QLatin1String("slice"))
            actual = VtqwUtility::safeSlice(text, a, b);
        else
            actual = VtqwUtility::safeTail(text, a);
        QCOMPARE(actual, result);
    }

    void rowHeightFollowsTheFontWhenTheModelAsks()
    {
        VtqwTableView view;
        view.setFont(pointFont(9));
        // The header would otherwise round a small length up to its minimum.
        view.verticalHeader()->setMinimumSectionSize(1);
        RowHeightModel model(3);
        view.setModel(&model);
        const int expected = VtqwUtility::fontRelativeLength(1, &view);
        // Without a usable font size the expected height would be -1, and the comparisons below
        // would mean nothing.
        QVERIFY(expected > 0);
        view.setRowHeight(1, expected + 30);

        // The height is compared right after the emit, with no event loop in between, so the view
        // has to react within the signal itself.
        emit model.rowHeightUpdateRequested(model.index(1, 0));
        QCOMPARE(view.rowHeight(1), expected);

        // An invalid index changes nothing.
        view.setRowHeight(2, expected + 30);
        emit model.rowHeightUpdateRequested(QModelIndex());
        QCOMPARE(view.rowHeight(2), expected + 30);
    }

    void aReplacedModelNoLongerResizesRows()
    {
        VtqwTableView view;
        view.setFont(pointFont(9));
        RowHeightModel first(3);
        RowHeightModel second(3);
        view.verticalHeader()->setMinimumSectionSize(1);
        view.setModel(&first);
        view.setModel(&second);
        view.setRowHeight(1, 77);
        // The view must drop its connection to the first model when the second is set. Otherwise
        // row 1 would leave 77, a height chosen to differ from the font's.
        emit first.rowHeightUpdateRequested(first.index(1, 0));
        QCOMPARE(view.rowHeight(1), 77);
        emit second.rowHeightUpdateRequested(second.index(1, 0));
        QCOMPARE(view.rowHeight(1), VtqwUtility::fontRelativeLength(1, &view));
    }

    void modelsWithoutTheSignalAreAccepted()
    {
        VtqwTableView view;
        QStandardItemModel plain(2, 2);
        // Connecting by name to a signal the model lacks prints a Qt warning, and any warning now
        // fails the test. This also covers the later switch to no model.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        view.setModel(&plain);
        QCOMPARE(view.model(), &plain);
        view.setModel(nullptr);
    }

    void paintingSettlesOnceRowsHaveTheirHeight()
    {
        VtqwTableView view;
        view.verticalHeader()->setMinimumSectionSize(1);
        RowHeightModel model(5);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(model.reads > 0);
        for (int r = 0; r < 5; ++r)
            QCOMPARE(view.rowHeight(r), VtqwUtility::fontRelativeLength(1, &view));
        // Reads that keep resizing would keep repainting.
        QTest::qWait(100);
        // Reading a text asks for a height, and a changed height repaints and reads again. The
        // chain ends only if setting the same height changes nothing, so after the first 100 ms no
        // further read may come.
        model.reads = 0;
        QTest::qWait(200);
        QCOMPARE(model.reads, 0);
    }
};

QTEST_MAIN(TestWidgetUtility)
#include "qtest_widget_utility.moc"
