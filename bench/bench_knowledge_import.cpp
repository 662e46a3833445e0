// The knowledge library's cost for a large import: 100 PDF documents of 20 pages each, picked at once.
//   import      reading, chunking and copying every file, then one re-embedding of the whole library and the save
//   embedding   one embedding pass over the resulting chunks on its own
//   file        the size of the library file afterwards
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_knowledge_import [documents] [pages]
#include "BenchSupport.h"
#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeStore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A page of prose with enough distinct words that the statistics have something to weigh.
QString pageText(int document, int page)
{
    QString text;
    for (int line = 0; line < 40; ++line)
        text += QStringLiteral("Document %1 page %2 line %3 covers caching, queues, indexes term%4 and topic%5.\n")
                    .arg(document)
                    .arg(page)
                    .arg(line)
                    .arg((document * 31 + page * 7 + line) % 997)
                    .arg((page + line) % 50);
    return text;
}

void writePdf(const QString &path, int document, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        painter.drawText(QRect(0, 0, 9000, 13000), Qt::TextWordWrap, pageText(document, page));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int documents = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;
    const int pages = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < documents; ++i) {
        paths << dir.filePath(QStringLiteral("doc-%1.pdf").arg(i));
        writePdf(paths.last(), i, pages);
    }

    KnowledgeStore store(dir.filePath(QStringLiteral("Knowledge")));
    QElapsedTimer timer;
    timer.start();
    store.importURLs(paths, KnowledgeCategory::notes);
    while (!store.lastImportMessage().startsWith(QStringLiteral("Imported")) && !store.lastImportFailed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double importMs = double(timer.elapsed());
    std::printf("%s\n", qPrintable(store.lastImportMessage()));

    timer.restart();
    const QList<KnowledgeChunk> embedded = EmbeddingService::embedChunksOffline(store.allChunks());
    const double embedMs = double(timer.elapsed());
    const qint64 fileBytes = QFileInfo(dir.filePath(QStringLiteral("Knowledge/index.json"))).size();

    const QString shape =
        QStringLiteral("%1 documents x %2 pages, %3 chunks").arg(documents).arg(pages).arg(embedded.size());
    bench::tableRow(QStringLiteral("knowledge import"), QStringLiteral("%1 s").arg(importMs / 1000.0, 0, 'f', 1),
                    QStringLiteral("window stays responsive"), shape);
    bench::tableRow(QStringLiteral("knowledge embedding pass"), QStringLiteral("%1 ms").arg(embedMs, 0, 'f', 0),
                    QStringLiteral("off the main thread"), shape);
    bench::tableRow(QStringLiteral("knowledge library file"),
                    QStringLiteral("%1 MB").arg(double(fileBytes) / 1048576.0, 0, 'f', 1), QString(), shape);
    return store.lastImportFailed() ? 1 : 0;
}
