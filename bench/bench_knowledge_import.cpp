// The knowledge library's cost for a large import.
// Many PDFs (default): 100 PDF documents of 20 pages each, picked at once.
//   import      reading, chunking and copying every file, then one re-embedding of the whole library and the save
//   embedding   one embedding pass over the resulting chunks on its own
//   file        the size of the library file afterwards
// One big text (`text [MB ...]`, default 10 50 200 2048): one plain-text file of that many MB (2^20 bytes) of
// prose imported into an empty library, each size in a process of its own. Resident memory above the
// reading just before the import, at its peak (VmHWM, reset before) and 5 s after the import ended; the
// longest the main thread was held from the import's start to then (a 2 ms timer); the import's wall time.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_knowledge_import [documents] [pages]
//      QT_QPA_PLATFORM=offscreen build/bench/bench_knowledge_import text [MB ...]
#include "BenchSupport.h"
#include "StallWatch.h"
#include "knowledge/EmbeddingService.h"
#include "knowledge/KnowledgeStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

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

// Prose of `megabytes` MB in paragraphs of a few sentences, words drawn from a vocabulary of 20,000 made-up
// words (one in ten with an accented letter, some sentences with a dash), written in pieces of 1 MB.
void writeProse(const QString &path, qint64 megabytes)
{
    QRandomGenerator random(70);
    static const char *const syllables[] = {"ka", "lo", "mi",  "ren", "sto", "va",  "qui", "der", "an",  "tel",
                                            "po", "ri", "sen", "ul",  "ba",  "cor", "ne",  "fi",  "gra", "zu"};
    QList<QByteArray> words;
    for (int i = 0; i < 20000; ++i) {
        QByteArray word;
        for (int n = 2 + int(random.bounded(3)); n > 0; --n)
            word += syllables[random.bounded(20)];
        if (i % 10 == 0) word += "\xC3\xA9"; // é
        words.append(word);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    const qint64 total = megabytes << 20;
    QByteArray block;
    qint64 written = 0;
    while (written < total) {
        for (int sentences = 3 + int(random.bounded(6)); sentences > 0; --sentences) {
            for (int n = 8 + int(random.bounded(13)); n > 0; --n) {
                block += words.at(random.bounded(qsizetype(words.size())));
                block += n == 1 ? ". " : (n % 7 == 0 ? " \xE2\x80\x94 " : " ");
            }
        }
        block += "\n\n";
        if (block.size() >= (1 << 20) || written + block.size() >= total) {
            qint64 take = std::min<qint64>(block.size(), total - written);
            // The file ends on a whole character, padded with line feeds to its size.
            if (take < block.size()) {
                while (take > 0 && (static_cast<unsigned char>(block.at(take)) & 0xC0) == 0x80)
                    --take;
                block.truncate(take);
                block.append(QByteArray(total - written - take, '\n'));
                take = block.size();
            }
            file.write(block.constData(), take);
            written += take;
            block.clear();
        }
    }
    // On the disk before the import starts: the import's own saves do not wait behind this writeback.
    file.flush();
    ::fsync(file.handle());
}

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The peak from here on: the kernel's high-water mark starts again at the present resident size.
void resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

QString megabytesText(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

// One size, in this process: imports `path` into an empty library and prints its row.
int importOneText(const QString &path, qint64 megabytes)
{
    QTemporaryDir dir;
    KnowledgeStore store(dir.filePath(QStringLiteral("Knowledge")));
    StallWatch stalls;
    malloc_trim(0);
    const qint64 baseKiB = bench::residentKiB();
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    stalls.start();
    store.importURLs({path}, KnowledgeCategory::notes);
    double readMs = 0; // until the file was read and cut; the embedding pass and the save follow
    while (!store.lastImportMessage().startsWith(QStringLiteral("Imported")) && !store.lastImportFailed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (readMs == 0 && !store.importing()) readMs = double(timer.elapsed());
    }
    const double importMs = double(timer.elapsed());
    const qint64 peakKiB = peakResidentKiB();
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double heldMs = stalls.stop();
    const qint64 afterKiB = bench::residentKiB();
    qint64 onDisk = QFileInfo(dir.filePath(QStringLiteral("Knowledge/index.json"))).size();
    qint64 copies = 0;
    for (const QFileInfo &file : QDir(dir.filePath(QStringLiteral("Knowledge/files"))).entryInfoList(QDir::Files))
        (file.fileName().endsWith(QLatin1String(".txt")) ? copies : onDisk) += file.size();
    std::printf("%s\n", qPrintable(store.lastImportMessage()));
    std::printf("   base %s, peak %s, 5 s after %s, %d chunks, %.1f s (read and cut in %.1f s); library on disk %s "
                "besides the file's copy (%s)\n",
                qPrintable(megabytesText(baseKiB)), qPrintable(megabytesText(peakKiB)),
                qPrintable(megabytesText(afterKiB)), store.chunkCount(), importMs / 1000.0, readMs / 1000.0,
                qPrintable(megabytesText(onDisk / 1024)), qPrintable(megabytesText(copies / 1024)));
    const double textKiB = double(megabytes) * 1024.0;
    const QString measured = QStringLiteral("peak +%1 (x%2 the text), 5 s after +%3, main thread held %4 ms, %5 s")
                                 .arg(megabytesText(peakKiB - baseKiB))
                                 .arg(double(peakKiB - baseKiB) / textKiB, 0, 'f', 2)
                                 .arg(megabytesText(afterKiB - baseKiB))
                                 .arg(heldMs, 0, 'f', 1)
                                 .arg(importMs / 1000.0, 0, 'f', 1);
    bench::tableRow(QStringLiteral("knowledge import, %1 MB of text").arg(megabytes), measured,
                    QStringLiteral("peak <= 2x the text, after <= +50 MB, held <= 50 ms"),
                    store.lastImportFailed() ? QStringLiteral("refused: ") + store.lastImportMessage()
                                             : QStringLiteral("%1 chunks").arg(store.chunkCount()));
    return 0;
}

// Every size in a process of its own, so that each starts from a fresh heap.
int importTexts(const QStringList &sizes)
{
    QTemporaryDir dir;
    int status = 0;
    for (const QString &size : sizes) {
        const QString path = dir.filePath(QStringLiteral("prose-%1MB.txt").arg(size));
        writeProse(path, size.toLongLong());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("text-one"), path, size});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            bench::tableRow(QStringLiteral("knowledge import, %1 MB of text").arg(size),
                            QStringLiteral("failed (%1)")
                                .arg(child.exitStatus() == QProcess::NormalExit
                                         ? QStringLiteral("exit %1").arg(child.exitCode())
                                         : QStringLiteral("crashed")),
                            QString(), QString());
            status = 1;
        }
        QFile::remove(path);
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("text-one"))
        return importOneText(arguments.value(1), arguments.value(2).toLongLong());
    if (arguments.value(0) == QLatin1String("text"))
        return importTexts(arguments.size() > 1 ? arguments.mid(1)
                                                : QStringList{QStringLiteral("10"), QStringLiteral("50"),
                                                              QStringLiteral("200"), QStringLiteral("2048")});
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
