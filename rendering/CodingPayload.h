#pragma once

#include "rendering/MessageSegment.h"

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <optional>

// Why a stored coding answer could not be read.
struct CodingPayloadDecodeError {
    QString member; // the missing or mistyped member
    QString description() const;
};

// A structured coding answer: one code block and the explanation that goes with it, kept apart. Both
// factories move a prose tail that the service left at the end of the code (a stray fence, a sentence
// after a blank line, "Here's the fix") into the explanation and drop an echoed instruction.
struct CodingPayload {
    Q_GADGET
    QML_VALUE_TYPE(codingPayload)
    Q_PROPERTY(QString language MEMBER language)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString prose MEMBER prose)
public:
    QString language; // lower case; "javascript" when none was given
    QString code;
    QString prose;

    // From the service's "coding_payload" object; nothing when "code" is not a non-blank string.
    static std::optional<CodingPayload> fromJson(const QJsonObject &object);
    // From an answer's plain text; nothing when it holds no non-blank fenced block.
    static std::optional<CodingPayload> fromMarkdown(const QString &text);
    static CodingPayload sanitized(const CodingPayload &payload, bool streaming);

    // The code segment when the code is not blank, then the cleaned explanation when it is not empty.
    MessageSegments segments() const;

    // The stored form: exactly "language", "code" and "prose", all required when reading.
    QJsonObject toJson() const;
    static std::expected<CodingPayload, CodingPayloadDecodeError> decode(const QJsonObject &object);

    friend bool operator==(const CodingPayload &a, const CodingPayload &b);
};
