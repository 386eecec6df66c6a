// The compiled Japanese catalogue: found the way start-up looks for it, and
// holding every translation of the main catalogue and of the fragments.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Both directories come from compile definitions: the staged one holds the compiled .qm files, the
// source one the .ts files they are compared with.
const QString kStagedI18n = QStringLiteral(VTDL_STAGED_I18N_DIR);
const QString kSourceI18n = QStringLiteral(VTDL_I18N_SOURCE_DIR);

// One text of a .ts file. finished is set when its translation element has no type attribute;
// numerus marks a plural entry, which read_ts() passes over.
struct Message {
    QString file, context, source, comment, translation;
    bool finished = false;
    bool numerus = false;
};

// Walks the file as a stream and fills one Message as its elements come by; the entry is appended
// at its translation element, so source and comment have to precede it in the file. Plural,
// obsolete and vanished entries are left out, while unfinished ones are returned with finished
// unset. An unreadable file or broken XML is reported as a test failure, and what was read until
// then is still returned.
QList<Message> read_ts(const QString& path)
{
    QList<Message> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return result;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("context")) {
            context.clear();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starting from a new Message keeps the comment of one entry from leaking into the
            // next, which may have none.
            message = Message{path, context, {}, {}, {}, false,
                              xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes")};
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            message.finished = type.isEmpty();
            // A plural translation holds numerusform child elements, on which readElementText()
            // would raise a parse error, so its text is not read.
            message.translation = message.numerus ? QString() : xml.readElementText();
            if (!message.numerus && !type.contains(QLatin1String("obsolete")) && type != QLatin1String("vanished"))
                result.append(message);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return result;
}

QStringList catalogues()
{
    QStringList files{kSourceI18n + QStringLiteral("/vtdl_ja.ts")};
    const QDir fragments(kSourceI18n + QStringLiteral("/fragments"));
    for (const QString& name : fragments.entryList({QStringLiteral("*_ja.ts")}, QDir::Files, QDir::Name))
        files.append(fragments.filePath(name));
    return files;
}

TEST(Translations, JapaneseFoundLikeStartUpLooksForIt)
{
    QTranslator ja;
    EXPECT_TRUE(ja.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("vtdl"), QStringLiteral("_"),
                        kStagedI18n));
    QTranslator en;
    // No English catalogue is staged, so the lookup must fail rather than fall back to another
    // language's file.
    EXPECT_FALSE(en.load(QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("vtdl"),
                         QStringLiteral("_"), kStagedI18n));
}

TEST(Translations, CompiledCatalogueHoldsEveryFinishedTranslation)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(kStagedI18n + QStringLiteral("vtdl_ja.qm")));
    int checked = 0;
    for (const QString& file : catalogues()) {
        for (const Message& m : read_ts(file)) {
            // An empty translation would compare equal to the null string that translate() returns
            // for a missing entry, so it proves nothing.
            if (!m.finished || m.translation.isEmpty())
                continue;
            ++checked;
            const QString comment = m.comment;
            const QString got = translator.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData(),
                                                     comment.isEmpty() ? nullptr : comment.toUtf8().constData());
            // Equal, not just present: an unfinished copy of the same text
            // elsewhere must not have replaced the finished translation.
            EXPECT_EQ(got, m.translation) << file.toStdString() << ": " << m.context.toStdString() << " / "
                                          << m.source.toStdString();
        }
    }
    // With nothing compared the loop would pass silently; a skip makes that visible.
    if (checked == 0)
        GTEST_SKIP() << "no finished translation in the catalogues yet";
}

}  // namespace
