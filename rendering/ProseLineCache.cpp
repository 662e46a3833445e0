/*
 * Hands out copies of cached prose lines; a miss is nullopt, distinct from an empty list.
 */
#include "rendering/ProseLineCache.h"

ProseLineCache &ProseLineCache::shared()
{
    static ProseLineCache cache;
    return cache;
}

std::optional<ProseLines> ProseLineCache::get(const QString &text) const
{
    const ProseLines *found = m_cache.find(text);
    if (!found) return std::nullopt;
    return *found;
}
