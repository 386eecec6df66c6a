// Every user-visible text of the sources has a finished Japanese translation
// in the catalogue or its fragments: lupdate lists the texts as the sources
// have them now, and each one must be found translated. The translations
// follow the glossary beside the catalogue and write full-width punctuation
// inside Japanese sentences.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Compares the Japanese catalogue files with the sources, the glossary and the punctuation rules.
// One parser reads both the translated files and the list that lupdate writes, so texts from
// either side have keys of the same form and can be looked up directly. The style tests walk the
// finished translations and collect every fault before failing, so one run shows them all. A
// further test feeds the checkers known good and bad strings, since a checker that finds nothing
// would let the style tests pass.
const QString kSourceDir = QStringLiteral(VTDL_SOURCE_DIR);

struct Text {
    QString context, source, comment, translation;
    bool finished = false;
    // The zero characters keep the parts apart: without them context "ab" with source "c" and
    // context "a" with source "bc" would share a key.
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
    // Kept across messages, because a context gives its name once, ahead of its messages.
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
            // Starts from empty fields, so a message without a comment does not inherit the one
            // before it.
            text = Text{context, {}, {}, {}, false};
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            text.source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            text.comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            // Dropped before the append, so texts that are gone from the sources never count as
            // translated.
            if (type == QLatin1String("obsolete") || type == QLatin1String("vanished"))
                continue;
            // A finished translation has no type attribute; "unfinished" is one of the values that
            // make this false.
            text.finished = type.isEmpty();
            // Plural forms sit in child elements and are not read. The marker is not empty, so the
            // coverage test accepts such a message, while finished_translations() leaves it out of
            // the style checks.
            text.translation = numerus ? QStringLiteral("<numerus>")
                                       : xml.readElementText(QXmlStreamReader::IncludeChildElements);
            result.append(text);
        }
    }
    // A parse error also ends the loop, so without this check a damaged file would just yield a
    // shorter list.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return result;
}

QStringList catalogue_files()
{
    QStringList files{kSourceDir + "/resources/i18n/vtdl_ja.ts"};
    const QDir fragments(kSourceDir + "/resources/i18n/fragments");
    for (const QString& name : fragments.entryList({"*_ja.ts"}, QDir::Files, QDir::Name))
        files << fragments.filePath(name);
    return files;
}

QList<Text> finished_translations()
{
    QList<Text> texts;
    for (const QString& file : catalogue_files()) {
        for (const Text& text : read_ts(file)) {
            if (text.finished && !text.translation.isEmpty() && text.translation != QLatin1String("<numerus>"))
                texts << text;
        }
    }
    return texts;
}

// Where english matches the source, japanese has to appear in the translation. A match of avoid is
// a fault in any translation, whatever its source says.
struct GlossaryTerm {
    QRegularExpression english;
    QString japanese;
    QRegularExpression avoid;
};

// The glossary's rows: a tab-separated table after its comment lines and its
// header line.
QList<GlossaryTerm> read_glossary()
{
    QList<GlossaryTerm> terms;
    QFile file(kSourceDir + "/resources/i18n/glossary_ja.tsv");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read the glossary";
        return terms;
    }
    QTextStream in(&file);
    bool header = true;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        if (header) {
            header = false;
            continue;
        }
        const QStringList fields = line.split('\t');
        EXPECT_EQ(fields.size(), 3) << line.toStdString();
        // The check above only reports a malformed row; skipping it keeps the field accesses below
        // in range.
        if (fields.size() != 3)
            continue;
        // The first field may itself hold alternatives, and the group makes both word boundaries
        // apply to each of them. The third is a comma-separated list: "A,B" becomes the pattern
        // "A|B". It needs at least one word, because an empty pattern matches every text.
        GlossaryTerm term{QRegularExpression("\\b(" + fields[0] + ")\\b", QRegularExpression::CaseInsensitiveOption),
                          fields[1], QRegularExpression(fields[2].split(',').join('|'))};
        EXPECT_TRUE(term.english.isValid() && term.avoid.isValid()) << line.toStdString();
        terms << term;
    }
    // An empty glossary would let the style test pass without checking anything.
    EXPECT_FALSE(terms.isEmpty());
    return terms;
}

// Kana, kanji and the Japanese punctuation: a character that makes the text
// around it a Japanese sentence.
bool is_japanese(QChar c)
{
    const char16_t u = c.unicode();
    // The last range holds the full-width forms, among them "？" (U+FF1F), so a half-width mark
    // next to one of those is reported too.
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Half-width ? ! : ( ) and quotes with a Japanese character as the nearest
// non-space neighbour on either side, and "..." after one (Japanese writes
// "…", which also never starts a line). Between Latin words, digits and
// placeholders they stay as they are ("SHA256:", "%1 (%2)", "e.g. (TLS)").
QStringList half_width_punctuation(const QString& given)
{
    // A mnemonic is written "(&N)" in Japanese menus and buttons.
    static const QRegularExpression kMnemonic(QStringLiteral("\\(&[A-Za-z0-9]\\)"));
    // Removed first, or the bracket of "名(&N)" would be reported for following a Japanese
    // character.
    const QString text = QString(given).remove(kMnemonic);
    static const QString kMarks = QStringLiteral("?!:()'\"");
    static const QRegularExpression kDots(QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}] *\\.\\.\\."));
    QStringList found;
    for (auto it = kDots.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!kMarks.contains(text.at(i)))
            continue;
        // Both searches skip spaces and may run off the text, to -1 or to size(), which means no
        // neighbour on that side. In "ホスト : " the colon is at 4, the search to the left stops at
        // "ト" at 2 and the one to the right reaches 6, the end; one Japanese neighbour is enough.
        qsizetype before = i - 1;
        while (before >= 0 && text.at(before) == ' ')
            --before;
        qsizetype after = i + 1;
        while (after < text.size() && text.at(after) == ' ')
            ++after;
        if ((before >= 0 && is_japanese(text.at(before))) || (after < text.size() && is_japanese(text.at(after))))
            found << text.mid(qMax<qsizetype>(0, i - 4), 9);
    }
    return found;
}

TEST(TranslationStyle, JapaneseFollowsTheGlossary)
{
    const QList<GlossaryTerm> terms = read_glossary();
    QStringList faults;
    for (const Text& text : finished_translations()) {
        for (const GlossaryTerm& term : terms) {
            const QRegularExpressionMatch avoided = term.avoid.match(text.translation);
            if (avoided.hasMatch())
                faults << text.context + " / " + text.source + ": " + avoided.captured() + " instead of " +
                              term.japanese;
            // A placeholder stands for the word when the term is an argument.
            if (term.english.match(text.source).hasMatch() && !text.translation.contains(term.japanese))
                faults << text.context + " / " + text.source + ": without " + term.japanese;
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST(TranslationStyle, JapaneseSentencesUseFullWidthPunctuation)
{
    QStringList faults;
    for (const Text& text : finished_translations()) {
        const QStringList found = half_width_punctuation(text.translation);
        if (!found.isEmpty())
            faults << text.context + " / " + text.source + ": \"" + found.join("\", \"") + "\"";
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST(TranslationStyle, TheStyleChecksFindWhatTheyLookFor)
{
    EXPECT_EQ(half_width_punctuation(QString::fromUtf8("続けますか?")).size(), 1);
    // Two findings, since each bracket counts: "(" has "由" beyond the space and ")" follows "ど".
    EXPECT_EQ(half_width_punctuation(QString::fromUtf8("理由 (ファイアウォールなど)")).size(), 2);
    EXPECT_EQ(half_width_punctuation(QString::fromUtf8("ホスト : ")).size(), 1);
    EXPECT_TRUE(half_width_punctuation(QString::fromUtf8("鍵 SHA256:abc (ssh-ed25519) %1 (%2)")).isEmpty());
    EXPECT_TRUE(half_width_punctuation(QString::fromUtf8("続けますか？（TLS）")).isEmpty());
    EXPECT_EQ(half_width_punctuation(QString::fromUtf8("待機中 ...")).size(), 1);
    EXPECT_TRUE(half_width_punctuation(QString::fromUtf8("ファイル名(&N)：")).isEmpty());
    // Only the closing quote counts: its neighbour after the space is "の", while the opening one
    // has no left neighbour and "%" on its right.
    EXPECT_EQ(half_width_punctuation(QString::fromUtf8("'%1' のファイル")).size(), 1);
    EXPECT_TRUE(half_width_punctuation(QString::fromUtf8("「%1」のファイル… Loading ...")).isEmpty());
    bool folder_found = false;
    for (const GlossaryTerm& term : read_glossary()) {
        if (term.english.match(QStringLiteral("Source Directory:")).hasMatch()) {
            folder_found = true;
            EXPECT_TRUE(term.avoid.match(QString::fromUtf8("転送元ディレクトリ")).hasMatch());
            EXPECT_FALSE(term.avoid.match(QString::fromUtf8("転送元フォルダー")).hasMatch());
        }
    }
    // Without this, a glossary with no row for the word would skip the two checks in the loop
    // unnoticed.
    EXPECT_TRUE(folder_found);
}

TEST(TranslationCoverage, EverySourceTextHasAFinishedJapaneseTranslation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A new file in the temporary folder, so lupdate neither merges with nor changes the catalogue
    // in the source tree.
    const QString listed = dir.filePath("sources_ja.ts");
    QStringList folders;
    for (const char* folder : {"app", "window", "progress", "seqop", "fs", "zrptpc", "widgets"}) {
        if (QDir(kSourceDir + '/' + folder).exists())
            folders << QString::fromLatin1(folder);
    }
    QProcess lupdate;
    // The folder names and "-I ." are relative to the source tree.
    lupdate.setWorkingDirectory(kSourceDir);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(VTDL_LUPDATE),
                  QStringList{"-silent", "-locations", "none", "-extensions", "h,cpp", "-I", "."} + folders +
                      QStringList{"-target-language", "ja_JP", "-ts", listed});
    // Also false when lupdate could not be started.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

    // Only the presence of a key matters, so a later copy may replace an earlier one.
    QHash<QString, Text> catalogue;
    for (const QString& file : catalogue_files()) {
        for (const Text& text : read_ts(file)) {
            // A finished copy anywhere counts; an unfinished one never does.
            if (text.finished && !text.translation.isEmpty())
                catalogue.insert(text.key(), text);
        }
    }

    const QList<Text> sources = read_ts(listed);
    // With no texts listed, nothing could be missing and the test would pass for the wrong reason.
    ASSERT_FALSE(sources.isEmpty());
    QStringList missing;
    for (const Text& text : sources) {
        // The comment is part of the key, so the same source text under another comment needs its
        // own translation.
        if (!catalogue.contains(text.key()))
            missing << text.context + " / " + text.source;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << sources.size()
                                   << " texts without a finished Japanese translation:\n"
                                   << missing.join('\n').toStdString();
}

}  // namespace
