#pragma once

#include "rendering/ProseLine.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <variant>

// A finished answer rendered ahead of drawing: its segments in text order, prose cut into styled lines
// and code highlighted line by line. Plain data, built off the main thread.
struct MessageRenderModel {
    struct ProseBlock {
        ProseLines lines;
        friend bool operator==(const ProseBlock &, const ProseBlock &) = default;
        qsizetype bytes() const { return proseBytes(lines); }
    };
    struct CodeBlock {
        QString language; // as the parser gave it: lower case, possibly empty
        QString fullCode;
        QList<StyledText> highlightedLines; // one per line of `fullCode`
        friend bool operator==(const CodeBlock &, const CodeBlock &) = default;
        qsizetype bytes() const;
    };
    using Block = std::variant<ProseBlock, CodeBlock>;

    QList<Block> blocks;

    friend bool operator==(const MessageRenderModel &, const MessageRenderModel &) = default;

    // About what a value holds in memory, for the caches' bounds.
    qsizetype bytes() const;
    static qsizetype proseBytes(const ProseLines &lines);

    // Pure; never empty, as the parser never returns an empty list.
    static MessageRenderModel build(const QString &text);
    // `build` on the global thread pool.
    static QFuture<MessageRenderModel> buildInBackground(const QString &text);
    // `fullCode` split at every line feed (an empty code is one empty line), each line highlighted.
    static CodeBlock highlightedBlock(const QString &language, const QString &code);
};
