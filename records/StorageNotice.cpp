#include "records/StorageNotice.h"

#include <QStringList>

StorageNotice StorageNotice::joined(const QList<StorageNotice> &notices)
{
    QStringList with;
    QStringList without;
    QString file;
    for (const StorageNotice &notice : notices) {
        if (notice.isEmpty()) continue;
        with.append(notice.withRecovery);
        without.append(notice.withoutRecovery);
        // A file inside the folder named before it says more: it takes the folder's place.
        if (file.isEmpty() || notice.file.startsWith(file + u'/')) file = notice.file;
    }
    return {with.join(u' '), without.join(u' '), file};
}

StorageNotice operator+(const QString &prefix, const StorageNotice &notice)
{
    return {prefix + notice.withRecovery, prefix + notice.withoutRecovery, notice.file};
}
