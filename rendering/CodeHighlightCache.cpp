#include "rendering/CodeHighlightCache.h"

#include <QHash>

namespace {

bool holds(const MessageRenderModel::CodeBlock &block, const QString &language, const QString &code)
{
    return block.language == language && block.fullCode == code;
}

} // namespace

CodeHighlightCache &CodeHighlightCache::shared()
{
    static CodeHighlightCache cache;
    return cache;
}

QString CodeHighlightCache::key(const QString &language, const QString &code)
{
    // A fixed seed keeps the key stable for the whole run.
    return language + u':' + QString::number(qint64(qHash(code, 0)));
}

void CodeHighlightCache::put(const MessageRenderModel::CodeBlock &block, const QString &language, const QString &code)
{
    const QString cacheKey = key(language, code);
    const MessageRenderModel::CodeBlock *present = m_cache.find(cacheKey);
    if (!present) {
        m_cache.insertIfAbsent(cacheKey, block);
    } else if (!holds(*present, language, code)) {
        // Another code with the same hash: the newer one takes the entry, keeping its place.
        m_cache.replace(cacheKey, block);
    }
}

std::optional<MessageRenderModel::CodeBlock> CodeHighlightCache::get(const QString &language, const QString &code) const
{
    const MessageRenderModel::CodeBlock *found = m_cache.find(key(language, code));
    if (!found || !holds(*found, language, code)) return std::nullopt;
    return *found;
}
