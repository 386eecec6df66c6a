// Click and double-click signals of the clickable widgets, driven with real
// time between releases.
#include "widgets/VtqwFrame.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwWidget.h"

#include <QPointer>
#include <QtTest>

namespace {

// Records the clicked and doubleClicked signals in the order they came.
template <typename W>
QStringList* record(W* widget, QObject* context)
{
    // The log is on the heap because the connections made here write to it long after this
    // function returns. It lives as long as `context`, so the returned pointer must not be used
    // once that object is gone.
    auto* log = new QStringList;
    QObject::connect(widget, &W::clicked, context, [log] { *log << QStringLiteral("clicked"); });
    QObject::connect(widget, &W::doubleClicked, context, [log] { *log << QStringLiteral("doubleClicked"); });
    // `destroyed` comes from the QObject destructor, when the widget's own part is already torn
    // down, so no click can be logged after the delete.
    QObject::connect(context, &QObject::destroyed, [log] { delete log; });
    return log;
}

// Both pointers are borrowed: the parent owns the widget and the widget's end frees the log, so
// they hold until the test's `parent` goes out of scope.
struct Clickable {
    QWidget* widget;
    QStringList* log;
};

// `record` takes `&W::clicked` from the concrete type, so it has to run before the pointer becomes
// a plain QWidget*. A kind other than "frame" or "label" yields a VtqwWidget, even a misspelt one.
Clickable make(const QString& kind, QWidget* parent)
{
    if (kind == QLatin1String("frame")) {
        auto* w = new VtqwFrame(parent);
        return {w, record(w, w)};
    }
    if (kind == QLatin1String("label")) {
        auto* w = new VtqwLabel(QStringLiteral("text"), parent);
        return {w, record(w, w)};
    }
    auto* w = new VtqwWidget(parent);
    return {w, record(w, w)};
}

// No press is sent, since these widgets signal on the release.
void release(QWidget* widget)
{
    QTest::mouseRelease(widget, Qt::LeftButton);
}

}  // namespace

class TestClickable : public QObject {
    Q_OBJECT

private slots:
    // Qt Test does not run slots ending in `_data` as tests, so this one just feeds the data
    // functions below.
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("VtqwFrame") << QStringLiteral("frame");
        QTest::newRow("VtqwLabel") << QStringLiteral("label");
        QTest::newRow("VtqwWidget") << QStringLiteral("widget");
    }

    void releasesCloseTogetherAreADoubleClick_data() { kinds_data(); }
    void releasesCloseTogetherAreADoubleClick()
    {
        QFETCH(QString, kind);
        QWidget parent;
        const Clickable c = make(kind, &parent);
        QTest::qSleep(250);  // past the interval that starts at construction
        release(c.widget);
        QCOMPARE(*c.log, QStringList{QStringLiteral("clicked")});

        // 100 ms is inside the double-click interval and 250 ms is past it. The releases fall at
        // about 250, 350 and 650 ms: single, double, single.
        QTest::qSleep(100);
        release(c.widget);
        // A double click adds to the second click and does not replace it.
        const QStringList after_double{QStringLiteral("clicked"), QStringLiteral("clicked"),
                                       QStringLiteral("doubleClicked")};
        QCOMPARE(*c.log, after_double);

        QTest::qSleep(300);
        release(c.widget);
        QCOMPARE(*c.log, after_double + QStringList{QStringLiteral("clicked")});
    }

    void releaseRightAfterConstructionIsADoubleClick_data() { kinds_data(); }
    void releaseRightAfterConstructionIsADoubleClick()
    {
        QFETCH(QString, kind);
        QWidget parent;
        const Clickable c = make(kind, &parent);
        release(c.widget);
        // The interval already runs from construction, so the first release counts as the second
        // of a pair.
        QCOMPARE(*c.log, (QStringList{QStringLiteral("clicked"), QStringLiteral("doubleClicked")}));
    }

    void slowReleasesAreSingleClicks_data() { kinds_data(); }
    void slowReleasesAreSingleClicks()
    {
        QFETCH(QString, kind);
        QWidget parent;
        const Clickable c = make(kind, &parent);
        for (int i = 0; i < 2; ++i) {
            // Sleeping before the first release too keeps it clear of the construction time.
            QTest::qSleep(250);
            release(c.widget);
        }
        QCOMPARE(*c.log, (QStringList{QStringLiteral("clicked"), QStringLiteral("clicked")}));
    }

    void pressAloneEmitsNothing()
    {
        QWidget parent;
        auto* label = new VtqwLabel(&parent);
        QSignalSpy clicked(label, &VtqwLabel::clicked);
        QSignalSpy double_clicked(label, &VtqwLabel::doubleClicked);
        QTest::mousePress(label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(double_clicked.count(), 0);
        // The double-click count is not compared again, because a release this soon after
        // construction can count as a double click.
        QTest::mouseRelease(label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void widgetDeletedByItsClickSlotIsLeftAlone()
    {
        QWidget parent;
        QPointer<VtqwLabel> label = new VtqwLabel(&parent);
        QSignalSpy double_clicked(label.data(), &VtqwLabel::doubleClicked);
        // The slot destroys the label while its release handler is still running, so the handler
        // must not touch the label after emitting `clicked`. Without the deletion, this early
        // release would also have sent `doubleClicked`.
        connect(label.data(), &VtqwLabel::clicked, label.data(), [&label] { delete label.data(); });
        QTest::mouseRelease(label.data(), Qt::LeftButton);
        QVERIFY(label.isNull());
        QCOMPARE(double_clicked.count(), 0);
    }

    void doubleClickedComesFirstInTheMetaObject()
    {
        const QMetaObject& meta = VtqwFrame::staticMetaObject;
        // `methodOffset` is the index of the first method VtqwFrame adds itself. moc lists signals
        // first, in declaration order, so swapping the two declarations fails here.
        const int own = meta.methodOffset();
        QCOMPARE(meta.method(own).methodSignature(), QByteArray("doubleClicked()"));
        QCOMPARE(meta.method(own + 1).methodSignature(), QByteArray("clicked()"));
    }
};

QTEST_MAIN(TestClickable)
#include "qtest_clickable.moc"
