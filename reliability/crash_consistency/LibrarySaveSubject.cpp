/*
 * Adds one saved answer per version and takes the number of answers as the version. Question and
 * answer both follow from that number, so versionOf can rebuild each entry and compare it in full.
 * The child saves through the store that open created; the parent checks a new one.
 */
#include "LibrarySaveSubject.h"

namespace {

QString question(qint64 n)
{
    return QStringLiteral("Question %1").arg(n);
}

// A long answer, so a save takes long enough to be cut in the middle.
QString answer(qint64 n)
{
    // The filler letter changes with each version, 1 giving b and 26 giving a, so neighbouring
    // answers differ along their whole length.
    return QStringLiteral("Answer %1 ").arg(n) + QString(2000, QChar(u'a' + int(n % 26)));
}

CrashSubject::Reading versionOf(const KnowledgeStore &store)
{
    if (!store.loadError().isEmpty()) return {0, store.loadError()};
    const QList<SavedAnswerOverride> overrides = store.overrides();
    const qint64 n = overrides.size();
    for (qint64 i = 0; i < n; ++i) {
        const SavedAnswerOverride &entry = overrides.at(i);
        // The newest comes first: of 3 answers, index 0 must hold question 3 and index 2 question
        // 1.
        if (entry.triggerQuestion != question(n - i) || entry.customAnswer != answer(n - i))
            return {
                n,
                QStringLiteral("%1 saved answers, the %2th reads \"%3\"").arg(n).arg(i + 1).arg(entry.triggerQuestion)};
    }
    return {n, {}};
}

} // namespace

CrashSubject::Reading LibrarySaveSubject::open(const QString &folder)
{
    m_store = std::make_unique<KnowledgeStore>(folder);
    return versionOf(*m_store);
}

bool LibrarySaveSubject::save(qint64 sequence)
{
    m_store->addOverride(question(sequence), answer(sequence));
    return !m_store->lastImportFailed();
}

CrashSubject::Reading LibrarySaveSubject::read(const QString &folder)
{
    const KnowledgeStore store(folder);
    return versionOf(store);
}
