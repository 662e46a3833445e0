/*
 * Checks that a knowledge library survives being written to JSON and read back, and that document
 * text is turned into chunks and embedding vectors in a fixed way. One sample index and its exact
 * byte form anchor the file tests: they encode the one, decode the other, or change one detail of
 * the bytes and expect a refusal. The chunking tests compare titles and texts with hand-built
 * lists, then compare streaming with cutting the whole text. The embedding tests go from tokens to
 * hash buckets to normalised vectors, each step relying on the one before.
 */
#include "knowledge/DocumentTextExtractor.h"
#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeChunkBuilder.h"
#include "knowledge/KnowledgeLibraryFile.h"
#include "support/JsonCoding.h"
#include "support/Text.h"

#include <QTemporaryDir>
#include <QTest>

#include "TestEnvironment.h"

#include <bit>
#include <cstdlib>

// The library file's form: golden bytes, strict reading, lossless round trips.
class KnowledgeLibraryTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs private slots as tests. A slot ending in _data isn't a test itself: it fills
    // the table of rows for the slot of the same name without the suffix, which then runs once per
    // row.
    void categories();
    void writesGoldenBytes();
    void readsGoldenBytesBack();
    void datesReadBackBitForBit_data();
    void datesReadBackBitForBit();
    void acceptsOptionalAndForeignForms_data();
    void acceptsOptionalAndForeignForms();
    void rejectsWholeFile_data();
    void rejectsWholeFile();
    void nonFiniteNumberCannotBeWritten();
    void chunking_data();
    void chunking();
    void chunksCarryTheDocument();
    void piecesCutLikeTheWholeText_data();
    void piecesCutLikeTheWholeText();
    void overlongParagraphIsCut();
    void tokens_data();
    void tokens();
    void buckets_data();
    void buckets();
    void workedExample();
    void vectorsAreUnitOrZero();
};

namespace {

// Fixed ids rather than random ones, because they appear literally in the golden bytes. The hex
// letters show that ids are written in upper case.
const QUuid documentId = QUuid::fromString(QStringLiteral("5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A"));
const QUuid chunkA = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000A"));
const QUuid chunkB = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-00000000000B"));
const QUuid answerId = QUuid::fromString(QStringLiteral("FFFFFFFF-0000-4000-8000-0000000000CC"));

// Builds the index that the golden bytes describe, so the two must be changed together. Its values
// are picked for the writer's special cases: accents, quotes, a tab, a line break, a backslash, a
// control character, a negative date and optional fields both set and unset.
KnowledgeIndex sampleLibrary()
{
    KnowledgeIndex index;
    index.documents.append({documentId, QStringLiteral("Résumé \"2026\""), KnowledgeCategory::resume,
                            ReferenceDate{788918400.5}, 2, QStringLiteral("/home/u/Knowledge/files/x.pdf")});
    // The five floats cover a decimal fraction that has no exact binary form, a negative whole
    // number, an exponent and zero.
    index.chunks.append({chunkA, documentId, QStringLiteral("Résumé \"2026\""), KnowledgeCategory::resume,
                         QStringLiteral("Résumé"), QStringLiteral("line one\nline\ttwo \\ end"),
                         QList<float>{0.257f, -1.0f, 1e-8f, 0.1f, 0.0f}});
    // No title and no embedding here: an unset optional leaves its key out of the JSON, it is not
    // written as null. The category also differs from the document's own, which the reader
    // accepts.
    index.chunks.append({chunkB, documentId, QStringLiteral("Résumé \"2026\""), KnowledgeCategory::interviewQA,
                         std::nullopt, QStringLiteral("ctrl\x01"), std::nullopt});
    index.overrides.append({answerId, QStringLiteral("Why us?"), QStringLiteral("Because."), ReferenceDate{-12.25}});
    index.embeddingRevision = 1;
    // The dimension says 384 while the sample embedding holds five values. The file still reads
    // back, so the codec doesn't compare the two.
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
        // Raw values are what the file stores, so each must lead back to its own category.
        QCOMPARE(KnowledgeCategories::fromRawValue(raw.last()), category);
    }
    QCOMPARE(raw, QStringList({"resume", "interviewQA", "jobDescription", "notes", "other"}));
    QCOMPARE(labels, QStringList({"Resume", "Interview Q&A", "Job description", "Notes", "Other"}));
    // Matching is case-sensitive, and an unknown value gives no category instead of falling back
    // to "other". The rejection tests below depend on that.
    QVERIFY(!KnowledgeCategories::fromRawValue(QStringLiteral("Resume")));
    QVERIFY(!KnowledgeCategories::fromRawValue(QString()));
}

void KnowledgeLibraryTest::writesGoldenBytes()
{
    const auto bytes = KnowledgeLibraryFile::encode(sampleLibrary());
    QVERIFY(bytes);
    QCOMPARE(*bytes, golden);
    // The three lists are written even when empty, since the reader demands them. The revision and
    // dimension are left out while unset.
    QCOMPARE(*KnowledgeLibraryFile::encode(KnowledgeIndex{}),
             QByteArray(R"({"chunks":[],"documents":[],"overrides":[]})"));
}

void KnowledgeLibraryTest::readsGoldenBytesBack()
{
    const auto index = KnowledgeLibraryFile::decode(golden);
    QVERIFY2(index, qPrintable(index.error()));
    QCOMPARE(*index, sampleLibrary());
    // Encoding the decoded index again catches a loss that the comparison of the two structures
    // might not notice.
    QCOMPARE(*KnowledgeLibraryFile::encode(*index), golden);

    // Arbitrary floats and dates come back to the last bit.
    KnowledgeIndex many = sampleLibrary();
    // The sine divided by i gives 384 values of both signs and shrinking size, most with no short
    // decimal form. Counting starts at 1 because i is also the divisor.
    QList<float> values;
    for (int i = 1; i <= 384; ++i)
        values.append(std::sin(float(i) * 0.37f) / float(i));
    many.chunks[0].embedding = values;
    const auto back = KnowledgeLibraryFile::decode(*KnowledgeLibraryFile::encode(many));
    QVERIFY(back);
    QCOMPARE(*back->chunks[0].embedding, values);
}

void KnowledgeLibraryTest::datesReadBackBitForBit_data()
{
    QTest::addColumn<QByteArray>("written"); // the shortest text that reads back as the same double
    // Each row must already be in the writer's own shortest form, because the test also expects
    // the same text to be written again. That is why whole seconds have no ".0" and the largest
    // double has "e+308".
    QTest::newRow("seven decimals") << QByteArray("726842096.1234567");
    QTest::newRow("below a millisecond") << QByteArray("12.0000001");
    QTest::newRow("a tenth") << QByteArray("0.1");
    QTest::newRow("before the epoch") << QByteArray("-978307200.000001");
    QTest::newRow("whole seconds") << QByteArray("788918400");
    QTest::newRow("seventeen digits") << QByteArray("123456789.98765433");
    QTest::newRow("smallest subnormal") << QByteArray("5e-324");
    QTest::newRow("largest double") << QByteArray("1.7976931348623157e+308");
}

void KnowledgeLibraryTest::datesReadBackBitForBit()
{
    QFETCH(QByteArray, written);
    QByteArray file = golden;
    // The same number goes into the document's import date and the override's creation date, so
    // both date fields are tested by one row.
    file.replace("788918400.5", written).replace("-12.25", written);
    const auto index = KnowledgeLibraryFile::decode(file);
    QVERIFY2(index, qPrintable(index.error()));
    const double expected = std::strtod(written.constData(), nullptr);
    // Compared as bit patterns because QCOMPARE on two doubles allows a small relative difference,
    // which would hide an error in the last digits.
    QCOMPARE(std::bit_cast<quint64>(index->documents[0].importedAt.seconds), std::bit_cast<quint64>(expected));
    QCOMPARE(std::bit_cast<quint64>(index->overrides[0].createdAt.seconds), std::bit_cast<quint64>(expected));
    QCOMPARE(*KnowledgeLibraryFile::encode(*index), file);
}

void KnowledgeLibraryTest::acceptsOptionalAndForeignForms_data()
{
    QTest::addColumn<QByteArray>("json");
    // What the writer makes of the input after reading it. It differs from the input wherever the
    // reader accepts a form that the writer doesn't use.
    QTest::addColumn<QByteArray>("writtenBack");
    const QByteArray empty = R"({"chunks":[],"documents":[],"overrides":[]})";
    // Key order and white space don't matter on reading. The unknown "version" key is skipped and
    // so is gone from the output.
    QTest::newRow("three empty arrays, pretty, unknown key")
        << QByteArray("{\n  \"overrides\": [], \"documents\": [],\n \"chunks\": [], \"version\": 7\n}") << empty;
    QTest::newRow("null revision reads absent")
        << QByteArray(R"({"chunks":[],"documents":[],"overrides":[],"embeddingRevision":null})") << empty;
    // The normal form of the chunk in the next row: the null title and embedding have vanished and
    // the lower-case ids have become upper case.
    const QByteArray chunk = R"({"category":"notes","documentId":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A",)"
                             R"("documentName":"n","id":"00000000-0000-4000-8000-00000000000A","text":"t"})";
    QTest::newRow("null title and embedding, lower-case ids")
        << QByteArray(R"({"chunks":[{"category":"notes","documentId":"5a1e0c2b-9d4f-4e7a-8b3c-1f2e3d4c5b6a",)"
                      R"("documentName":"n","embedding":null,"id":"00000000-0000-4000-8000-00000000000a",)"
                      R"("text":"t","title":null}],"documents":[],"overrides":[]})")
        << QByteArray(R"({"chunks":[)" + chunk + R"(],"documents":[],"overrides":[]})");
    // The date 5 stays 5, not 5.0, and the missing filePath stays missing. The plain slash in the
    // name comes back as \/.
    QTest::newRow("unescaped slashes, whole-number date, no filePath")
        << QByteArray(R"({"chunks":[],"documents":[{"category":"other","chunkCount":0,)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,"name":"a/b"}],"overrides":[]})")
        << QByteArray(R"({"chunks":[],"documents":[{"category":"other","chunkCount":0,)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,"name":"a\/b"}],"overrides":[]})");
    // Input and output are the same here. The count of 9000 stands beside an empty chunk list, so
    // the reader must not demand that the two agree when the chunks live in a file of their own.
    QTest::newRow("a large document's chunk file")
        << QByteArray(R"({"chunks":[],"documents":[{"category":"other","chunkCount":9000,)"
                      R"("chunksFile":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A.chunks.jsonl",)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,"name":"n"}],"overrides":[]})")
        << QByteArray(R"({"chunks":[],"documents":[{"category":"other","chunkCount":9000,)"
                      R"("chunksFile":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A.chunks.jsonl",)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,"name":"n"}],"overrides":[]})");
    QTest::newRow("escapes of a pair, an accent and a slash, after a byte order mark")
        << QByteArray("\xEF\xBB\xBF"
                      R"({"chunks":[],"documents":[{"category":"other","chunkCount":0,)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,)"
                      R"("name":"\u00e9\ud83d\ude00\/\""}],"overrides":[]})")
        << QByteArray(R"({"chunks":[],"documents":[{"category":"other","chunkCount":0,)"
                      R"("id":"5A1E0C2B-9D4F-4E7A-8B3C-1F2E3D4C5B6A","importedAt":5,)"
                      "\"name\":\"\xC3\xA9\xF0\x9F\x98\x80\\/\\\"\"}],\"overrides\":[]}");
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
    // Makes a copy of the golden bytes with one fault in it, replacing every occurrence of the
    // text. The assertion catches a pattern that no longer matches after the golden bytes change:
    // the row would otherwise hold a valid file and fail for a confusing reason.
    const auto replaced = [&](const char *from, const char *to) {
        QByteArray copy = good;
        Q_ASSERT(copy.contains(from));
        return copy.replace(from, to);
    };
    QTest::newRow("not JSON") << QByteArray("{\"chunks\":[");
    QTest::newRow("top level array") << QByteArray("[]");
    QTest::newRow("overrides missing") << replaced(R"(,"overrides":[)", R"(,"ignored":[)");
    // The old array moves to an unknown key "x", so the JSON stays well formed and the null list
    // is the one fault. The filePath row below does the same with "y".
    QTest::newRow("documents null") << replaced(R"("documents":[{)", R"("documents":null,"x":[{)");
    // "Resume" is the label shown to people, not the raw value "resume".
    QTest::newRow("category capitalised") << replaced(R"("category":"interviewQA")", R"("category":"Resume")");
    QTest::newRow("unknown category") << replaced(R"("category":"interviewQA")", R"("category":"essay")");
    QTest::newRow("malformed uuid") << replaced("00000000-0000-4000-8000-00000000000B", "not-a-uuid");
    QTest::newRow("name is a number") << replaced(R"("name":"Résumé \"2026\"")", R"("name":7)");
    QTest::newRow("chunk count with a fraction") << replaced(R"("chunkCount":2)", R"("chunkCount":2.5)");
    QTest::newRow("date as text") << replaced(R"("createdAt":-12.25)", R"("createdAt":"2001-01-01")");
    QTest::newRow("embedding holds text") << replaced("[0.257,", R"(["0.257",)");
    QTest::newRow("filePath is a number") << replaced(R"("filePath":"\/home)", R"("filePath":1,"y":"\/home)");
    // A chunk file is a name in the library's own "files" folder, never a path to anywhere else.
    QTest::newRow("chunk file as a path")
        << replaced(R"("chunkCount":2,)", R"("chunkCount":2,"chunksFile":"..\/..\/x",)");
    QTest::newRow("chunk file hidden") << replaced(R"("chunkCount":2,)", R"("chunkCount":2,"chunksFile":".x",)");
    QTest::newRow("revision as text") << replaced(R"("embeddingRevision":1)", R"("embeddingRevision":"1")");
    QTest::newRow("chunk text missing") << replaced(R"("text":"ctrl\u0001")", R"("body":"ctrl")");
    // Text that is not JSON, though a lenient reader takes it (and would write it back changed).
    QTest::newRow("raw control character") << replaced(R"("ctrl\u0001")", "\"ctrl\x01\"");
    // Half of a surrogate pair is no character and has no UTF-8 form, so it could not be written
    // back unchanged.
    QTest::newRow("lone high surrogate") << replaced(R"("Because.")", R"("Because\ud800")");
    QTest::newRow("lone low surrogate") << replaced(R"("Because.")", R"("\udc00Because")");
    QTest::newRow("surrogates in the wrong order") << replaced(R"("Because.")", R"("\udc00\ud800")");
    QTest::newRow("unknown escape") << replaced(R"("Because.")", R"("Because\q")");
    // C0 AF is an overlong two-byte form of the slash, which UTF-8 forbids. The next row's ED A0
    // 80 is the surrogate D800 put into three bytes, forbidden as well.
    QTest::newRow("bytes that are not UTF-8") << replaced(R"("Because.")", "\"Because\xC0\xAF\"");
    QTest::newRow("encoded surrogate") << replaced(R"("Because.")", "\"Because\xED\xA0\x80\"");
    QTest::newRow("number ending in a point") << replaced(R"("chunkCount":2)", R"("chunkCount":2.)");
    QTest::newRow("number starting with a point") << replaced(R"("createdAt":-12.25)", R"("createdAt":.25)");
    QTest::newRow("leading zero") << replaced(R"("chunkCount":2)", R"("chunkCount":02)");
    QTest::newRow("text after the object") << golden + "x";
    QTest::newRow("empty file") << QByteArray();
    // The brackets balance, so depth is tested along with the wrong top level. Decoding has to
    // come back with a failure here, not exhaust the stack.
    QTest::newRow("nested deeper than any library") << QByteArray(100000, '[') + QByteArray(100000, ']');
}

void KnowledgeLibraryTest::rejectsWholeFile()
{
    QFETCH(QByteArray, json);
    // One bad field fails the whole decode: no partly filled index is returned with the faulty
    // entry left out.
    QVERIFY(!KnowledgeLibraryFile::decode(json));
}

void KnowledgeLibraryTest::nonFiniteNumberCannotBeWritten()
{
    KnowledgeIndex index = sampleLibrary();
    // JSON has no notation for NaN. Encoding must fail as a whole, not put null or some other
    // number in its place.
    index.chunks[0].embedding->append(std::numeric_limits<float>::quiet_NaN());
    QVERIFY(!KnowledgeLibraryFile::encode(index));
}

namespace {

// Paragraph text of exactly `length` characters, starting with `mark`.
QString paragraph(QChar mark, int length)
{
    // The length must be at least 1, as the mark takes the first place. With the mark at the
    // front, the tail that a following chunk repeats is made of x alone.
    return QString(mark) + QString(length - 1, QLatin1Char('x'));
}

QString section(const QString &heading, const QString &answer)
{
    // The closing line break lets sections be joined directly, each heading starting on its own
    // line.
    return QStringLiteral("### ") + heading + QLatin1Char('\n') + answer + QLatin1Char('\n');
}

const QString longAnswer = QStringLiteral("An answer that is comfortably longer than forty characters.");

} // namespace

void KnowledgeLibraryTest::chunking_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<KnowledgeCategory>("category");
    QTest::addColumn<QStringList>("titles"); // "·" for the document's name
    QTest::addColumn<QStringList>("texts");

    const QString p699a = paragraph('a', 699), p699b = paragraph('b', 699), p700 = paragraph('c', 700);
    // 699 + 2 for the blank line + 699 is 1400, which still fits in one window.
    QTest::newRow("two paragraphs of 699 make one chunk of 1400")
        << p699a + "\n\n" + p699b << KnowledgeCategory::notes << QStringList{"·"}
        << QStringList{p699a + "\n\n" + p699b};
    // 700 + 2 + 699 is 1401, one too many, so the second paragraph starts a new chunk. That chunk
    // has 200 + 2 + 699 = 901 characters.
    QTest::newRow("700 and 699 make two, the second opens with 200 of the first")
        << p700 + "\n\n" + p699b << KnowledgeCategory::notes << QStringList{"·", "·"}
        << QStringList{p700, Text::graphemeSuffix(p700, 200) + "\n\n" + p699b};
    // The overlap is joined with "\n\n" here too, so no carriage return reaches the chunk texts.
    QTest::newRow("CRLF paragraphs split like LF")
        << QString(p700 + "\r\n\r\n" + p699b) << KnowledgeCategory::notes << QStringList{"·", "·"}
        << QStringList{p700, Text::graphemeSuffix(p700, 200) + "\n\n" + p699b};
    const QString p5000 = paragraph('d', 5000);
    // The window size limits how paragraphs are joined, it doesn't split one. A single paragraph
    // is cut only at the much larger longestPiece, see overlongParagraphIsCut.
    QTest::newRow("one paragraph of 5000 stays whole")
        << p5000 << KnowledgeCategory::notes << QStringList{"·"} << QStringList{p5000};
    QTest::newRow("30 characters make nothing")
        << paragraph('e', 30) << KnowledgeCategory::notes << QStringList{} << QStringList{};
    QTest::newRow("31 characters make one")
        << paragraph('e', 31) << KnowledgeCategory::notes << QStringList{"·"} << QStringList{paragraph('e', 31)};
    // The paragraphs "abc" and "def" joined by a blank line make 8 characters, below the least
    // size of 31. The whole text has 46, so it is kept as one chunk with its 40 line breaks.
    const QString spread = "abc" + QString(40, '\n') + "def";
    QTest::newRow("short pieces fall back to the whole text")
        << spread << KnowledgeCategory::notes << QStringList{"·"} << QStringList{spread};
    const QString accented = QString::fromUtf8("e\u0301").repeated(31);
    QTest::newRow("characters as a reader counts them")
        << accented << KnowledgeCategory::notes << QStringList{"·"} << QStringList{accented};

    // The introduction before the first ### heading belongs to no section and appears in no
    // expected chunk. The blank and tab after each heading must be trimmed from the title.
    QString five = "# Guide\nIntro text that belongs to no section at all.\n";
    QStringList headings, answers;
    for (int i = 1; i <= 5; ++i) {
        five += section(QStringLiteral("Question %1 \t").arg(i), longAnswer + QString::number(i));
        headings << QStringLiteral("Question %1").arg(i);
        answers << longAnswer + QString::number(i);
    }
    QTest::newRow("five headings make sections in any category")
        << five << KnowledgeCategory::notes << headings << answers;
    QString four;
    for (int i = 1; i <= 4; ++i)
        four += section(QStringLiteral("Q%1").arg(i), longAnswer);
    // Notes need five sections, so with four the headings remain part of the text. It is far
    // shorter than 1400 characters and makes one window, trimmed at its end.
    QTest::newRow("four headings are cut into windows")
        << four << KnowledgeCategory::notes << QStringList{"·"} << QStringList{four.trimmed()};
    const QString two = section("One", longAnswer) + section("Two", longAnswer);
    QTest::newRow("interview Q&A with two sections uses windows")
        << two << KnowledgeCategory::interviewQA << QStringList{"·"} << QStringList{two.trimmed()};
    // Four headings, of which "Two" has an answer too short to stand alone. Its title is lost but
    // its text moves to the front of the answer for "Three", and the three sections left are
    // enough for interview Q&A.
    const QString three = section("One", longAnswer) + section("Two", "Short.") + section("Three", longAnswer) +
                          section("Four", longAnswer + "!");
    QTest::newRow("a short answer is dropped and opens the next body")
        << three << KnowledgeCategory::interviewQA << QStringList{"One", "Three", "Four"}
        << QStringList{longAnswer, "Short.\n" + longAnswer, longAnswer + "!"};
    // A heading needs ### at the very start of its line. The other two lines stay in the body of
    // the section they follow.
    const QString indented = section("One", longAnswer) + "  ### not a heading\n" + section("Two", longAnswer) +
                             "## Part two\n" + section("Three", longAnswer);
    QTest::newRow("indented heading and ## lines are body text")
        << indented << KnowledgeCategory::interviewQA << QStringList{"One", "Two", "Three"}
        << QStringList{longAnswer + "\n  ### not a heading", longAnswer + "\n## Part two", longAnswer};
}

void KnowledgeLibraryTest::chunking()
{
    QFETCH(QString, text);
    QFETCH(KnowledgeCategory, category);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, texts);
    const QList<KnowledgeChunk> chunks = KnowledgeChunkBuilder::chunks(text, QUuid::createUuid(), "Doc", category);
    QStringList gotTitles, gotTexts;
    for (const KnowledgeChunk &chunk : chunks) {
        gotTitles << (chunk.title == QStringLiteral("Doc") ? QStringLiteral("·") : chunk.title.value_or("<none>"));
        gotTexts << chunk.text;
    }
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotTexts.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The lengths are compared first so that a wrong cut is reported as two numbers before two
        // long strings.
        QCOMPARE(Text::graphemeCount(gotTexts[i]), Text::graphemeCount(texts[i]));
        QCOMPARE(gotTexts[i], texts[i]);
    }
}

void KnowledgeLibraryTest::chunksCarryTheDocument()
{
    const QUuid documentId = QUuid::createUuid();
    // 900 + 2 + 900 characters exceed one window, which gives two chunks to compare with each
    // other.
    const QList<KnowledgeChunk> chunks = KnowledgeChunkBuilder::chunks(
        paragraph('a', 900) + "\n\n" + paragraph('b', 900), documentId, "Resume 2026", KnowledgeCategory::resume);
    QCOMPARE(chunks.size(), 2);
    QVERIFY(chunks[0].id != chunks[1].id);
    for (const KnowledgeChunk &chunk : chunks) {
        QCOMPARE(chunk.documentId, documentId);
        QCOMPARE(chunk.documentName, "Resume 2026");
        QCOMPARE(chunk.category, KnowledgeCategory::resume);
        // The builder leaves embeddings unset. They are made in a later step, because a chunk's
        // weights depend on the other chunks.
        QVERIFY(!chunk.embedding);
    }
}

void KnowledgeLibraryTest::piecesCutLikeTheWholeText_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the file as written
    QTest::addColumn<KnowledgeCategory>("category");
    // Paragraphs of two- three- and four-byte characters (and a combining accent) that make several
    // overlapping windows, with Windows line ends.
    QByteArray prose;
    // The paragraphs grow from 30 to 107 words, so window borders fall at varying places in them.
    for (int i = 0; i < 12; ++i) {
        QByteArray paragraph;
        for (int w = 0; w < 30 + 7 * i; ++w)
            paragraph += w % 5 == 0 ? "r\xC3\xA9sum\xC3\xA9 "
                                    : (w % 7 == 0 ? "caf"
                                                    "e\xCC\x81 \xE2\x80\x94 "
                                                  : "word ");
        prose += paragraph + "\xF0\x9F\x98\x80.\r\n\r\n";
    }
    QTest::newRow("windows of multi-byte prose, CRLF") << prose << KnowledgeCategory::notes;
    // The third answer is too short to be a section. That leaves five long ones, just enough for
    // notes to be cut by sections.
    QByteArray sections = "\xEF\xBB\xBF  \n# Guide\nAn introduction that belongs to no section.\n";
    for (int i = 1; i <= 6; ++i)
        sections += "### Question \xE2\x84\x96" + QByteArray::number(i) + "\n" +
                    (i == 3 ? QByteArray("Short \xC3\xA9.") : QByteArray(60 + i, 'a') + " \xC3\xBC") + "\n\n";
    // The last heading's line ends the text with only blanks after it: trimmed, it is no heading.
    sections += "### \n  \n";
    QTest::newRow("question sections, a byte order mark, a short answer") << sections << KnowledgeCategory::notes;
    QTest::newRow("too short for a window: the text's start") << QByteArray("abc" + QByteArray(40, '\n') +
                                                                            "d\xC3\xA9"
                                                                            "f")
                                                              << KnowledgeCategory::notes;
    QTest::newRow("interview Q&A of two sections is cut into windows")
        << QByteArray("### One\n" + QByteArray(50, 'x') + "\n### Two\n" + QByteArray(50, 'y') + "\n")
        << KnowledgeCategory::interviewQA;
}

// A text read a few bytes at a time gives the same chunks as the whole text at once: every piece size here
// splits a multi-byte character, a "\r\n" or a "\n\n" somewhere, and one of them splits each.
void KnowledgeLibraryTest::piecesCutLikeTheWholeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(KnowledgeCategory, category);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    writeFile(path, bytes);
    const auto whole = DocumentTextExtractor::extractText(path);
    QVERIFY(whole);
    const QUuid id = QUuid::createUuid();
    // Ids are left out because every chunk gets a new one, so two runs could never be equal.
    const auto shapes = [](const QList<KnowledgeChunk> &chunks) {
        QStringList out;
        for (const KnowledgeChunk &chunk : chunks)
            out << chunk.title.value_or(QStringLiteral("<none>")) + QStringLiteral(" | ") + chunk.text;
        return out;
    };
    const QStringList expected = shapes(KnowledgeChunkBuilder::chunks(*whole, id, QStringLiteral("Doc"), category));
    // Without this, two empty results would count as a match.
    QVERIFY(!expected.isEmpty());
    // The small sizes break up characters and line ends. 1399 and 1401 lie on either side of the
    // window size, and 4096 takes in several windows' worth at once.
    for (const qint64 pieceSize : {1, 2, 3, 5, 7, 64, 1399, 1401, 4096}) {
        QString joined;
        // Streaming takes two passes over the file. This first one only finds out whether the text
        // is cut by sections or by windows, which the Cutter has to know before it gets its first
        // piece.
        KnowledgeChunkBuilder::ShapeScan scan(category);
        QVERIFY(DocumentTextExtractor::readText(
            path,
            [&](QStringView piece) {
                scan.add(piece);
                joined += piece;
                return true;
            },
            {}, pieceSize));
        // Checks the reader on its own, so a failure here points to the extractor and one further
        // down to the cutter.
        QCOMPARE(joined, *whole);
        QList<KnowledgeChunk> chunks;
        KnowledgeChunkBuilder::Cutter cutter(scan.cutsBySections(), id, QStringLiteral("Doc"), category,
                                             [&chunks](KnowledgeChunk &&chunk) { chunks.append(std::move(chunk)); });
        QVERIFY(DocumentTextExtractor::readText(
            path,
            [&cutter](QStringView piece) {
                cutter.add(piece);
                return true;
            },
            {}, pieceSize));
        // The last chunk can't be closed until the text is known to have ended, so finish must
        // follow the last piece and come before the chunks are looked at.
        cutter.finish();
        QCOMPARE(shapes(chunks), expected);
    }
}

// A text without a blank line in it is not one chunk of its whole size: its paragraph is cut at the limit.
void KnowledgeLibraryTest::overlongParagraphIsCut()
{
    QString line;
    // The text ends up slightly longer than two full pieces and 1000 characters, hence the three
    // chunks expected below.
    while (line.size() < 2 * KnowledgeChunkBuilder::longestPiece + 1000)
        line += QStringLiteral("log line without a blank one after it\n");
    const QList<KnowledgeChunk> chunks =
        KnowledgeChunkBuilder::chunks(line, QUuid::createUuid(), QStringLiteral("Log"), KnowledgeCategory::notes);
    QCOMPARE(chunks.size(), 3);
    qsizetype total = 0;
    for (const KnowledgeChunk &chunk : chunks) {
        // A chunk may hold a full piece, the overlap from the chunk before it and the two line
        // breaks that join them.
        QVERIFY(chunk.text.size() <= KnowledgeChunkBuilder::longestPiece + KnowledgeChunkBuilder::overlap + 2);
        total += chunk.text.size();
    }
    QVERIFY(total >= line.trimmed().size()); // nothing of it left out
}

void KnowledgeLibraryTest::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("case folds") << "Hello, HELLO hello" << QStringList{"hello", "hello", "hello"};
    // Pieces need at least three characters: "of" is dropped while "the" stays.
    QTest::newRow("hyphens split, short pieces drop") << "state-of-the-art" << QStringList{"state", "the", "art"};
    QTest::newRow("punctuation and numbers") << "Q&A, 2024 and e-mail" << QStringList{"2024", "and", "mail"};
    QTest::newRow("underscore separates") << "snake_case_name" << QStringList{"snake", "case", "name"};
    // The accent is a separate code point here, and the token keeps it that way. Both spellings
    // meet later, in the bucket hash. "au" is too short.
    QTest::newRow("combining mark stays in the word")
        << QString::fromUtf8("Cafe\u0301 au") << QStringList{QString::fromUtf8("cafe\u0301")};
    QTest::newRow("nothing long enough") << "Q: a b" << QStringList{};
}

void KnowledgeLibraryTest::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    QCOMPARE(EmbeddingService::tokenize(text), tokens);
}

void KnowledgeLibraryTest::buckets_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("bucket");
    // Each token must hash to the same place among 384 on every run and platform. The vectors are
    // stored in the library file, so a changed hash would make saved ones disagree with new ones.
    QTest::newRow("notes") << "notes" << 170;
    QTest::newRow("salary") << "salary" << 323;
    QTest::newRow("negotiation") << "negotiation" << 18;
    QTest::newRow("system") << "system" << 252;
    QTest::newRow("design") << "design" << 303;
    QTest::newRow("abc") << "abc" << 75;
    // The two spellings of the word with its accent share bucket 137, so the text is brought to
    // one Unicode form before hashing.
    QTest::newRow("precomposed") << QString::fromUtf8("caf\u00e9") << 137;
    QTest::newRow("combining") << QString::fromUtf8("cafe\u0301") << 137;
    QTest::newRow("no bytes") << QString() << 293;
}

void KnowledgeLibraryTest::buckets()
{
    QFETCH(QString, token);
    QFETCH(int, bucket);
    QCOMPARE(EmbeddingService::deterministicBucket(token), bucket);
}

void KnowledgeLibraryTest::workedExample()
{
    const QUuid doc = QUuid::createUuid();
    const QList<KnowledgeChunk> chunks = {
        {QUuid::createUuid(), doc, "d", KnowledgeCategory::notes, "Notes", "salary salary negotiation", {}},
        {QUuid::createUuid(), doc, "d", KnowledgeCategory::notes, "Notes", "system design", {}}};
    const EmbeddingService::Statistics statistics = EmbeddingService::rebuildIDF(chunks);
    QCOMPARE(statistics.documentCount, 2);
    // A term's weight is 1 + ln(N / (1 + n)) for N chunks, n of them holding the term. "notes" is
    // in both titles, giving 1 + ln(2/3), about 0.5945. "salary" is in one chunk, giving 1 +
    // ln(2/2) = 1, and its second use in that chunk doesn't count.
    QCOMPARE(statistics.idfByTerm.value("notes"), 1.0 + std::log(2.0 / 3.0));
    QCOMPARE(statistics.idfByTerm.value("salary"), 1.0);

    const QList<KnowledgeChunk> embedded = EmbeddingService::embedChunksOffline(chunks);
    const QList<float> &first = *embedded[0].embedding;
    const QList<float> &second = *embedded[1].embedding;
    QCOMPARE(first.size(), 384);
    // Before scaling, "notes" has 0.5945, "salary" 2 × 1 and "negotiation" 1. The length is the
    // root of 0.3535 + 4 + 1, about 2.3138, so the values become 0.2570, 0.8644 and 0.4322. The
    // title counts as part of the text.
    QVERIFY(qAbs(first[170] - 0.2570f) < 1e-4f);
    QVERIFY(qAbs(first[323] - 0.8644f) < 1e-4f);
    QVERIFY(qAbs(first[18] - 0.4322f) < 1e-4f);
    // Here the length is the root of 0.3535 + 1 + 1, about 1.5341: 0.5945 becomes 0.3875 and each
    // 1 becomes 0.6518.
    QVERIFY(qAbs(second[170] - 0.3875f) < 1e-4f);
    QVERIFY(qAbs(second[252] - 0.6518f) < 1e-4f);
    QVERIFY(qAbs(second[303] - 0.6518f) < 1e-4f);
    int nonZero = 0;
    for (const float value : first)
        nonZero += value != 0.0f;
    // Three different terms in three different buckets. A fourth value would mean that something
    // else had been counted.
    QCOMPARE(nonZero, 3);
    QCOMPARE(EmbeddingService::embedChunksOffline(chunks), embedded); // deterministic

    // Adding a chunk changes the weights of the others.
    QList<KnowledgeChunk> more = chunks;
    // With three chunks the weight of "notes" rises from 0.5945 to 1 + ln(3/3) = 1, and
    // "negotiation" rises to 1 + ln(3/2), about 1.405. Vectors made before an addition are
    // therefore out of date.
    more.append({QUuid::createUuid(), doc, "d", KnowledgeCategory::notes, "Other", "salary bands", {}});
    QVERIFY(EmbeddingService::embedChunksOffline(more)[0].embedding != first);
}

void KnowledgeLibraryTest::vectorsAreUnitOrZero()
{
    QVERIFY(EmbeddingService::embedChunksOffline({}).isEmpty());
    // The count is at least 1 even without chunks, which keeps zero out of the logarithm.
    QCOMPARE(EmbeddingService::rebuildIDF({}).documentCount, 1);
    const QUuid doc = QUuid::createUuid();
    const QList<KnowledgeChunk> embedded = EmbeddingService::embedChunksOffline(
        {{QUuid::createUuid(), doc, "d", KnowledgeCategory::notes, std::nullopt, "Q: a b", {}},
         {QUuid::createUuid(),
          doc,
          "d",
          KnowledgeCategory::notes,
          std::nullopt,
          QString::fromUtf8("A longer text with many different words, ünïcödé ones and numbers 12345"),
          {}}});
    // "Q: a b" yields no tokens, so its length is zero. The vector must stay all zeros at full
    // size, not turn into NaN by dividing by that length.
    QCOMPARE(*embedded[0].embedding, QList<float>(384, 0.0f));
    double sum = 0;
    for (const float value : *embedded[1].embedding) {
        QVERIFY(std::isfinite(value));
        sum += double(value) * double(value);
    }
    QVERIFY(qAbs(sum - 1.0) < 1e-5);
    // A library of one chunk: every weight is 1 + ln(1/2) and the vector still has unit length.
    const QList<KnowledgeChunk> single = EmbeddingService::embedChunksOffline(
        {{QUuid::createUuid(), doc, "d", KnowledgeCategory::notes, std::nullopt, "alpha beta", {}}});
    const QList<float> &vector = *single[0].embedding;
    // Both words have the same weight, about 0.307, and fall into different buckets. Scaling
    // cancels the weight and leaves 1/√2 for each.
    QVERIFY(qAbs(vector[EmbeddingService::deterministicBucket("alpha")] - float(M_SQRT1_2)) < 1e-6f);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(KnowledgeLibraryTest)
#include "tst_knowledge_library.moc"
