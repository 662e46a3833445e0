/*
 * Turns answer text into blocks for drawing: the parser cuts it into segments, then code goes line
 * by line through the highlighter and prose through the Markdown renderer. The background variant
 * runs the same build on a pool thread and delivers it through a future. Byte counts add up from
 * lines to blocks to the whole model.
 */
#include "rendering/MessageRenderModel.h"

#include "rendering/MessageMarkdownParser.h"
#include "rendering/ProseMarkdownRenderer.h"
#include "rendering/SyntaxHighlighter.h"

#include <QPromise>
#include <QThreadPool>

MessageRenderModel::CodeBlock MessageRenderModel::highlightedBlock(const QString &language, const QString &code)
{
    CodeBlock block{language, code, {}};
    // The split keeps empty parts, so "a\n" gives two lines, the second one empty.
    const QStringList lines = code.split(u'\n');
    block.highlightedLines.reserve(lines.size());
    for (const QString &line : lines)
        block.highlightedLines.append(SyntaxHighlighter::highlight(line, language));
    return block;
}

qsizetype MessageRenderModel::CodeBlock::bytes() const
{
    // A QChar takes two bytes: language "cpp" with 10 characters of code counts 26 before its
    // lines are added.
    qsizetype bytes = (language.size() + fullCode.size()) * qsizetype(sizeof(QChar)) +
                      highlightedLines.size() * qsizetype(sizeof(StyledText));
    for (const StyledText &line : highlightedLines)
        bytes += line.bytes();
    return bytes;
}

qsizetype MessageRenderModel::proseBytes(const ProseLines &lines)
{
    qsizetype bytes = lines.size() * qsizetype(sizeof(ProseLine));
    for (const ProseLine &line : lines)
        bytes += line.attributed.bytes();
    return bytes;
}

qsizetype MessageRenderModel::bytes() const
{
    qsizetype bytes = blocks.size() * qsizetype(sizeof(Block));
    for (const Block &block : blocks)
        bytes += std::visit([](const auto &rendered) { return rendered.bytes(); }, block);
    return bytes;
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
    // QPromise can only be moved; the shared pointer lets a copyable job own it until the result
    // is delivered.
    auto promise = std::make_shared<QPromise<MessageRenderModel>>();
    QFuture<MessageRenderModel> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, text] {
        promise->addResult(build(text));
        promise->finish();
    });
    return future;
}
