#pragma once

#include "TestEnvironment.h"

#include <QByteArray>
#include <QString>

// Rewrites the library file at `indexPath` as a version that kept no chunk file sizes wrote it: every
// "chunksBytes" member is taken out of the documents. False when there was none to take out.
inline bool writeAsOlderLibrary(const QString &indexPath)
{
    QByteArray index = readFile(indexPath);
    bool found = false;
    for (qsizetype at = index.indexOf("\"chunksBytes\":"); at >= 0; at = index.indexOf("\"chunksBytes\":", at)) {
        index.remove(at, index.indexOf(',', at) + 1 - at);
        found = true;
    }
    writeFile(indexPath, index);
    return found;
}
