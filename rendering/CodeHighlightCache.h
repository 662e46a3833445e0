#pragma once

#include "rendering/BoundedCache.h"
#include "rendering/MessageRenderModel.h"

#include <optional>

// Highlighted code blocks by language and code, at most 64 and 2 MB of them, first in first out: a block
// too long for that is highlighted again when it is shown again. Main thread only.
class CodeHighlightCache {
public:
    static constexpr qsizetype capacity = 64;
    static constexpr qsizetype maxBytes = 2 * 1024 * 1024;

    static CodeHighlightCache &shared();

    // The key is the language, ":" and the code's hash; a hit must also hold exactly this code, so two
    // codes that share a hash never show each other's lines.
    static QString key(const QString &language, const QString &code);

    // Stores the block unless this language and code are cached already.
    void put(const MessageRenderModel::CodeBlock &block, const QString &language, const QString &code);
    std::optional<MessageRenderModel::CodeBlock> get(const QString &language, const QString &code) const;
    void clear() { m_cache.clear(); }
    const QList<QString> &keys() const { return m_cache.keys(); }
    qsizetype bytes() const { return m_cache.bytes(); }

private:
    BoundedCache<MessageRenderModel::CodeBlock> m_cache{
        capacity, maxBytes, [](const MessageRenderModel::CodeBlock &block) { return block.bytes(); }};
};
