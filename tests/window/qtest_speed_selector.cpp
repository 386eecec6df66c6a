// The speed selector without a connection: which limits it requests, when,
// and what it shows, for the launch URL's limits and the user's choices.
#include "app/VtdlPreferences.h"
#include "window/VtdlSpeedSelector.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <memory>

namespace {

struct Fixture {
    std::unique_ptr<vtdl::VtdlPreferences> preferences;
    QComboBox combo;
    QPushButton apply;
    std::unique_ptr<VtdlSpeedSelector> selector;
    std::unique_ptr<QSignalSpy> requests;

    explicit Fixture(const QString& query)
        : preferences(vtdl::load_preferences(QUrlQuery(query), nullptr))
    {
        selector = std::make_unique<VtdlSpeedSelector>(preferences.get(), &combo, &apply, nullptr);
        requests = std::make_unique<QSignalSpy>(selector.get(), &VtdlSpeedSelector::limitRequested);
        // The window's own wiring of the selector's signals.
        QObject::connect(&combo, &QComboBox::currentIndexChanged, selector.get(), &VtdlSpeedSelector::pick);
        selector->rebuild();
    }
    QStringList requested() const
    {
        QStringList texts;
        for (const QList<QVariant>& request : *requests)
            texts << QStringLiteral("%1=%2").arg(request.at(1).toString()).arg(request.at(0).toLongLong());
        return texts;
    }
    void pick(const QString& text) { combo.setCurrentIndex(combo.findText(text)); }
};

}  // namespace

class SpeedSelectorTest : public QObject {
    Q_OBJECT
private slots:
    void firstDownloadStart_data();
    void firstDownloadStart();
    void userChoiceStaysOverLaterStarts();
    void userChoiceIsSentOncePerConnection();
    void rebuildAndSameItemRequestNothing();
    void changeButtonTakesOnlyASpeed();
};

void SpeedSelectorTest::firstDownloadStart_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("selectedBefore");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QString>("selectedAfter");
    QTest::newRow("no speed") << QString() << QStringLiteral("Unlimited") << QStringList{"Unlimited=0"}
                              << QStringLiteral("Unlimited");
    // Nothing is requested yet: the item of 0 is the one selected.
    QTest::newRow("configured 10M") << QStringLiteral("speed=10M") << QStringLiteral("Unlimited")
                                    << QStringList{"10M=10485760"} << QStringLiteral("10M");
    // No preset has 0; the launch's limit is then the fastest preset.
    QTest::newRow("presets without zero") << QStringLiteral("speedPresets=1M,5M") << QString()
                                          << QStringList{"5M=5242880"} << QStringLiteral("5M");
}

void SpeedSelectorTest::firstDownloadStart()
{
    QFETCH(QString, query);
    QFETCH(QString, selectedBefore);
    QFETCH(QStringList, requested);
    QFETCH(QString, selectedAfter);
    Fixture f(query);
    QCOMPARE(f.combo.currentText(), selectedBefore);
    QVERIFY(f.requested().isEmpty());
    f.selector->on_operation_entered();
    QCOMPARE(f.requested(), requested);
    QCOMPARE(f.combo.currentText(), selectedAfter);
    // The next start finds the configured limit in force: nothing more.
    f.selector->on_operation_entered();
    QCOMPARE(f.requested(), requested);
}

void SpeedSelectorTest::userChoiceStaysOverLaterStarts()
{
    Fixture f(QStringLiteral("speed=1M"));
    f.selector->on_operation_entered();
    f.selector->sent_on_connection();
    f.pick(QStringLiteral("10M"));
    QCOMPARE(f.requested(), (QStringList{"1M=1048576", "10M=10485760"}));
    QCOMPARE(f.selector->current().text(), QStringLiteral("10M"));
    // Suspended and resumed on the same connection: the choice stays, sent
    // already.
    f.selector->on_operation_entered();
    QCOMPARE(f.requested().size(), 2);
    QCOMPARE(f.combo.currentText(), QStringLiteral("10M"));
}

void SpeedSelectorTest::userChoiceIsSentOncePerConnection()
{
    Fixture f(QStringLiteral("speed=1M"));
    f.selector->on_operation_entered();
    f.pick(QStringLiteral("100K"));
    // A new connection starts with the configured limit: the choice goes
    // to it again, once.
    f.selector->connection_lost();
    f.selector->on_operation_entered();
    f.selector->sent_on_connection();
    f.selector->on_operation_entered();
    QCOMPARE(f.requested(), (QStringList{"1M=1048576", "100K=102400", "100K=102400"}));
}

void SpeedSelectorTest::rebuildAndSameItemRequestNothing()
{
    Fixture f(QStringLiteral("speed=1M"));
    f.selector->on_operation_entered();
    const int before = f.requests->count();
    f.selector->rebuild();
    f.pick(QStringLiteral("1M"));
    QCOMPARE(f.requests->count(), before);
    QVERIFY(!f.combo.isEditable());
    QVERIFY(!f.apply.isEnabled());
}

void SpeedSelectorTest::changeButtonTakesOnlyASpeed()
{
    Fixture f{QString()};
    f.combo.setEditable(true);
    f.combo.setEditText(QStringLiteral("none"));
    f.selector->apply_text();
    QVERIFY(f.requested().isEmpty());
    f.combo.setEditable(true);
    f.combo.setEditText(QStringLiteral("2M"));
    f.selector->apply_text();
    QCOMPARE(f.requested(), QStringList{"2M=2097152"});
    // The Change button's choice is not the user's pick: a later start goes
    // back to the configured limit.
    f.selector->on_operation_entered();
    QCOMPARE(f.requested(), (QStringList{"2M=2097152", "Unlimited=0"}));
}

QTEST_MAIN(SpeedSelectorTest)
#include "qtest_speed_selector.moc"
