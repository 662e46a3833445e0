#pragma once

#include "rendering/BoundedCache.h"
#include "rendering/MessageRenderModel.h"
#include "rendering/ProseLine.h"

#include <optional>

// Rendered prose lines by prose text, at most 256 and 1 MB of them, first in first out. While an answer
// streams, every partial text of its last prose segment becomes an entry; the bounds keep that in check.
// Main thread only.
class ProseLineCache {
public:
    static constexpr qsizetype capacity = 256;
    static constexpr qsizetype maxBytes = 1024 * 1024;

    static ProseLineCache &shared();

    void put(const ProseLines &lines, const QString &text) { m_cache.insertIfAbsent(text, lines); }
    std::optional<ProseLines> get(const QString &text) const;
    void clear() { m_cache.clear(); }
    const QList<QString> &keys() const { return m_cache.keys(); }
    qsizetype bytes() const { return m_cache.bytes(); }

private:
    BoundedCache<ProseLines> m_cache{capacity, maxBytes, &MessageRenderModel::proseBytes};
};
