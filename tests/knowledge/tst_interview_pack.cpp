#include "knowledge/InterviewKnowledgeCatalog.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTest>

using InterviewKnowledgeCatalog::Source;
using InterviewKnowledgeCatalog::Topic;

Q_DECLARE_METATYPE(Source)

namespace {

// The question sections of a guide: "### " headings with the answer text that follows each.
QList<std::pair<QString, QString>> questionSections(const QString &text)
{
    QList<std::pair<QString, QString>> sections;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("### ")))
            sections.append({line.mid(4).trimmed(), QString()});
        else if (!sections.isEmpty())
            sections.last().second += line + QLatin1Char('\n');
    }
    return sections;
}

} // namespace

// The interview preparation pack: its catalog, its guides among the resources and the import of the pack.
class InterviewPackTest : public QObject {
    Q_OBJECT
private slots:
    void catalogShape();
    void guides_data();
    void guides();
    void resourceLookup_data();
    void resourceLookup();
};

void InterviewPackTest::catalogShape()
{
    using namespace InterviewKnowledgeCatalog;
    QCOMPARE(bundledSources().size(), 8);
    QCOMPARE(additionalSources().size(), 6);
    QCOMPARE(sources(), bundledSources() + additionalSources());

    QSet<QString> ids;
    QSet<QString> files;
    for (const Source &source : sources()) {
        ids.insert(source.id);
        files.insert(source.bundleFilename);
    }
    QCOMPARE(ids.size(), 14); // a repeated id would make one guide hide another
    QCOMPARE(files.size(), 14);

    // What the guides cover, as lists of topic names in catalog order.
    const auto topics = [](const QList<Source> &list) {
        QStringList out;
        for (const Source &source : list) {
            QStringList names;
            for (Topic topic : source.topics)
                names.append(topicId(topic));
            out.append(names.join('+'));
        }
        return out;
    };
    QCOMPARE(topics(bundledSources()),
             (QStringList{"javascript", "javascript", "javascript", "javascript", "javascript+dsa", "react",
                          "react+css", "javascript+react+css+typescript+dsa+designPatterns+systemDesign+fintech"}));
    QCOMPARE(topics(additionalSources()), (QStringList{"javascript", "react", "react", "react", "javascript+react+css",
                                                       "javascript+react+designPatterns"}));
}

void InterviewPackTest::guides_data()
{
    QTest::addColumn<Source>("source");
    for (const Source &source : InterviewKnowledgeCatalog::sources())
        QTest::newRow(qPrintable(source.id)) << source;
}

void InterviewPackTest::guides()
{
    QFETCH(Source, source);
    const QRegularExpression words(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    QVERIFY(words.match(source.id).hasMatch());
    QCOMPARE(source.idKey(), "catalog:" + source.id);
    QVERIFY(source.bundleFilename.endsWith(QLatin1String(".md")));
    QVERIFY(words.match(source.bundleFilename.chopped(3)).hasMatch());
    QCOMPARE(source.category, KnowledgeCategory::interviewQA);
    QVERIFY(!source.name.isEmpty() && !source.detail.isEmpty() && !source.topics.isEmpty());

    const auto path = InterviewKnowledgeCatalog::bundledResourcePath(source.bundleFilename);
    QVERIFY2(path, qPrintable(source.bundleFilename));
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    QVERIFY(!utf8.hasError());

    // Every question becomes one chunk of its own: more than 40 characters of answer, and no two questions
    // with the same heading.
    const auto sections = questionSections(text);
    QVERIFY2(sections.size() >= 20, qPrintable(QString::number(sections.size())));
    QSet<QString> titles;
    for (const auto &[title, answer] : sections) {
        QVERIFY2(answer.trimmed().size() > 40, qPrintable(title));
        titles.insert(title);
    }
    QCOMPARE(titles.size(), sections.size());
}

void InterviewPackTest::resourceLookup_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("expected"); // empty: not found
    QTest::newRow("guide") << "react-core-concepts.md"
                           << ":/interview-knowledge/react-core-concepts.md";
    QTest::newRow("without extension") << "react-core-concepts"
                                       << ":/interview-knowledge/react-core-concepts.md";
    QTest::newRow("every .md taken out") << "react-core-concepts.md.md"
                                         << ":/interview-knowledge/react-core-concepts.md";
    QTest::newRow("top of the resources") << "top-level-guide.md"
                                          << ":/top-level-guide.md";
    QTest::newRow("missing") << "no-such-guide.md"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void InterviewPackTest::resourceLookup()
{
    QFETCH(QString, filename);
    QFETCH(QString, expected);
    QCOMPARE(InterviewKnowledgeCatalog::bundledResourcePath(filename).value_or(QString()), expected);
}

QTEST_GUILESS_MAIN(InterviewPackTest)
#include "tst_interview_pack.moc"
