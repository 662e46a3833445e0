#pragma once

#include "rendering/BoundedCache.h"
#include "rendering/ProseLine.h"

#include <optional>

// Rendered prose lines by prose text, at most 256, first in first out. While an answer streams, every
// partial text of its last prose segment becomes an entry; the bound keeps that in check. Main thread only.
class ProseLineCache {
public:
    static constexpr qsizetype capacity = 256;

    static ProseLineCache &shared();

    void put(const ProseLines &lines, const QString &text) { m_cache.insertIfAbsent(text, lines); }
    std::optional<ProseLines> get(const QString &text) const;
    const QList<QString> &keys() const { return m_cache.keys(); }

private:
    BoundedCache<ProseLines> m_cache{capacity};
};
