#include "assist/RetrievalTerms.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/ScriptedReply.h"
#include "knowledge/DocumentTextExtractor.h"
#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeChunkBuilder.h"
#include "knowledge/KnowledgeChunkFile.h"
#include "knowledge/KnowledgeStore.h"
#include "knowledge/RemoteDocumentImporter.h"
#include "support/VirtualClock.h"
#include "transcription/STTVocabularyBuilder.h"
#include "transcription/STTVocabularyNotifications.h"

#include "DocumentFiles.h"
#include "NotAFile.h"
#include "OlderLibrary.h"
#include "ProseText.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

// Imports of local files and web documents into the library, through the store as the view drives it.
class KnowledgeImportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void extraction_data();
    void extraction();
    void pdfChunksLikeTheSameMarkdown();
    void pdfPagesReadAsWritten();
    void batchImportsWhatItCan();
    void batchFailures_data();
    void batchFailures();
    void cancelStopsTheFileBeingRead();
    void tooLargeFileIsRefusedBeforeReading_data();
    void tooLargeFileIsRefusedBeforeReading();
    void largeDocumentKeepsItsChunksOutOfTheLibraryFile();
    void chunkFileThatCannotBeRead_data();
    void chunkFileThatCannotBeRead();
    void webImport();
    void webImportFailures_data();
    void webImportFailures();
    void normalizedAddresses_data();
    void normalizedAddresses();
    void chunksFeedTheRecognitionVocabulary();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QTemporaryDir m_fixtures;
    devcloud::DevCloudServer m_cloud;
};

namespace {

const QString markdownGuide = QStringLiteral(
    "# Kubernetes notes\n\nPods are scheduled by the scheduler onto nodes with TypeScript tooling around them.\n\n"
    "Services give a stable address to a changing set of pods; Ingress routes outside traffic.");

void writePdf(const QString &path, const QStringList &pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(12);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) writer.newPage();
        if (!pages[i].isEmpty()) painter.drawText(QRect(0, 0, 8000, 2000), Qt::TextWordWrap, pages[i]);
    }
}

// Pages of paragraphs as a word processor sets them: lines wrapped to the page's width, and a blank line's
// height between paragraphs.
void writeParagraphsPdf(const QString &path, const QList<QStringList> &pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0) writer.newPage();
        int top = 0;
        for (const QString &paragraph : pages[page]) {
            QRect used;
            painter.drawText(QRect(0, top, writer.width(), writer.height() - top), Qt::TextWordWrap, paragraph, &used);
            top = used.bottom() + painter.fontMetrics().height();
        }
    }
}

// Three paragraphs of 366 to 390 characters on one subject, a short sentence on each of its terms in turn:
// the windows of 1400 characters then cut exactly between pages (a page and the overlap before it fit in one,
// a page and the next page's first paragraph do not).
QStringList paragraphsOn(const QString &subject, const QStringList &terms)
{
    QStringList paragraphs;
    int sentence = 0;
    for (int i = 0; i < 3; ++i) {
        QString paragraph = QStringLiteral("Part %1 on %2.").arg(i + 1).arg(subject);
        for (QString next;; ++sentence) {
            next = QStringLiteral(" The %1 matters.").arg(terms[sentence % terms.size()]);
            if (paragraph.size() + next.size() > 390) break;
            paragraph += next;
        }
        paragraphs.append(paragraph);
    }
    return paragraphs;
}

// A document as a word processor sets it on A4 pages, in a fixed-width face so that the fixture is exact:
// paragraphs wrapped to the column with a blank line between them, list items hanging after a bullet set
// apart, a table's cells in columns, a running header on every page but the first and the page's number at
// its foot. Beside it, the same text as Markdown holds it: the same lines, a blank line between paragraphs
// and list items, a table's rows one line each with their cells apart by tabs.
class TypesetDocument {
public:
    static constexpr int columns = 72;
    static constexpr int linesPerPage = 18;
    static inline const QString header = QStringLiteral("Quillet field notes");

    void paragraph(const QString &text)
    {
        startBlock(false);
        const QStringList lines = wrapped(text, columns);
        qsizetype firstPage = -1;
        for (const QString &line : lines) {
            addLine({{0, line}});
            if (firstPage < 0) firstPage = m_pages.size();
        }
        if (m_pages.size() != firstPage) m_acrossPages << lines.join('\n');
        m_markdown << lines.join('\n');
    }
    void listItem(const QString &text)
    {
        startBlock(true);
        const QStringList lines = wrapped(text, columns - bulletIndent);
        addLine({{0, QString::fromUtf8("\u2022")}, {bulletIndent, lines.constFirst()}});
        for (const QString &line : lines.mid(1))
            addLine({{bulletIndent, line}});
        m_markdown << QString::fromUtf8("\u2022 ") + lines.join('\n');
    }
    void table(const QList<QStringList> &rows)
    {
        startBlock(false);
        QStringList markdownRows;
        for (const QStringList &cells : rows) {
            QList<Piece> pieces;
            for (qsizetype cell = 0; cell < cells.size(); ++cell)
                pieces.append({int(cell) * cellWidth, cells[cell]});
            addLine(pieces);
            markdownRows << cells.join('\t');
        }
        m_markdown << markdownRows.join('\n');
    }

    QString markdown() const { return m_markdown.join("\n\n"); }
    // The paragraphs that run on from one page to the next, as Markdown holds them.
    QStringList acrossPages() const { return m_acrossPages; }
    qsizetype pageCount() const { return m_pages.size(); }

    bool write(const QString &path) const
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72); // a unit is a point
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(10);
        painter.setFont(font);
        if (QFontInfo(font).family() != font.family()) return false;
        const double advance = QFontMetricsF(font, &writer).horizontalAdvance(QLatin1Char('x'));
        const double left = 72;
        for (qsizetype page = 0; page < m_pages.size(); ++page) {
            if (page > 0) {
                writer.newPage();
                painter.drawText(QPointF(left + advance * double(columns - header.size()), 50), header);
            }
            painter.drawText(QPointF(290, 800), QString::number(page + 1));
            for (const auto &[row, pieces] : m_pages[page])
                for (const Piece &piece : pieces)
                    painter.drawText(QPointF(left + advance * piece.column, 100 + 14 * row), piece.text);
        }
        return true;
    }

private:
    static constexpr int bulletIndent = 5;
    static constexpr int cellWidth = 14;
    struct Piece {
        int column;
        QString text;
    };

    static QStringList wrapped(const QString &text, int width)
    {
        QStringList lines{QString()};
        for (const QString &word : text.split(' ')) {
            if (!lines.constLast().isEmpty() && lines.constLast().size() + 1 + word.size() > width) lines << QString();
            lines.last() += (lines.constLast().isEmpty() ? "" : " ") + word;
        }
        return lines;
    }
    // A blank line before a block, but for one at the top of a page or a list item after another.
    void startBlock(bool listItem)
    {
        if (m_row > 0 && !(listItem && m_lastWasListItem)) ++m_row;
        m_lastWasListItem = listItem;
    }
    void addLine(const QList<Piece> &pieces)
    {
        if (m_pages.isEmpty() || m_row >= linesPerPage) {
            m_pages.append(QList<std::pair<int, QList<Piece>>>());
            m_row = 0;
        }
        m_pages.last().append({m_row++, pieces});
    }

    QList<QList<std::pair<int, QList<Piece>>>> m_pages; // each page's lines and where they stand
    int m_row = 0;
    bool m_lastWasListItem = false;
    QStringList m_markdown;
    QStringList m_acrossPages;
};

QString errorOf(const QString &path)
{
    const auto text = DocumentTextExtractor::extractText(path);
    return text ? QStringLiteral("ok: ") + *text : text.error().description();
}

} // namespace

void KnowledgeImportTest::initTestCase()
{
    QVERIFY(m_cloud.listen());
    writePdf(fixture("guide.PDF"), {QString::fromUtf8("System design: the \uFB01rst rule of caching."), QString(),
                                    "Second page about queues and backpressure."});
    writePdf(fixture("scan.pdf"), {QString(), QString()});
    writeFile(fixture("notes.MARKDOWN"), markdownGuide.toUtf8());
    writeFile(fixture("plain.txt"), "\xEF\xBB\xBF  Plain text that is long enough to make one chunk.  \n");
    writeFile(fixture("latin1.txt"), "Caf\xE9 cr\xE8me, na\xEFve r\xE9sum\xE9");
    writeFile(fixture("blank.txt"), "   \n\n\t  \n");
    writeFile(fixture("short.md"), "Too short to chunk.");
    writeFile(fixture("fake.pdf"), "This is not a PDF at all.");
    writeFile(fixture("README"), "No extension.");
    writeFile(fixture("letter.docx"), DocumentFiles::docx({"A word-processor file"}));
}

void KnowledgeImportTest::extraction_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("PDF in capitals, pages joined, ligature unfolded")
        << "guide.PDF"
        << "ok: System design: the first rule of caching.\nSecond page about queues and backpressure.";
    QTest::newRow("markdown in capitals") << "notes.MARKDOWN"
                                          << "ok: " + markdownGuide;
    QTest::newRow("text trimmed, byte order mark dropped") << "plain.txt"
                                                           << "ok: Plain text that is long enough to make one chunk.";
    QTest::newRow("no extension") << "README"
                                  << "Unsupported file type. Use PDF, TXT, or Markdown.";
    QTest::newRow("word processor") << "letter.docx"
                                    << "Unsupported file type. Use PDF, TXT, or Markdown.";
    QTest::newRow("not UTF-8") << "latin1.txt"
                               << QString::fromUtf8(
                                      "The file “latin1.txt” couldn’t be read because it isn’t UTF-8 text.");
    QTest::newRow("only blanks") << "blank.txt"
                                 << "No text found in this document.";
    QTest::newRow("PDF without a text layer") << "scan.pdf"
                                              << "No text found in this document.";
    QTest::newRow("not a PDF") << "fake.pdf"
                               << "Could not open PDF.";
    QTest::newRow("missing") << "gone.txt"
                             << "";
}

void KnowledgeImportTest::extraction()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QString got = errorOf(fixture(file));
    if (expected.isEmpty())
        QVERIFY2(got.startsWith(QString::fromUtf8("The file “gone.txt” couldn’t be opened")), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

void KnowledgeImportTest::pdfChunksLikeTheSameMarkdown()
{
    const QStringList replication{"standby",  "failover",  "quorum",    "replica",  "checkpoint", "vacuum",
                                  "snapshot", "promotion", "lag",       "timeline", "archive",    "slot",
                                  "fencing",  "rewind",    "heartbeat", "consensus"};
    const QList<QStringList> pages{
        paragraphsOn("cluster scheduling", {"scheduler", "kubelet", "taints", "affinity", "autoscaler", "eviction"}),
        paragraphsOn("database replication", replication),
        paragraphsOn("frontend rendering", {"hydration", "reconciler", "suspense", "bundler", "viewport", "layout"})};
    QStringList paragraphs;
    for (const QStringList &page : pages)
        paragraphs += page;
    const QString markdown = paragraphs.join("\n\n");
    const int markdownChunks =
        int(KnowledgeChunkBuilder::chunks(markdown, QUuid::createUuid(), "notes", KnowledgeCategory::notes).size());
    QVERIFY2(markdownChunks >= 3, qPrintable(QString::number(markdownChunks)));

    const QString path = fixture("three-pages.pdf");
    writeParagraphsPdf(path, pages);
    // The paragraphs come out as they went in, their wrapped lines joined by line feeds.
    const auto text = DocumentTextExtractor::extractText(path);
    QVERIFY(text);
    QCOMPARE(QString(*text).replace("\n\n", "\u00B6").replace('\n', ' ').split(QChar(0xB6)), paragraphs);
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    QCoro::waitFor(store.importURLsAsync({path}, KnowledgeCategory::notes));
    QCOMPARE(store.documents().size(), 1);
    const QList<KnowledgeChunk> chunks = store.allChunks();
    QVERIFY2(std::abs(int(chunks.size()) - markdownChunks) <= 1,
             qPrintable(QStringLiteral("PDF %1 chunks, Markdown %2").arg(chunks.size()).arg(markdownChunks)));

    // A question about the second page is best answered by a chunk that holds that page and neither of the
    // others (beyond the overlap that windows share).
    const QSet<QString> question =
        RetrievalTerms::contentTerms("What do " + replication.join(", ") + " mean for database replication?");
    const auto best = std::max_element(chunks.cbegin(), chunks.cend(), [&](const auto &a, const auto &b) {
        return RetrievalTerms::relevance(a.text, question) < RetrievalTerms::relevance(b.text, question);
    });
    const QString evidence = QString(best->text).replace('\n', ' ');
    for (const QString &paragraph : pages[1])
        QVERIFY2(evidence.contains(paragraph), qPrintable(best->text));
    QVERIFY(!evidence.contains(pages[0].constFirst()));
    QVERIFY(!evidence.contains(pages[2].constFirst()));
}

// A document with a running header, page numbers, a bulleted list and a small table reads as its text in
// Markdown would, and is cut into the same chunks.
void KnowledgeImportTest::pdfPagesReadAsWritten()
{
    TypesetDocument document;
    document.paragraph("Replication and failover");
    document.paragraph(
        "A primary ships its write-ahead log to every standby. A standby that falls behind serves stale reads, so "
        "the lag is watched and a standby past its limit is taken out of the pool until it catches up again.");
    document.paragraph(
        "Failover promotes the standby with the most recent log position. A fencing step makes sure that the old "
        "primary cannot accept writes once it comes back, since two primaries would split the timeline and lose "
        "whatever the losing side accepted after the split.");
    document.paragraph("A quorum of replicas must acknowledge a commit before the client hears that it succeeded:");
    document.listItem("Synchronous replicas acknowledge after the log record is flushed to their own disk.");
    document.listItem(
        "Asynchronous replicas acknowledge nothing and may lose the last transactions when the primary fails, "
        "which the team must accept in writing before the service goes live.");
    document.listItem("Witness nodes vote but hold no data.");
    document.paragraph("The cache file starts with a header of fixed fields:");
    document.table({{"Offset", "Type", "Name"},
                    {"0", "CARD16", "MAJOR_VERSION"},
                    {"2", "CARD16", "MINOR_VERSION"},
                    {"4", "CARD32", "ALIAS_LIST_OFFSET"}});
    for (const char *subject : {"checkpoints", "vacuuming", "slots", "archiving", "timelines", "rewinds"})
        document.paragraph(QStringLiteral("Operators review %1 every week. The review of %1 covers the settings, "
                                          "the alerts that fired, the runbook steps that were followed and the "
                                          "ones that were skipped, and ends with a written note on what to "
                                          "change about %1 before the next review takes place.")
                               .arg(subject));
    const QString pdf = fixture("field-notes.pdf");
    const QString markdown = fixture("field-notes.md");
    QVERIFY2(document.write(pdf), "DejaVu Sans Mono is not installed");
    writeFile(markdown, document.markdown().toUtf8());
    QVERIFY(document.pageCount() >= 3);
    QVERIFY(!document.acrossPages().isEmpty());

    // Paragraph by paragraph, for a readable difference.
    QCOMPARE(errorOf(pdf).split("\n\n"), ("ok: " + document.markdown()).split("\n\n"));
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    QCoro::waitFor(store.importURLsAsync({pdf, markdown}, KnowledgeCategory::notes));
    QCOMPARE(store.documents().size(), 2);
    QList<QPair<QString, QString>> pdfChunks;
    QList<QPair<QString, QString>> markdownChunks;
    for (const KnowledgeChunk &chunk : store.allChunks())
        (chunk.documentId == store.documents().constFirst().id ? pdfChunks : markdownChunks)
            << qMakePair(chunk.title.value_or(QString()), chunk.text);
    QVERIFY(pdfChunks.size() > 1);
    QCOMPARE(pdfChunks, markdownChunks);
    for (const QString &paragraph : document.acrossPages())
        QVERIFY2(std::any_of(pdfChunks.cbegin(), pdfChunks.cend(),
                             [&](const auto &chunk) { return chunk.second.contains(paragraph); }),
                 qPrintable(paragraph));
}

void KnowledgeImportTest::batchImportsWhatItCan()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    QSignalSpy vocabulary(STTVocabularyNotifications::instance(), &STTVocabularyNotifications::didChange);
    QSignalSpy sync(&store, &KnowledgeStore::cloudSyncRequested);
    QList<double> progress;
    connect(&store, &KnowledgeStore::importProgressChanged, this, [&] {
        if (store.importing()) progress << store.importProgress();
    });

    store.importURLs({fixture("guide.PDF"), fixture("letter.docx"), fixture("notes.MARKDOWN")},
                     KnowledgeCategory::notes);
    QVERIFY(store.importing()); // returns at once, reading in the background
    QTRY_VERIFY(!store.importing() && !store.isIndexing() && store.lastImportMessage().startsWith("Imported"));

    const int terms = STTVocabularyBuilder::uniqueTermCount(*DocumentTextExtractor::extractText(fixture("guide.PDF"))) +
                      STTVocabularyBuilder::uniqueTermCount(markdownGuide);
    QVERIFY(terms > 0);
    QCOMPARE(store.lastImportMessage(), QStringLiteral("Imported 2 file(s) — %1 chunks indexed · ~%2 terms added to "
                                                       "speech recognition.")
                                            .arg(store.chunkCount())
                                            .arg(terms));
    QVERIFY(!store.lastImportFailed());
    // Each file starts at its share of the batch and moves on while it is read.
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QCOMPARE(progress.constFirst(), 0.0);
    QVERIFY(progress.contains(1.0 / 3.0) && progress.contains(2.0 / 3.0));
    QVERIFY(progress.constLast() <= 1.0);
    QCOMPARE(vocabulary.count(), 1);
    QCOMPARE(sync.count(), 1);
    QCOMPARE(store.documents().size(), 2);
    QVERIFY(!store.needsIndexRepair());
    for (const KnowledgeDocument &document : store.documents()) {
        QVERIFY(document.filePath->startsWith(dir.filePath("Knowledge/files/")));
        QVERIFY(QFileInfo::exists(*document.filePath));
        QCOMPARE(document.category, KnowledgeCategory::notes);
    }
    QStringList names;
    for (const KnowledgeDocument &document : store.documents())
        names << document.name;
    QCOMPARE(names, QStringList({"guide", "notes"})); // equal import times keep their order

    // Kept on disk: a new store reads the same library.
    KnowledgeStore reopened(dir.filePath("Knowledge"), clock);
    QCOMPARE(reopened.allChunks(), store.allChunks());
}

void KnowledgeImportTest::batchFailures_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing picked") << QStringList{} << "Import failed.";
    QTest::newRow("first error line only")
        << QStringList{"letter.docx", "blank.txt"} << "letter.docx: Unsupported file type. Use PDF, TXT, or Markdown.";
    QTest::newRow("too short to chunk") << QStringList{"short.md"} << "short.md: No text found in this document.";
}

void KnowledgeImportTest::batchFailures()
{
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    QSignalSpy vocabulary(STTVocabularyNotifications::instance(), &STTVocabularyNotifications::didChange);
    QSignalSpy sync(&store, &KnowledgeStore::cloudSyncRequested);
    QStringList paths;
    for (const QString &file : files)
        paths << fixture(file);
    store.importURLs(paths, KnowledgeCategory::resume);
    QTRY_VERIFY(store.lastImportFailed());
    QCOMPARE(store.lastImportMessage(), message);
    QVERIFY(store.documents().isEmpty());
    QCOMPARE(vocabulary.count(), 0);
    QCOMPARE(sync.count(), 0);
    QVERIFY(QFileInfo::exists(dir.filePath("Knowledge/index.json"))); // saved all the same
    // Nothing of a file that was not imported stays in the library: no copy, no chunk file.
    QCOMPARE(QDir(dir.filePath("Knowledge/files")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void KnowledgeImportTest::cancelStopsTheFileBeingRead()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    // The first file is read while the cancel comes: its reading waits behind a held job of the one-thread
    // pool. Unheld, a loaded machine can finish every reading before the import's caller gets the cancel in.
    QThreadPool &pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore hold;
    pool.start([&hold] { hold.acquire(); });
    store.importURLs({fixture("notes.MARKDOWN"), fixture("guide.PDF"), fixture("plain.txt")}, KnowledgeCategory::notes);
    const bool readingWhenCancelled = store.importing();
    store.cancelImport();
    hold.release();
    pool.setMaxThreadCount(threads);
    QVERIFY(readingWhenCancelled);
    // The file being read stops at its next piece (a large one does not run on to its end); nothing of it
    // is kept, and no later file is read.
    QTRY_VERIFY(!store.importing() && !store.isIndexing() && !store.lastImportMessage().isEmpty());
    QCOMPARE(store.lastImportMessage(), QStringLiteral("Import cancelled."));
    QVERIFY(store.lastImportFailed());
    QVERIFY(store.documents().isEmpty());
    QVERIFY(QDir(dir.filePath("Knowledge/files")).isEmpty());
}

void KnowledgeImportTest::tooLargeFileIsRefusedBeforeReading_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("text") << "huge.txt";
    QTest::newRow("Markdown") << "huge.md";
    QTest::newRow("PDF") << "huge.pdf";
}

// A file past the limit is refused from its size alone: its 300 MB (of a sparse file, taking no disk) are
// never read, copied or cut, and the line names the file and the limit.
void KnowledgeImportTest::tooLargeFileIsRefusedBeforeReading()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(300) << 20));
    file.close();
    const QString refusal =
        QString::fromUtf8("The file “%1” is 300.0\u00A0MB, larger than the 256\u00A0MB Quillet can import.").arg(name);
    QCOMPARE(errorOf(path), refusal);

    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    QVERIFY(store.importText("Notes", markdownGuide, KnowledgeCategory::notes, QUuid::createUuid(), {}, {}));
    // Said at once: a library with documents in it is not embedded again first, as that takes a minute for a
    // large one.
    QSignalSpy indexing(&store, &KnowledgeStore::isIndexingChanged);
    store.importURLs({path}, KnowledgeCategory::notes);
    QTRY_VERIFY(!store.importing() && store.lastImportFailed());
    QCOMPARE(store.lastImportMessage(), name + QStringLiteral(": ") + refusal);
    QCOMPARE(indexing.count(), 0);
    QCOMPARE(store.documents().size(), 1);
    QVERIFY(QDir(dir.filePath("Knowledge/files")).isEmpty());
}

// A document of many megabytes is cut into the same chunks as ever, but they lie in a chunk file of their
// own: the library file stays small and the library's memory holds none of them. Every reader of the
// library still sees every chunk, in library order, with the embeddings a pass over all of them gives.
void KnowledgeImportTest::largeDocumentKeepsItsChunksOutOfTheLibraryFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("handbook.txt");
    writeFile(path, proseText(3 << 20));
    const auto text = DocumentTextExtractor::extractText(path);
    QVERIFY(text);
    const QList<KnowledgeChunk> expected =
        KnowledgeChunkBuilder::chunks(*text, QUuid::createUuid(), "handbook", KnowledgeCategory::notes);
    QVERIFY(expected.size() > 2000);

    VirtualClock clock;
    const QString library = dir.filePath("Knowledge");
    KnowledgeStore store(library, clock);
    QVERIFY(store.importText("Notes", markdownGuide, KnowledgeCategory::notes, QUuid::createUuid(), {}, {}));
    store.importURLs({path}, KnowledgeCategory::notes);
    QTRY_VERIFY_WITH_TIMEOUT(!store.importing() && !store.isIndexing() && !store.lastImportMessage().isEmpty(), 60000);
    QVERIFY2(!store.lastImportFailed(), qPrintable(store.lastImportMessage()));
    QCOMPARE(store.chunkCount(), 1 + expected.size());
    QVERIFY(store.lastImportMessage().startsWith(
        QStringLiteral("Imported 1 file(s) — %1 chunks indexed · ~").arg(store.chunkCount())));
    QVERIFY2(QFileInfo(library + "/index.json").size() < 16 * 1024,
             qPrintable(QString::number(QFileInfo(library + "/index.json").size())));
    const QStringList chunkFiles = QDir(library + "/files").entryList({"*.chunks.jsonl"});
    QCOMPARE(chunkFiles.size(), 1);

    // In library order, the small document's chunk first; their texts as the whole text gives them.
    const QList<KnowledgeChunk> all = store.allChunks();
    QCOMPARE(all.size(), 1 + expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(all[i + 1].text, expected[i].text);
        QCOMPARE(all[i + 1].title, expected[i].title);
    }
    QList<KnowledgeChunk> bare = all;
    for (KnowledgeChunk &chunk : bare)
        chunk.embedding.reset();
    QCOMPARE(all, EmbeddingService::embedChunksOffline(bare)); // as one pass over every chunk together
    QVERIFY(!store.needsIndexRepair());
    const auto vocabulary = store.vocabularyChunks();
    QCOMPARE(vocabulary.size(), 120);
    QCOMPARE(vocabulary.last().text, all[119].text);

    // Read back by a new store, embeddings and all, with nothing to repair.
    {
        KnowledgeStore reopened(library, clock);
        QVERIFY(!reopened.needsIndexRepair());
        QCOMPARE(reopened.allChunks(), all);
    }

    // Removing it takes its chunk file and embeddings with it.
    const auto large = std::find_if(store.documents().cbegin(), store.documents().cend(),
                                    [](const KnowledgeDocument &document) { return document.name == "handbook"; });
    QVERIFY(large != store.documents().cend());
    store.removeDocument(large->id);
    QCOMPARE(store.chunkCount(), 1);
    QVERIFY(QDir(library + "/files").entryList({"*.chunks.jsonl", "*.embeddings"}).isEmpty());
}

void KnowledgeImportTest::chunkFileThatCannotBeRead_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("olderEntry"); // the document's entry as a library written before it kept the size
    QTest::addColumn<QString>("why");     // what the page says of it; empty when it is read
    QTest::newRow("good") << "good" << false << QString();
    QTest::newRow("missing") << "missing" << false << "it is missing";
    QTest::newRow("named pipe") << "named pipe" << false << "it is a named pipe, not a file";
    QTest::newRow("damaged line") << "damaged line" << false << "line 2: unterminated object";
    QTest::newRow("cut at a line end") << "cut at a line end" << false << "size";
    QTest::newRow("cut mid-line") << "cut mid-line" << false << "size";
    QTest::newRow("extra lines") << "extra lines" << false << "size";
    QTest::newRow("older entry, good") << "good" << true << QString();
    QTest::newRow("older entry, cut at a line end") << "cut at a line end" << true << "count";
    QTest::newRow("older entry, cut mid-line") << "cut mid-line" << true << "it is cut short in the middle of a chunk";
    QTest::newRow("older entry, extra lines") << "extra lines" << true << "count";
}

// A large document whose chunk file is gone, was replaced by a named pipe, has a damaged line, or holds other
// chunks than its entry says (cut at a line end or in the middle of one, lines added) is named on the library's
// page with what to do; the rest of the library stays in use, the pipe is never opened, and removing the
// document clears the line. A file not of the size written is named at load; an older library's entry, which
// has no size, is checked by its number of chunks.
void KnowledgeImportTest::chunkFileThatCannotBeRead()
{
    QFETCH(QString, state);
    QFETCH(bool, olderEntry);
    QFETCH(QString, why);
    QTemporaryDir dir;
    VirtualClock clock;
    const QString library = dir.filePath("Knowledge");
    const QString path = dir.filePath("handbook.txt");
    writeFile(path, proseText(2 << 20));
    qint64 largeChunks = 0;
    {
        KnowledgeStore store(library, clock);
        QVERIFY(store.importText("Notes", markdownGuide, KnowledgeCategory::notes, QUuid::createUuid(), {}, {}));
        store.importURLs({path}, KnowledgeCategory::notes);
        QTRY_VERIFY_WITH_TIMEOUT(!store.importing() && !store.isIndexing() && !store.lastImportMessage().isEmpty(),
                                 60000);
        QVERIFY2(!store.lastImportFailed(), qPrintable(store.lastImportMessage()));
        largeChunks = store.chunkCount() - 1;
    }
    if (olderEntry) QVERIFY(writeAsOlderLibrary(library + "/index.json"));
    const QStringList names = QDir(library + "/files").entryList({"*.chunks.jsonl"});
    QCOMPARE(names.size(), 1);
    const QString chunks = library + "/files/" + names.constFirst();
    const qint64 written = QFileInfo(chunks).size();
    std::optional<NotAFile::PipeWatch> watch;
    QList<QByteArray> lines = readFile(chunks).split('\n');
    lines.removeLast(); // after the last line's end
    QCOMPARE(lines.size(), largeChunks);
    if (state == "missing") {
        QVERIFY(QFile::remove(chunks));
    } else if (state == "named pipe") {
        QVERIFY(QFile::remove(chunks));
        const auto made = NotAFile::make(state, chunks);
        QVERIFY(made);
        watch.emplace(made->pipe);
    } else if (state == "damaged line") {
        // Of the same size: only reading it shows the fault.
        lines[1] = QByteArray("{\"text\":").leftJustified(lines[1].size(), ' ');
        writeFile(chunks, lines.join('\n') + '\n');
    } else if (state == "cut at a line end") {
        writeFile(chunks, lines.mid(0, lines.size() / 2).join('\n') + '\n');
    } else if (state == "cut mid-line") {
        writeFile(chunks, lines.mid(0, lines.size() / 2).join('\n') + '\n' + lines[lines.size() / 2].left(40));
    } else if (state == "extra lines") {
        writeFile(chunks, (lines + lines.mid(0, 3)).join('\n') + '\n');
    }
    const qint64 size = QFileInfo(chunks).size();
    if (why == "size") why = KnowledgeChunkFile::sizeProblem(size, written);
    const qint64 held = state == "extra lines" ? largeChunks + 3 : largeChunks / 2;
    if (why == "count") why = KnowledgeChunkFile::countProblem(held, largeChunks);

    KnowledgeStore store(library, clock);
    // A damaged line shows once the file is read, as a pass over the library reads it.
    store.reindexEmbeddings();
    QTRY_VERIFY_WITH_TIMEOUT(!store.isIndexing(), 60000);
    QCOMPARE(store.documents().size(), 2);
    QTRY_COMPARE(store.loadError(),
                 why.isEmpty() ? QString()
                               : QString::fromUtf8("“handbook” cannot be used: its chunks could not be read from "
                                                   "%1 (%2). Delete it and import it again.")
                                     .arg(QDir::toNativeSeparators(chunks), why));
    // Left out of every count, pass and upload: the library holds the other document's chunk alone.
    QCOMPARE(store.chunkCount(), 1 + (why.isEmpty() ? largeChunks : 0));
    QCOMPARE(store.usableDocuments().size(), why.isEmpty() ? 2 : 1);
    QCOMPARE(store.chunkSources().size(), why.isEmpty() ? 2 : 1);
    QVERIFY(!store.needsIndexRepair());
    const QList<KnowledgeChunk> own = store.chunkSources().constFirst().chunks;
    QCOMPARE(own.size(), 1);
    QCOMPARE(own.constFirst().documentName, "Notes");
    QVERIFY(own.constFirst().embedding);
    if (watch) QVERIFY(!watch->opened());

    const auto large = std::find_if(store.documents().cbegin(), store.documents().cend(),
                                    [](const KnowledgeDocument &document) { return document.name == "handbook"; });
    QVERIFY(large != store.documents().cend());
    store.removeDocument(large->id);
    QCOMPARE(store.loadError(), QString());
    QCOMPARE(store.documents().size(), 1);
    QCOMPARE(store.chunkCount(), 1);
    // What stood in the chunk file's place is not the library's to delete.
    QCOMPARE(NotAFile::typeAt(chunks), mode_t(state == "named pipe" ? S_IFIFO : 0));
}

void KnowledgeImportTest::webImport()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    m_cloud.clearRequests();
    m_cloud.script(
        {.method = "GET", .path = "/guides/system-design.md", .status = 200, .body = markdownGuide.toUtf8()});
    QSignalSpy vocabulary(STTVocabularyNotifications::instance(), &STTVocabularyNotifications::didChange);
    const QString address = m_cloud.baseUrl() + "/guides/system-design.md";
    store.importFromWebURL("  " + address + "\n", KnowledgeCategory::interviewQA);
    QVERIFY(store.isIndexing());
    QCOMPARE(store.lastImportMessage(), QString::fromUtf8("Downloading…"));
    QTRY_VERIFY(!store.isIndexing());
    QCOMPARE(store.lastImportMessage(),
             QStringLiteral("Imported from web — %1 chunks indexed · ~%2 terms added to speech recognition.")
                 .arg(store.chunkCount())
                 .arg(STTVocabularyBuilder::uniqueTermCount(markdownGuide)));
    QVERIFY(!store.lastImportFailed());
    QCOMPARE(vocabulary.count(), 1);
    const KnowledgeDocument document = store.documents().constFirst();
    QCOMPARE(document.name, "system-design");
    QCOMPARE(document.filePath, address);
    QCOMPARE(document.category, KnowledgeCategory::interviewQA);
    const auto requests = m_cloud.requests("GET", "/guides/system-design.md");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.constFirst().header("user-agent"), "Quillet/1.8.2");
}

void KnowledgeImportTest::webImportFailures_data()
{
    QTest::addColumn<QString>("address"); // "/path" is served by the stand-in
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString general = QString::fromUtf8("Couldn’t import from that web page. Check the URL and try again.");
    const QString invalid = QStringLiteral("Enter a valid http(s) URL.");
    QTest::newRow("404") << "/missing.md" << 404 << QByteArray("gone") << general;
    QTest::newRow("not UTF-8") << "/latin1.txt" << 200 << QByteArray("Caf\xE9 cr\xE8me na\xEFve r\xE9sum\xE9 text here")
                               << general;
    QTest::newRow("blank body") << "/blank.txt" << 200 << QByteArray(" \n\t ") << general;
    QTest::newRow("too short for a chunk") << "/short.txt" << 200 << QByteArray("tiny") << general;
    QTest::newRow("larger than the cap") << "/huge.txt" << 200
                                         << QByteArray(RemoteDocumentImporter::maxBodyBytes + 1, 'a') << general;
    QTest::newRow("unknown http-like scheme") << "httpx://127.0.0.1:9/a.md" << 0 << QByteArray() << general;
    QTest::newRow("ftp") << "ftp://example.com/a.md" << 0 << QByteArray() << invalid;
    QTest::newRow("no scheme") << "example.com/a.md" << 0 << QByteArray() << invalid;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com/a.md" << 0 << QByteArray() << invalid;
    QTest::newRow("file") << "file:///etc/passwd" << 0 << QByteArray() << invalid;
    QTest::newRow("words") << "not an address" << 0 << QByteArray() << invalid;
}

void KnowledgeImportTest::webImportFailures()
{
    QFETCH(QString, address);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    if (address.startsWith('/')) {
        m_cloud.script({.method = "GET", .path = address, .status = status, .body = body});
        address = m_cloud.baseUrl() + address;
    }
    store.importFromWebURL(address, KnowledgeCategory::notes);
    QTRY_VERIFY(store.lastImportFailed() && !store.isIndexing());
    QCOMPARE(store.lastImportMessage(), message);
    QVERIFY(store.documents().isEmpty());
}

void KnowledgeImportTest::normalizedAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("url"); // empty: refused
    QTest::newRow("GitHub file page") << " https://github.com/acme/guides/blob/main/docs/react.md "
                                      << "https://raw.githubusercontent.com/acme/guides/main/docs/react.md";
    QTest::newRow("GitHub over http goes secure") << "http://github.com/acme/guides/blob/main/a.md"
                                                  << "https://raw.githubusercontent.com/acme/guides/main/a.md";
    QTest::newRow("plain http stays") << "http://127.0.0.1:8080/a.md"
                                      << "http://127.0.0.1:8080/a.md";
    QTest::newRow("any scheme beginning with http") << "httpx://example.com/a"
                                                    << "httpx://example.com/a";
    QTest::newRow("no scheme") << "example.com/notes.md"
                               << "";
    QTest::newRow("upper-case scheme") << "HTTPS://example.com/a"
                                       << "";
    QTest::newRow("capital first letter") << "Http://example.com/a"
                                          << "";
    QTest::newRow("ftp") << "ftp://example.com/a"
                         << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("empty") << "  "
                           << "";
}

void KnowledgeImportTest::normalizedAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, url);
    const auto normalized = RemoteDocumentImporter::normalizeURLString(typed);
    QCOMPARE(normalized ? normalized->toString() : QString(), url);
}

void KnowledgeImportTest::chunksFeedTheRecognitionVocabulary()
{
    QTemporaryDir dir;
    VirtualClock clock;
    KnowledgeStore store(dir.filePath("Knowledge"), clock);
    QVERIFY(store.importText("Stack", "We run Kubernetes clusters with a PostgreSQL primary and `pgbouncer` pools.",
                             KnowledgeCategory::notes, QUuid::createUuid(), {}, QString("catalog:stack")));
    STTVocabularySources sources;
    sources.knowledgeChunks = store.vocabularyChunks();
    const QStringList terms = STTVocabularyBuilder::build(sources).contextualStrings;
    QVERIFY2(terms.contains("pgbouncer"), qPrintable(terms.join(", ")));
    QVERIFY(terms.contains("Kubernetes", Qt::CaseInsensitive));
    sources.useKnowledgeBase = false;
    QVERIFY(!STTVocabularyBuilder::build(sources).contextualStrings.contains("pgbouncer"));
}

QTEST_MAIN(KnowledgeImportTest)
#include "tst_knowledge_import.moc"
