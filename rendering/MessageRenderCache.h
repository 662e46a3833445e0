#pragma once

#include "rendering/BoundedCache.h"
#include "rendering/MessageRenderModel.h"

#include <QCoroTask>

#include <optional>

class CodeHighlightCache;

// Render models of finished answers, at most 64 and 2 MB of them, the most recently stored kept: a long
// answer's model (some 16 MB for 1,000,000 characters) is not kept. Storing a model primes the
// code-highlight cache with its code blocks, which is where the answer views find them. Main thread only.
class MessageRenderCache {
public:
    static constexpr qsizetype capacity = 64;
    static constexpr qsizetype maxBytes = 2 * 1024 * 1024;

    explicit MessageRenderCache(CodeHighlightCache &codes);
    static MessageRenderCache &shared();

    // Stores or replaces the model under `key`, which becomes the newest.
    void store(const MessageRenderModel &model, const QString &key);
    // Builds the model of a finished answer on the thread pool and stores it under the answer's text.
    QCoro::Task<> buildAndStore(QString answerText);

    void clear() { m_cache.clear(); }
    const QList<QString> &keys() const { return m_cache.keys(); }
    qsizetype bytes() const { return m_cache.bytes(); }
    std::optional<MessageRenderModel> model(const QString &key) const;

private:
    CodeHighlightCache &m_codes;
    BoundedCache<MessageRenderModel> m_cache{capacity, maxBytes,
                                             [](const MessageRenderModel &model) { return model.bytes(); }};
};
