/*
 * Runs CloudMeetingDocumentImport against the test cloud inside AccountFixture and judges two
 * things: the result it returns and the requests the cloud recorded. init() gives each test and
 * data row a signed-in account, an empty folder and a cleared request log. Tests write inputs with
 * file(), pass names to import(), which waits for the importer, and count uploads through
 * extractions(). To change what the service answers, a test sets fields of DocumentState or
 * scripts a whole answer, and must do so before calling import().
 */
#include "AccountFixture.h"
#include "DocumentFiles.h"

#include "devcloud/DocumentRoutes.h"
#include "interview/CloudMeetingDocumentImport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using devcloud::DocumentState;
using devcloud::RecordedRequest;

namespace {

// Used both to filter the recorded requests and to script answers, so the two cannot drift apart.
const QString extractPath = QStringLiteral("/v1/meeting-documents/extract");
// One text serves three refusals: a file too large, a total too large and an empty file.
const QString sizeText = QStringLiteral("Files must be at most 10 MB each and 25 MB total.");
const QString regularText = QStringLiteral("Choose regular document files.");

// Builds documents that are already in the meeting. Only their number and their sizes vary between
// rows; no file stands behind them.
QList<MeetingDocument> attached(const QList<qint64> &sizes)
{
    QList<MeetingDocument> documents;
    for (qint64 size : sizes)
        documents.append({QUuid::createUuid(), QStringLiteral("earlier.pdf"), size, QStringLiteral("Earlier.")});
    return documents;
}

} // namespace

// Meeting documents go to the cloud stand-in for their text: which files are read, what leaves the device
// and how the service's answers are judged.
class MeetingDocumentsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importsEachFileInOrder();
    void limits_data();
    void limits();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void typeIsCheckedAtItsTurn();
    void answers_data();
    void answers();
    void serviceSizeLimitIsShown();
    void signedOutSendsNothing();

private:
    // Names are relative to the test's folder, unless they contain "://" and so are whole
    // addresses.
    std::expected<QList<MeetingDocument>, QString> import(const QList<MeetingDocument> &existing,
                                                          const QStringList &names);
    QString file(const QString &name, const QByteArray &bytes);
    QList<RecordedRequest> extractions() const { return m_account->cloud.requests("POST", extractPath); }

    // Owns the cloud and with it the object m_documents points to, so that pointer is fetched anew
    // whenever the account is.
    std::unique_ptr<AccountFixture> m_account;
    std::unique_ptr<QTemporaryDir> m_dir;
    DocumentState *m_documents = nullptr;
};

void MeetingDocumentsTest::init()
{
    // A new cloud for each row keeps a text, a byte count or a size limit set by one row from
    // reaching the next.
    m_account = std::make_unique<AccountFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_documents = m_account->cloud.findChild<DocumentState *>();
    QVERIFY(m_documents);
    QVERIFY(m_account->signIn());
    // Signing in talks to the cloud too; clearing the log leaves only what the test itself causes.
    m_account->cloud.clearRequests();
}

void MeetingDocumentsTest::cleanup()
{
    m_account.reset();
    m_dir.reset();
}

QString MeetingDocumentsTest::file(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    writeFile(path, bytes);
    return path;
}

std::expected<QList<MeetingDocument>, QString> MeetingDocumentsTest::import(const QList<MeetingDocument> &existing,
                                                                            const QStringList &names)
{
    QList<QUrl> urls;
    // The file need not exist: a name that was never written still becomes a local URL, which is
    // how the missing-file row works.
    for (const QString &name : names)
        urls.append(name.contains(QLatin1String("://")) ? QUrl(name) : QUrl::fromLocalFile(m_dir->filePath(name)));
    // The importer is a local object, so the coroutine must end before this method returns.
    // waitFor() sees to that by running an event loop until the result is there.
    CloudMeetingDocumentImport importer(*m_account->auth);
    return QCoro::waitFor(importer.importFiles(existing, urls));
}

void MeetingDocumentsTest::importsEachFileInOrder()
{
    const QByteArray notes = "# Notes\nAsk about the on-call rota.";
    // The capital extension is deliberate: the upload below must still be called "document.md".
    file("Notes.MD", notes);
    const QByteArray cv = DocumentFiles::docx({"Staff engineer", "Go\tKubernetes"});
    file("cv.docx", cv);
    const QByteArray brief = DocumentFiles::pdf("Payments platform brief");
    file("brief.pdf", brief);
    // 201 letters plus ".txt" make 205 characters. The imported name keeps the first 200, which
    // cuts off the extension, yet the upload is still typed "txt", so the type has to come from
    // the uncut name.
    const QString longName = QString(201, QLatin1Char('n')) + QStringLiteral(".txt");
    file(longName, "Long named.");

    const auto documents = import(attached({100}), {"Notes.MD", "cv.docx", "brief.pdf", longName});
    QVERIFY2(documents, qPrintable(documents.error()));
    // Four, not five: the document already attached counts towards the limits but is not part of
    // the result.
    QCOMPARE(documents->size(), 4);
    QCOMPARE(documents->at(0).name, "Notes.MD");
    QCOMPARE(documents->at(0).byteCount, notes.size());
    QCOMPARE(documents->at(0).text, QString::fromUtf8(notes));
    // Each paragraph ends with a newline, the last one included, and the tab inside a paragraph
    // survives.
    QCOMPARE(documents->at(1).text, "Staff engineer\nGo\tKubernetes\n");
    QCOMPARE(documents->at(1).byteCount, cv.size());
    QVERIFY2(documents->at(2).text.contains("Payments platform brief"), qPrintable(documents->at(2).text));
    QCOMPARE(documents->at(3).name, QString(200, QLatin1Char('n')));
    QVERIFY(!documents->at(0).id.isNull() && documents->at(0).id != documents->at(1).id);

    // One request per file, in order; each form carries the bytes under a made-up name and nothing else.
    const QList<RecordedRequest> sent = extractions();
    QCOMPARE(sent.size(), 4);
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QStringList boundaries;
    const QList<std::pair<QByteArray, QByteArray>> expected{
        {"md", notes}, {"docx", cv}, {"pdf", brief}, {"txt", "Long named."}};
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QByteArray type = sent.at(i).header("content-type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        // Takes everything after the prefix, so quotes or a further parameter in the header would
        // fail the pattern check that follows.
        const QByteArray boundary = type.mid(QByteArray("multipart/form-data; boundary=").size());
        QVERIFY2(uuid.match(QString::fromLatin1(boundary)).hasMatch(), boundary.constData());
        boundaries << QString::fromLatin1(boundary);
        // Comparing the whole body pins the form exactly: one part, CRLF line ends, the file's
        // bytes unchanged and the closing boundary. An additional field would fail here.
        QCOMPARE(sent.at(i).body, "--" + boundary +
                                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"document." +
                                      expected.at(i).first + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                                      expected.at(i).second + "\r\n--" + boundary + "--\r\n");
        QVERIFY(sent.at(i).header("authorization").startsWith("Bearer "));
    }
    QVERIFY(!sent.at(0).body.contains("Notes.MD") && !sent.at(3).body.contains("nnnnn"));
    // Four boundaries are left only if no two requests shared one.
    boundaries.removeDuplicates();
    QCOMPARE(boundaries.size(), 4);
}

void MeetingDocumentsTest::limits_data()
{
    QTest::addColumn<QList<qint64>>("existing");
    QTest::addColumn<QList<qint64>>("files");
    QTest::addColumn<QString>("error"); // empty: imported

    // The limits count in units of 1,048,576 bytes, so the "10 MB" of the message is 10,485,760
    // bytes.
    const qint64 mib = 1'048'576;
    // Attached and new documents count together: 2 + 3 = 5 is the most allowed, and the next row's
    // 2 + 4 = 6 is refused.
    QTest::newRow("three more to two") << QList<qint64>{100, 100} << QList<qint64>{1, 1, 1} << QString();
    QTest::newRow("four more to two") << QList<qint64>{100, 100} << QList<qint64>{1, 1, 1, 1}
                                      << "Attach at most 5 documents per meeting.";
    QTest::newRow("10 MB exactly") << QList<qint64>{} << QList<qint64>{10 * mib} << QString();
    QTest::newRow("a byte over 10 MB") << QList<qint64>{} << QList<qint64>{10 * mib + 1} << sizeText;
    QTest::newRow("empty file") << QList<qint64>{} << QList<qint64>{0} << sizeText;
    // Each file is below 10 MB, and 8 + 9 = 17 still fits; the second file brings the total to 26.
    // The first is not sent either.
    QTest::newRow("over 25 MB at the second") << QList<qint64>{8 * mib} << QList<qint64>{9 * mib, 9 * mib} << sizeText;
}

void MeetingDocumentsTest::limits()
{
    QFETCH(QList<qint64>, existing);
    QFETCH(QList<qint64>, files);
    QFETCH(QString, error);
    m_documents->text = QStringLiteral("Extracted."); // large files' text is not what this is about
    QStringList names;
    for (qsizetype i = 0; i < files.size(); ++i) {
        names << QStringLiteral("file%1.txt").arg(i);
        // Writes as many bytes as the row says, so a size of 0 leaves an empty file on disk.
        file(names.last(), QByteArray(files.at(i), 'a'));
    }
    const auto documents = import(attached(existing), names);
    if (error.isEmpty()) {
        QVERIFY2(documents, qPrintable(documents.error()));
        QCOMPARE(documents->size(), files.size());
        QCOMPARE(documents->last().byteCount, files.last());
        QCOMPARE(extractions().size(), files.size());
        return;
    }
    QVERIFY(!documents);
    QCOMPARE(documents.error(), error);
    QCOMPARE(extractions().size(), 0); // every file is checked before anything is sent
}

void MeetingDocumentsTest::onlyRegularFilesAreRead_data()
{
    // Every choice below ends in an extension the importer accepts, so a refusal can only be about
    // the kind of thing chosen and not about its type.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("error");

    // Named, as what it is: a link is not followed, so that the file read is the one chosen.
    QTest::newRow("symbolic link to a PDF")
        << "link.pdf" << QString::fromUtf8("“link.pdf” is a link, not a file. ") + regularText;
    QTest::newRow("folder") << "folder.md" << QString::fromUtf8("“folder.md” is a folder. ") + regularText;
    // Opening a pipe for reading normally waits for a writer. It has to be recognised before it is
    // opened, or the import would hang.
    QTest::newRow("named pipe") << "pipe.txt"
                                << QString::fromUtf8("“pipe.txt” is a named pipe, not a file. ") + regularText;
    // An address that is not a local file gets the general text alone, without a name in front.
    QTest::newRow("web address") << "https://example.com/brief.pdf" << regularText;
    QTest::newRow("missing file") << "missing.txt"
                                  << QString::fromUtf8("The file “missing.txt” could not be read: No such file or "
                                                       "directory.");
}

void MeetingDocumentsTest::onlyRegularFilesAreRead()
{
    QFETCH(QString, chosen);
    QFETCH(QString, error);
    // A good file ahead of the bad one: the request count of 0 at the end shows that the whole
    // choice is checked before the first upload.
    file("first.txt", "Read first.");
    // The link leads to a valid PDF, so it is refused for being a link and not for its target.
    const QString target = file("real.pdf", DocumentFiles::pdf("Linked"));
    QVERIFY(QFile::link(target, m_dir->filePath("link.pdf")));
    QVERIFY(QDir(m_dir->path()).mkdir("folder.md"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath("pipe.txt")).constData(), 0600), 0);

    const auto documents = import({}, {"first.txt", chosen});
    QVERIFY(!documents);
    QCOMPARE(documents.error(), error);
    QCOMPARE(extractions().size(), 0);
}

// Unlike size and kind, the type is looked at only when the file's turn comes. The first file has
// been sent by then, hence one request, but the caller still gets just the error.
void MeetingDocumentsTest::typeIsCheckedAtItsTurn()
{
    file("first.txt", "Sent before the refusal.");
    file("letter.rtf", "{\\rtf1 hello}");
    const auto documents = import({}, {"first.txt", "letter.rtf"});
    QVERIFY(!documents);
    QCOMPARE(documents.error(), "Use PDF, DOCX, TXT or Markdown.");
    QCOMPARE(extractions().size(), 1);
}

void MeetingDocumentsTest::answers_data()
{
    QTest::addColumn<int>("status"); // 0: the stand-in answers itself
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text"); // null: the real text
    QTest::addColumn<int>("byteCountChange");
    QTest::addColumn<QString>("error"); // empty: imported

    // Two code units, a letter and a combining accent, that read as one character.
    const QString combined = QString::fromUtf8("e\u0301");
    // A detail that is a string is shown word for word; the next two rows, a body that is no JSON
    // and a detail that is a list, fall back to a fixed text.
    QTest::newRow("413 with a detail") << 413 << QByteArray(R"({"detail":"File too large for extraction."})")
                                       << QString() << 0 << "File too large for extraction.";
    QTest::newRow("500 with a page") << 500 << QByteArray("<html><body>Oops</body></html>") << QString() << 0
                                     << "Document could not be safely read.";
    QTest::newRow("422 with a detail that is no text")
        << 422 << QByteArray(R"({"detail":[{"msg":"bad"}]})") << QString() << 0 << "Document could not be safely read.";
    QTest::newRow("byte count one low") << 0 << QByteArray() << QString() << -1
                                        << "Invalid document extraction response.";
    QTest::newRow("100,001 characters") << 0 << QByteArray() << QString(100'001, QLatin1Char('x')) << 0
                                        << "Invalid document extraction response.";
    // Characters are what a reader sees: 100,000 of them in 200,000 code units pass.
    QTest::newRow("100,000 combined characters") << 0 << QByteArray() << combined.repeated(100'000) << 0 << QString();
    QTest::newRow("200 that is no JSON") << 200 << QByteArray("<html/>") << QString() << 0
                                         << "The cloud sent an unreadable document extraction answer.";
    // The number would be right, as the file has 11 bytes, but it arrives as a string. That makes
    // the answer unreadable, whereas a real number that differs makes it invalid.
    QTest::newRow("200 with the count as text") << 200 << QByteArray(R"({"text":"a","byte_count":"11"})") << QString()
                                                << 0 << "The cloud sent an unreadable document extraction answer.";
}

void MeetingDocumentsTest::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(int, byteCountChange);
    QFETCH(QString, error);
    // 11 bytes long; a change of -1 makes the cloud report 10, which does not match what was sent.
    const QByteArray bytes = "Eleven char";
    file("first.txt", "Extracted before the failure.");
    file("second.txt", bytes);
    if (status != 0) m_account->cloud.script({.method = "POST", .path = extractPath, .status = status, .body = body});
    // Tests for null and not for empty, as a null text in a row means that the cloud's own
    // extraction is left alone.
    if (!text.isNull()) m_documents->text = text;
    if (byteCountChange != 0) m_documents->byteCount = bytes.size() + byteCountChange;
    // A scripted answer goes to the first request; otherwise an earlier file is extracted first and dropped
    // with the failure.
    const QStringList names = status != 0 ? QStringList{"second.txt"} : QStringList{"first.txt", "second.txt"};

    const auto documents = import({}, names);
    if (error.isEmpty()) {
        QVERIFY2(documents, qPrintable(documents.error()));
        // A row that expects success therefore has to give its text; with a null one this would
        // compare against nothing.
        QCOMPARE(documents->last().text, text);
        return;
    }
    QVERIFY(!documents);
    QCOMPARE(documents.error(), error);
}

void MeetingDocumentsTest::serviceSizeLimitIsShown()
{
    // 9 bytes are far below the importer's own 10 MB, so this refusal can only come from the
    // service, and its wording reaches the user.
    m_documents->maxFileBytes = 8;
    file("notes.txt", "Nine byte");
    const auto documents = import({}, {"notes.txt"});
    QVERIFY(!documents);
    QCOMPARE(documents.error(), "Document is larger than 8 bytes.");
}

void MeetingDocumentsTest::signedOutSendsNothing()
{
    QCoro::waitFor(m_account->auth->logout());
    // Logging out may itself reach the cloud; clearing afterwards leaves the log to the import.
    m_account->cloud.clearRequests();
    file("notes.md", "Notes.");
    const auto documents = import({}, {"notes.md"});
    QVERIFY(!documents);
    // Only asks that there is a message, so its wording can change without touching this test.
    QVERIFY(!documents.error().isEmpty());
    QCOMPARE(extractions().size(), 0);
}

// The generated file has to be included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(MeetingDocumentsTest)
#include "tst_meeting_documents.moc"
