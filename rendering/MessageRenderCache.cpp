/*
 * Holds built render models by key, filled directly or by a background build, and passes their
 * code blocks to the highlight cache as they are stored.
 */
#include "rendering/MessageRenderCache.h"

#include "rendering/CodeHighlightCache.h"

#include <QCoroFuture>

MessageRenderCache::MessageRenderCache(CodeHighlightCache &codes)
    : m_codes(codes)
{
}

MessageRenderCache &MessageRenderCache::shared()
{
    static MessageRenderCache cache(CodeHighlightCache::shared());
    return cache;
}

void MessageRenderCache::store(const MessageRenderModel &model, const QString &key)
{
    m_cache.insertOrRefresh(key, model);
    for (const MessageRenderModel::Block &block : model.blocks) {
        if (const auto *code = std::get_if<MessageRenderModel::CodeBlock>(&block))
            m_codes.put(*code, code->language, code->fullCode);
    }
}

// The text is taken by value because the coroutine needs it again as the key after the wait.
QCoro::Task<> MessageRenderCache::buildAndStore(QString answerText)
{
    if (answerText.isEmpty()) co_return;
    const MessageRenderModel model = co_await MessageRenderModel::buildInBackground(answerText);
    store(model, answerText);
}

std::optional<MessageRenderModel> MessageRenderCache::model(const QString &key) const
{
    // The caller gets a copy, so a later store cannot pull the model from under it.
    const MessageRenderModel *found = m_cache.find(key);
    if (!found) return std::nullopt;
    return *found;
}
