#pragma once

#include "TestEnvironment.h"

#include "platform/UserDefaults.h"

// A settings file cut off halfway, as an interrupted write leaves it: `count` settings named `prefix` and a
// two-digit number were written, and the second half of the file is gone.
inline void writeCutShortDefaults(const QString &path, const QString &prefix, int count)
{
    {
        UserDefaults written(path);
        for (int n = 0; n < count; ++n)
            written.setValue(prefix + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), n);
    }
    const QByteArray whole = readFile(path);
    writeFile(path, whole.left(whole.size() / 2));
}
