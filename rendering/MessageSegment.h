#pragma once

#include <QList>
#include <QString>

// One piece of an answer: prose exactly as it stood between fences, or a fenced code block with its
// lower-case language tag (empty when the block has none).
struct MessageSegment {
    enum class Kind { prose, code };

    Kind kind = Kind::prose;
    QString text;     // prose
    QString language; // code
    QString body;     // code

    static MessageSegment prose(QString text) { return {Kind::prose, std::move(text), {}, {}}; }
    static MessageSegment code(QString language, QString body)
    {
        return {Kind::code, {}, std::move(language), std::move(body)};
    }

    bool isCode() const { return kind == Kind::code; }

    // Texts compare up to canonical equivalence, as a reader sees them.
    friend bool operator==(const MessageSegment &a, const MessageSegment &b);
};

using MessageSegments = QList<MessageSegment>;
