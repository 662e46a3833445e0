// Imports one file into a library folder through the store, printing each step of the import as it begins
// ("reading", "cutting", "indexing") and then "done" with the status line, until it ends or is killed. Started by
// the kill-during-import test.
#include "knowledge/KnowledgeStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<> import(KnowledgeStore &store, QString path)
{
    QCoro::Task<> importing = store.importURLsAsync(QStringList{path}, KnowledgeCategory::notes);
    co_await importing;
    std::printf("done %s\n", qPrintable(store.lastImportMessage()));
    std::fflush(stdout);
    QCoreApplication::exit(store.lastImportFailed() ? 1 : 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) return 2;
    KnowledgeStore store(QString::fromLocal8Bit(argv[1]));
    QString step;
    const auto say = [&step](const QString &next) {
        if (step == next) return;
        step = next;
        std::printf("%s\n", qPrintable(next));
        std::fflush(stdout);
    };
    // The first half of a file's progress is the pass that sees how to cut it, the second the cutting.
    QObject::connect(&store, &KnowledgeStore::importProgressChanged, [&] {
        if (!store.importing()) return;
        if (store.importProgress() > 0.0 && step.isEmpty()) say(QStringLiteral("reading"));
        if (store.importProgress() > 0.55 && step == QLatin1String("reading")) say(QStringLiteral("cutting"));
    });
    QObject::connect(&store, &KnowledgeStore::isIndexingChanged, [&] {
        if (store.isIndexing()) say(QStringLiteral("indexing"));
    });
    const QString path = QString::fromLocal8Bit(argv[2]);
    QTimer::singleShot(0, [&store, path] { import(store, path); });
    return application.exec();
}
