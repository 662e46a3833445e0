#include "rendering/MessageRenderModel.h"

#include "rendering/MessageMarkdownParser.h"
#include "rendering/ProseMarkdownRenderer.h"
#include "rendering/SyntaxHighlighter.h"

#include <QPromise>
#include <QThreadPool>

MessageRenderModel::CodeBlock MessageRenderModel::highlightedBlock(const QString &language, const QString &code)
{
    CodeBlock block{language, code, {}};
    const QStringList lines = code.split(u'\n');
    block.highlightedLines.reserve(lines.size());
    for (const QString &line : lines)
        block.highlightedLines.append(SyntaxHighlighter::highlight(line, language));
    return block;
}

MessageRenderModel MessageRenderModel::build(const QString &text)
{
    MessageRenderModel model;
    for (const MessageSegment &segment : MessageMarkdownParser::orderedSegments(text)) {
        if (segment.isCode()) {
            model.blocks.append(highlightedBlock(segment.language, segment.body));
        } else {
            model.blocks.append(ProseBlock{ProseMarkdownRenderer::proseLines(segment.text)});
        }
    }
    return model;
}

QFuture<MessageRenderModel> MessageRenderModel::buildInBackground(const QString &text)
{
    auto promise = std::make_shared<QPromise<MessageRenderModel>>();
    QFuture<MessageRenderModel> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, text] {
        promise->addResult(build(text));
        promise->finish();
    });
    return future;
}
