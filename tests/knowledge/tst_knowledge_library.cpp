#include "knowledge/KnowledgeLibraryFile.h"
#include "support/JsonCoding.h"

#include <QTest>

// The library file's form: golden bytes, strict reading, lossless round trips.
class KnowledgeLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void categories();
    void writesGoldenBytes();
    void readsGoldenBytesBack();
    void acceptsOptionalAndForeignForms_data();
    void acceptsOptionalAndForeignForms();
    void rejectsWholeFile_data();
    void rejectsWholeFile();
    void nonFiniteNumberCannotBeWritten();
};

namespace {

const QUuid documentId = QUuid::fromString(QStringLiteral("5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A"));
const QUuid chunkA = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000A"));
const QUuid chunkB = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000B"));
const QUuid answerId = QUuid::fromString(QStringLiteral("FFFFFFFF-0000-4000-8000-0000000000CC"));

KnowledgeIndex sampleLibrary()
{
    KnowledgeIndex index;
    index.documents.append({documentId, QStringLiteral("Résumé \"2026\""), KnowledgeCategory::resume,
                            JsonCoding::fromReferenceSeconds(788918400.5), 2,
                            QStringLiteral("/home/u/Knowledge/files/x.pdf")});
    index.chunks.append({chunkA, documentId, QStringLiteral("Résumé \"2026\""), KnowledgeCategory::resume,
                         QStringLiteral("Résumé"), QStringLiteral("line one\nline\ttwo \\ end"),
                         QList<float>{0.257f, -1.0f, 1e-8f, 0.1f, 0.0f}});
    index.chunks.append({chunkB, documentId, QStringLiteral("Résumé \"2026\""), KnowledgeCategory::interviewQA,
                         std::nullopt, QStringLiteral("ctrl\x01"), std::nullopt});
    index.overrides.append(
        {answerId, QStringLiteral("Why us?"), QStringLiteral("Because."), JsonCoding::fromReferenceSeconds(-12.25)});
    index.embeddingRevision = 1;
    index.embeddingDimension = 384;
    return index;
}

const QByteArray golden = QByteArrayLiteral(
    R"({"chunks":[{"category":"resume","documentId":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A",)"
    R"("documentName":"Résumé \"2026\"","embedding":[0.257,-1,1e-08,0.1,0],)"
    R"("id":"00000000-0000-4000-8000-00000000000A","text":"line one\nline\ttwo \\ end","title":"Résumé"},)"
    R"({"category":"interviewQA","documentId":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A",)"
    R"("documentName":"Résumé \"2026\"","id":"00000000-0000-4000-8000-00000000000B","text":"ctrl\u0001"}],)"
    R"("documents":[{"category":"resume","chunkCount":2,"filePath":"\/home\/u\/Knowledge\/files\/x.pdf",)"
    R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":788918400.5,"name":"Résumé \"2026\""}],)"
    R"("embeddingDimension":384,"embeddingRevision":1,)"
    R"("overrides":[{"createdAt":-12.25,"customAnswer":"Because.","id":"FFFFFFFF-0000-4000-8000-0000000000CC",)"
    R"("triggerQuestion":"Why us?"}]})");

} // namespace

void KnowledgeLibraryTest::categories()
{
    QStringList raw, labels;
    for (KnowledgeCategory category : KnowledgeCategories::all()) {
        raw << KnowledgeCategories::rawValue(category);
        labels << KnowledgeCategories::label(category);
        QCOMPARE(KnowledgeCategories::fromRawValue(raw.last()), category);
    }
    QCOMPARE(raw, QStringList({"resume", "interviewQA", "jobDescription", "notes", "other"}));
    QCOMPARE(labels, QStringList({"Resume", "Interview Q&A", "Job description", "Notes", "Other"}));
    QVERIFY(!KnowledgeCategories::fromRawValue(QStringLiteral("Resume")));
    QVERIFY(!KnowledgeCategories::fromRawValue(QString()));
}

void KnowledgeLibraryTest::writesGoldenBytes()
{
    const auto bytes = KnowledgeLibraryFile::encode(sampleLibrary());
    QVERIFY(bytes);
    QCOMPARE(*bytes, golden);
    QCOMPARE(*KnowledgeLibraryFile::encode(KnowledgeIndex{}),
             QByteArray(R"({"chunks":[],"documents":[],"overrides":[]})"));
}

void KnowledgeLibraryTest::readsGoldenBytesBack()
{
    const auto index = KnowledgeLibraryFile::decode(golden);
    QVERIFY2(index, qPrintable(index.error()));
    QCOMPARE(*index, sampleLibrary());
    QCOMPARE(*KnowledgeLibraryFile::encode(*index), golden);

    // Arbitrary floats and dates come back to the last bit.
    KnowledgeIndex many = sampleLibrary();
    QList<float> values;
    for (int i = 1; i <= 384; ++i)
        values.append(std::sin(float(i) * 0.37f) / float(i));
    many.chunks[0].embedding = values;
    many.documents[0].importedAt = JsonCoding::fromReferenceSeconds(123456789.987);
    const auto back = KnowledgeLibraryFile::decode(*KnowledgeLibraryFile::encode(many));
    QVERIFY(back);
    QCOMPARE(*back->chunks[0].embedding, values);
    QCOMPARE(back->documents[0].importedAt, many.documents[0].importedAt);
}

void KnowledgeLibraryTest::acceptsOptionalAndForeignForms_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("writtenBack");
    const QByteArray empty = R"({"chunks":[],"documents":[],"overrides":[]})";
    QTest::newRow("three empty arrays, pretty, unknown key")
        << QByteArray("{\n  \"overrides\": [], \"documents\": [],\n \"chunks\": [], \"version\": 7\n}") << empty;
    QTest::newRow("null revision reads absent")
        << QByteArray(R"({"chunks":[],"documents":[],"overrides":[],"embeddingRevision":null})") << empty;
    const QByteArray chunk = R"({"category":"notes","documentId":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A",)"
                             R"("documentName":"n","id":"00000000-0000-4000-8000-00000000000A","text":"t"})";
    QTest::newRow("null title and embedding, lower-case ids")
        << QByteArray(R"({"chunks":[{"category":"notes","documentId":"5a1e0c2b-9d4f-4e7a-8b3c-1f2e3d4c5b6a",)"
                      R"("documentName":"n","embedding":null,"id":"00000000-0000-4000-8000-00000000000a",)"
                      R"("text":"t","title":null}],"documents":[],"overrides":[]})")
        << QByteArray(R"({"chunks":[)" + chunk + R"(],"documents":[],"overrides":[]})");
    QTest::newRow("unescaped slashes, whole-number date, no filePath")
        << QByteArray(R"({"chunks":[],"documents":[{"category":"other","chunkCount":0,)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,"name":"a/b"}],"overrides":[]})")
        << QByteArray(R"({"chunks":[],"documents":[{"category":"other","chunkCount":0,)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,"name":"a\/b"}],"overrides":[]})");
}

void KnowledgeLibraryTest::acceptsOptionalAndForeignForms()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, writtenBack);
    const auto index = KnowledgeLibraryFile::decode(json);
    QVERIFY2(index, qPrintable(index.error()));
    QCOMPARE(*KnowledgeLibraryFile::encode(*index), writtenBack);
}

void KnowledgeLibraryTest::rejectsWholeFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QByteArray good = golden;
    const auto replaced = [&](const char *from, const char *to) {
        QByteArray copy = good;
        Q_ASSERT(copy.contains(from));
        return copy.replace(from, to);
    };
    QTest::newRow("not JSON") << QByteArray("{\"chunks\":[");
    QTest::newRow("top level array") << QByteArray("[]");
    QTest::newRow("overrides missing") << replaced(R"(,"overrides":[)", R"(,"ignored":[)");
    QTest::newRow("documents null") << replaced(R"("documents":[{)", R"("documents":null,"x":[{)");
    QTest::newRow("category capitalised") << replaced(R"("category":"interviewQA")", R"("category":"Resume")");
    QTest::newRow("unknown category") << replaced(R"("category":"interviewQA")", R"("category":"essay")");
    QTest::newRow("malformed uuid") << replaced("00000000-0000-4000-8000-00000000000B", "not-a-uuid");
    QTest::newRow("name is a number") << replaced(R"("name":"Résumé \"2026\"")", R"("name":7)");
    QTest::newRow("chunk count with a fraction") << replaced(R"("chunkCount":2)", R"("chunkCount":2.5)");
    QTest::newRow("date as text") << replaced(R"("createdAt":-12.25)", R"("createdAt":"2001-01-01")");
    QTest::newRow("embedding holds text") << replaced("[0.257,", R"(["0.257",)");
    QTest::newRow("filePath is a number") << replaced(R"("filePath":"\/home)", R"("filePath":1,"y":"\/home)");
    QTest::newRow("revision as text") << replaced(R"("embeddingRevision":1)", R"("embeddingRevision":"1")");
    QTest::newRow("chunk text missing") << replaced(R"("text":"ctrl\u0001")", R"("body":"ctrl")");
}

void KnowledgeLibraryTest::rejectsWholeFile()
{
    QFETCH(QByteArray, json);
    QVERIFY(!KnowledgeLibraryFile::decode(json));
}

void KnowledgeLibraryTest::nonFiniteNumberCannotBeWritten()
{
    KnowledgeIndex index = sampleLibrary();
    index.chunks[0].embedding->append(std::numeric_limits<float>::quiet_NaN());
    QVERIFY(!KnowledgeLibraryFile::encode(index));
}

QTEST_GUILESS_MAIN(KnowledgeLibraryTest)
#include "tst_knowledge_library.moc"
