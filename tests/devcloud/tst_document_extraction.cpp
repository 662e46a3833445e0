/*
 * Drives two functions, parseMultipartForm and extractDocumentText, with small inputs built in
 * memory. Both return a result that converts to true on success and otherwise carries an error, so
 * the tests check that before they read the value. The form and text cases are tables: a _data
 * slot fills the rows and its partner runs once for each row. The check of when the PDF library is
 * loaded looks at the state of the whole process, which is why its slot has to stay ahead of the
 * table that reads PDFs.
 */
#include "DocumentFiles.h"

#include "devcloud/DocumentTextExtraction.h"
#include "devcloud/MultipartForm.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace devcloud;

// The stand-in's own reading of meeting documents: the form around the file and the file's text.
class DocumentExtractionTest : public QObject {
    Q_OBJECT
private slots:
    void pdfLibraryOpenedOnFirstPdf(); // first: no PDF read before it
    void formParts_data();
    void formParts();
    void documentText_data();
    void documentText();
};

namespace {

// Searches the process's own memory map for the library's file name. A map that can't be opened
// gives false, so the check after extraction then fails instead of passing unnoticed.
bool pdfLibraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libpoppler");
}

} // namespace

// The PDF library and the dozen libraries it brings stay out of a process until it reads its first PDF.
void DocumentExtractionTest::pdfLibraryOpenedOnFirstPdf()
{
    // Holds only while nothing in this process has loaded the library, so linking the test against
    // it or reading a PDF earlier would break it.
    QVERIFY(!pdfLibraryMapped());
    const auto text = extractDocumentText(DocumentFiles::pdf(QStringLiteral("Kafka partitions")), "pdf");
    QVERIFY2(text, qPrintable(text.error()));
    QVERIFY2(text->contains("Kafka partitions"), qPrintable(*text));
    // Shows that the name searched for is the right one; without this, the first check would pass
    // for a misspelt name too.
    QVERIFY(pdfLibraryMapped());
}

void DocumentExtractionTest::formParts_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArrayList>("expected"); // name, file name, data per part; empty: refused

    const QByteArray type = "multipart/form-data; boundary=B0UND";
    QTest::newRow("one file") << type
                              << QByteArray("--B0UND\r\nContent-Disposition: form-data; name=\"file\"; "
                                            "filename=\"document.md\"\r\nContent-Type: application/octet-stream\r\n\r\n"
                                            "# Hi\r\n--B0UND--\r\n")
                              << QByteArrayList{"file", "document.md", "# Hi"};
    // The data may hold CR LF and dashes; only CR LF "--" and the boundary end it.
    QTest::newRow("field and file, data with line breaks")
        << QByteArray("multipart/form-data; boundary=\"q\"")
        << QByteArray(
               "--q\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nnotes\r\n--q\r\n"
               "Content-Disposition: form-data; filename=\"a.txt\"; name=\"file\"\r\n\r\na\r\n--\r\nb\r\n--q--\r\n")
        << QByteArrayList{"kind", "", "notes", "file", "a.txt", "a\r\n--\r\nb"};
    QTest::newRow("not a form") << QByteArray("application/json") << QByteArray("{}") << QByteArrayList{};
    // The part's headers and data are readable, but no closing boundary follows: the form is
    // refused whole, without handing back "abc".
    QTest::newRow("never closed") << type
                                  << QByteArray("--B0UND\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nabc")
                                  << QByteArrayList{};
}

void DocumentExtractionTest::formParts()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArrayList, expected);
    const auto parts = parseMultipartForm(contentType, body);
    // An empty list stands for refusal, so this table can't describe a form that is accepted with
    // no parts.
    if (expected.isEmpty()) {
        QVERIFY(!parts);
        return;
    }
    QVERIFY2(parts, qPrintable(parts.error()));
    // Flattened to three entries a part, so one comparison covers the number of parts, their order
    // and their contents: the two-part row gives six entries, with "" as the file name of the
    // plain field.
    QByteArrayList got;
    for (const FormPart &part : *parts)
        got << part.name << part.fileName << part.data;
    QCOMPARE(got, expected);
}

void DocumentExtractionTest::documentText_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // contained in the text, or the whole error text
    QTest::addColumn<bool>("fails");

    // The upper-case extension must work like "md", and the three bytes of the UTF-8 byte order
    // mark must not get the document refused.
    QTest::newRow("markdown") << "MD" << QByteArray("\xEF\xBB\xBF# Notes\nRust and Go") << "# Notes\nRust and Go"
                              << false;
    // 0xE9 opens a three-byte UTF-8 sequence, and nothing follows it here.
    QTest::newRow("text not UTF-8") << "txt" << QByteArray("caf\xE9") << "The document is not UTF-8 text." << true;
    QTest::newRow("blank text") << "txt" << QByteArray(" \n\t") << "The document has no text." << true;
    // Each paragraph ends in a line break, the last one too, and the tab inside a paragraph
    // survives.
    QTest::newRow("docx") << "docx" << DocumentFiles::docx({"Senior engineer", "Go\tKubernetes"})
                          << "Senior engineer\nGo\tKubernetes\n"
                          << false;
    // A sound zip without the main document part gives the same error as bytes that are no zip at
    // all.
    QTest::newRow("docx without its document")
        << "docx" << DocumentFiles::zip({{"word/other.xml", "<x/>"}}) << "The DOCX could not be read." << true;
    QTest::newRow("docx that is no zip") << "docx" << QByteArray("PK not really") << "The DOCX could not be read."
                                         << true;
    // The PDF library hands ligatures over as they are; the text is normalised.
    QTest::newRow("pdf") << "pdf" << DocumentFiles::pdf(QString::fromUtf8("GraphQL con\uFB01g")) << "GraphQL config"
                         << false;
    // The header looks right, so the refusal has to come from reading the file, not from a glance
    // at its first bytes.
    QTest::newRow("pdf that is none") << "pdf" << QByteArray("%PDF-1.4 broken") << "The PDF could not be read." << true;
    QTest::newRow("other type") << "rtf" << QByteArray("{\\rtf1 hi}") << "Unsupported document type." << true;
}

void DocumentExtractionTest::documentText()
{
    QFETCH(QString, extension);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(bool, fails);
    const auto text = extractDocumentText(bytes, extension);
    // Errors are compared whole because their wording is part of what is tested; extracted text
    // need only contain the expected piece.
    if (fails) {
        QVERIFY(!text);
        QCOMPARE(text.error(), expected);
        return;
    }
    QVERIFY2(text, qPrintable(text.error()));
    QVERIFY2(text->contains(expected), qPrintable(*text));
}

QTEST_MAIN(DocumentExtractionTest)
#include "tst_document_extraction.moc"
