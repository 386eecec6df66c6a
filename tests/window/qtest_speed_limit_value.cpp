// The speed limit value: the texts of the launch URL and of the selector
// become one normalised pair of text and bytes per second.
#include "window/VtdlSpeedLimitValue.h"

#include <QTest>

// A table of texts is parsed, and the resulting text, rate and chosen flag are checked, followed
// by a second parse of the result. The other tests cover the default value, which differs from a
// parsed "Unlimited", and equality, which looks at the text and not just the rate.
class SpeedLimitValueTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void noneChosenUntilParsed();
    void textsCompareExactly();
};

void SpeedLimitValueTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<qint64>("bytes");
    const QString unlimited = QStringLiteral("Unlimited");
    QTest::newRow("empty") << QString() << unlimited << qint64(0);
    QTest::newRow("Unlimited") << unlimited << unlimited << qint64(0);
    // Units are powers of 1024: 100 * 1024 * 1024 = 104857600.
    QTest::newRow("100M") << QStringLiteral("100M") << QStringLiteral("100M") << qint64(104857600);
    QTest::newRow("256K") << QStringLiteral("256K") << QStringLiteral("256K") << qint64(262144);
    QTest::newRow("plain bytes") << QStringLiteral("5000") << QStringLiteral("5000") << qint64(5000);
    QTest::newRow("1G") << QStringLiteral("1G") << QStringLiteral("1G") << qint64(1073741824);
    QTest::newRow("zero") << QStringLiteral("0") << unlimited << qint64(0);
    QTest::newRow("zero with unit") << QStringLiteral("0M") << unlimited << qint64(0);
    // Refused texts raise no error; like zero, they fall back to Unlimited with a rate of 0.
    QTest::newRow("negative") << QStringLiteral("-5M") << unlimited << qint64(0);
    QTest::newRow("bits") << QStringLiteral("10Mb") << unlimited << qint64(0);
    QTest::newRow("bytes unit refused for a rate") << QStringLiteral("10MB") << unlimited << qint64(0);
    QTest::newRow("words") << QStringLiteral("fast") << unlimited << qint64(0);
}

void SpeedLimitValueTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    QFETCH(qint64, bytes);
    const VtdlSpeedLimitValue value = VtdlSpeedLimitValue::parse(text);
    QCOMPARE(value.text(), normalised);
    QCOMPARE(value.bytes_per_second(), bytes);
    // Even an empty or refused text counts as a choice once it has been parsed.
    QVERIFY(value.is_chosen());
    // Normalising a normalised text changes nothing.
    QVERIFY(VtdlSpeedLimitValue::parse(value.text()) == value);
}

void SpeedLimitValueTest::noneChosenUntilParsed()
{
    const VtdlSpeedLimitValue none;
    // The rate of 0 is the same as for Unlimited, so callers must ask is_chosen() to tell the two
    // apart.
    QVERIFY(!none.is_chosen());
    QVERIFY(none.text().isEmpty());
    QCOMPARE(none.bytes_per_second(), qint64(0));
    // Unlimited is a choice: a download start that finds none requests it.
    QVERIFY(none != VtdlSpeedLimitValue::parse(QStringLiteral("Unlimited")));
}

void SpeedLimitValueTest::textsCompareExactly()
{
    const VtdlSpeedLimitValue mega = VtdlSpeedLimitValue::parse(QStringLiteral("1M"));
    const VtdlSpeedLimitValue kilo = VtdlSpeedLimitValue::parse(QStringLiteral("1024K"));
    QCOMPARE(mega.bytes_per_second(), kilo.bytes_per_second());
    // Both are 1048576 bytes per second, yet they differ because their texts do.
    QVERIFY(mega != kilo);
    QVERIFY(mega == VtdlSpeedLimitValue::parse(QStringLiteral("1M")));
}

QTEST_MAIN(SpeedLimitValueTest)
#include "qtest_speed_limit_value.moc"
