// Every user-visible text of the sources has a finished Japanese translation
// in the catalogue or its fragments: lupdate lists the texts as the sources
// have them now, and each one must be found translated.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

const QString kSourceDir = QStringLiteral(VTDL_SOURCE_DIR);

struct Text {
    QString context, source, comment, translation;
    bool finished = false;
    QString key() const { return context + QChar(0) + source + QChar(0) + comment; }
};

// The live (not obsolete or vanished) messages of a catalogue.
QList<Text> read_ts(const QString& path)
{
    QList<Text> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return result;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Text text;
    bool numerus = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            text = Text{context, {}, {}, {}, false};
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            text.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            text.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            if (type == QLatin1String("obsolete") || type == QLatin1String("vanished"))
                continue;
            text.finished = type.isEmpty();
            text.translation = numerus ? QStringLiteral("<numerus>")
                                       : xml.readElementText(QXmlStreamReader::IncludeChildElements);
            result.append(text);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return result;
}

TEST(TranslationCoverage, EverySourceTextHasAFinishedJapaneseTranslation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString listed = dir.filePath("sources_ja.ts");
    QStringList folders;
    for (const char* folder : {"app", "window", "progress", "seqop", "fs", "zrptpc", "widgets"}) {
        if (QDir(kSourceDir + '/' + folder).exists())
            folders << QString::fromLatin1(folder);
    }
    QProcess lupdate;
    lupdate.setWorkingDirectory(kSourceDir);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(VTDL_LUPDATE),
                  QStringList{"-silent", "-locations", "none", "-extensions", "h,cpp", "-I", "."} + folders +
                      QStringList{"-target-language", "ja_JP", "-ts", listed});
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

    QHash<QString, Text> catalogue;
    QStringList files{kSourceDir + "/resources/i18n/vtdl_ja.ts"};
    const QDir fragments(kSourceDir + "/resources/i18n/fragments");
    for (const QString& name : fragments.entryList({"*_ja.ts"}, QDir::Files, QDir::Name))
        files << fragments.filePath(name);
    for (const QString& file : files) {
        for (const Text& text : read_ts(file)) {
            // A finished copy anywhere counts; an unfinished one never does.
            if (text.finished && !text.translation.isEmpty())
                catalogue.insert(text.key(), text);
        }
    }

    const QList<Text> sources = read_ts(listed);
    ASSERT_FALSE(sources.isEmpty());
    QStringList missing;
    for (const Text& text : sources) {
        if (!catalogue.contains(text.key()))
            missing << text.context + " / " + text.source;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << sources.size()
                                   << " texts without a finished Japanese translation:\n"
                                   << missing.join('\n').toStdString();
}

}  // namespace
