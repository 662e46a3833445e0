// The interview store's costs for a long meeting and a long history:
//   checkpoint  one save of a 2-hour meeting during the meeting (a new line, the last answer rewritten)
//   history     listing 500 saved meetings, with the history index and by scanning every record
// Run: build/bench/bench_interview_store [folder]; the folder defaults to a temporary one.
#include "BenchSupport.h"
#include "records/InterviewFileStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>

namespace {

// Every store in this benchmark is opened with this one key and owner, so a store created later on
// the same folder asks for the records an earlier one saved.
const QByteArray key(32, '\x33');
const QString owner = QStringLiteral("bench-owner");

// Times count from a fixed UTC instant, so each run builds the same timestamps: at(7200) is 11:00
// on that day.
QDateTime at(qint64 seconds)
{
    return QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC).addSecs(seconds);
}

// A meeting of `minutes` listened minutes: a committed line every 5 seconds, a question and a long answer
// every 2 minutes.
InterviewRecord meeting(int minutes, qint64 start)
{
    // The record is filled directly, with no audio or model involved. 120 minutes give 1,440 lines
    // (seconds 0 to 7195) and 60 question and answer pairs; 30 minutes give 360 lines and 15
    // pairs.
    InterviewSetup setup;
    setup.company = QStringLiteral("Acme");
    setup.role = QStringLiteral("Staff engineer");
    setup.resume = QString(6000, u'r');
    setup.jobDescription = QString(4000, u'j');
    InterviewRecord record(owner, setup, at(start));
    record.beginSegment(at(start));
    for (int second = 0; second < minutes * 60; second += 5)
        record.transcript.append({QStringLiteral("Remote: a sentence of the meeting, about as long as people speak "
                                                 "in one breath, at second %1.")
                                      .arg(second),
                                  at(start + second), 0});
    for (int minute = 0; minute < minutes; minute += 2) {
        record.messages.append({QUuid::createUuid(), InterviewRecord::Message::userRole,
                                QStringLiteral("How would you design question %1?").arg(minute), std::nullopt,
                                std::nullopt});
        record.messages.append({QUuid::createUuid(), InterviewRecord::Message::assistantRole, QString(1500, u'a'),
                                std::nullopt, std::nullopt});
    }
    // The segment is still open here, as in a running meeting; history() closes it itself. For a
    // positive length the last message is an answer, which checkpoint() relies on when it extends
    // messages.last().
    return record;
}

double ms(const QElapsedTimer &timer)
{
    // Dividing nanoseconds as a double keeps the fraction: 1,500,000 ns becomes 1.5 ms.
    return double(timer.nsecsElapsed()) / 1e6;
}

void checkpoint(const QString &folder)
{
    InterviewFileStore store(folder, key);
    InterviewRecord record = meeting(120, 0);
    QElapsedTimer timer;
    timer.start();
    if (!store.save(record)) std::printf("first save failed\n");
    const double first = ms(timer);
    QList<double> saves;
    QList<double> folds;
    for (int i = 0; i < 200; ++i) {
        // The new lines carry on from second 7200, after the meeting's last line at 7195.
        record.transcript.append({QStringLiteral("Remote: one more line %1").arg(i), at(7200 + i), 0});
        // Each round both adds a line and changes an existing message, so a save has to cover an
        // append and a rewrite.
        record.messages.last().text += QStringLiteral(" and a streamed delta %1").arg(i);
        // The size is read before the save because it decides which list the time goes to, and
        // before the restart so that the lookup is not timed. A journal that does not exist yet
        // has size 0 and counts as an ordinary save.
        const bool folding = QFileInfo(store.journalPath(record.id)).size() >= InterviewFileStore::foldJournalBytes;
        timer.restart();
        if (!store.save(record)) std::printf("save failed\n");
        (folding ? folds : saves).append(ms(timer));
    }
    timer.restart();
    // A new store object makes the load start from the files, not from anything `store` may hold
    // in memory.
    const auto loaded = InterviewFileStore(folder, key).load(record.id, owner);
    const double load = ms(timer);
    const bench::Spread spread = bench::spreadOf(saves);
    std::printf("2-hour meeting: %lld lines, %lld messages, snapshot %lld bytes\n",
                static_cast<long long>(record.transcript.size()), static_cast<long long>(record.messages.size()),
                static_cast<long long>(QFileInfo(store.snapshotPath(record.id)).size()));
    std::printf("  first save (snapshot)         %8.2f ms\n", first);
    std::printf("  checkpoint (journal frame)    %8.2f ms median, %.2f ms p90, %.2f ms max over %lld\n", spread.median,
                spread.p90, spread.max, static_cast<long long>(spread.count));
    if (!folds.isEmpty())
        std::printf("  checkpoint that folds         %8.2f ms median over %lld\n", bench::spreadOf(folds).median,
                    static_cast<long long>(folds.size()));
    std::printf("  open it (snapshot + journal)  %8.2f ms%s\n", load, loaded ? "" : " (failed)");
}

void history(const QString &folder)
{
    {
        // This store lives only inside the block, so it is destroyed before the index is removed
        // and the listings are timed.
        InterviewFileStore store(folder, key);
        for (int i = 0; i < 500; ++i) {
            // Meetings start an hour apart and last 30 minutes, so they never overlap: number 2
            // runs from second 7200 to 9000.
            InterviewRecord record = meeting(30, i * 3600);
            record.closeSegment(at(i * 3600 + 1800));
            record.endedAt = at(i * 3600 + 1800);
            if (!store.save(record)) std::printf("save %d failed\n", i);
        }
    }
    // Removed after the last save, so that the next listing finds no index and its time can stand
    // for the full scan. Moving this line below that listing would spoil the comparison.
    QFile::remove(InterviewFileStore(folder, key).indexPath(owner));
    QElapsedTimer timer;
    timer.start();
    const auto scanned = InterviewFileStore(folder, key).loadAll(owner, false);
    const double scan = ms(timer);
    QList<double> indexed;
    for (int i = 0; i < 10; ++i) {
        // Each round includes opening a new store, as the scan's time does, so the two figures
        // compare like with like.
        timer.restart();
        const auto listing = InterviewFileStore(folder, key).loadAll(owner, false);
        indexed.append(ms(timer));
        // Checked after the time is taken; an incomplete listing is reported, but its time still
        // counts in the median.
        if (!listing || listing->records.size() != 500) std::printf("index listing incomplete\n");
    }
    std::printf("History of 500 meetings (30 minutes each), index %lld bytes\n",
                static_cast<long long>(QFileInfo(InterviewFileStore(folder, key).indexPath(owner)).size()));
    std::printf("  open History with the index   %8.2f ms median over %lld\n", bench::spreadOf(indexed).median,
                static_cast<long long>(indexed.size()));
    std::printf("  open History by full scan     %8.2f ms (%lld listed)\n", scan,
                static_cast<long long>(scanned ? scanned->records.size() : 0));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // The temporary folder is deleted when main returns, while a folder given as an argument keeps
    // its files. The two parts use separate subfolders, so the long meeting is not among the 500
    // listed.
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    checkpoint(base + QStringLiteral("/meeting"));
    history(base + QStringLiteral("/history"));
    // Failed saves and loads are only printed; the exit status is 0 either way.
    return 0;
}
