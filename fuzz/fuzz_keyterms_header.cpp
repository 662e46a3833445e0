// The key terms a meeting sends with its speech stream: one term per input line.
#include "FuzzCheck.h"

#include "support/Text.h"
#include "transcription/CloudSTTSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The split keeps empty lines, so blank terms reach the function too and must not appear in
    // the header.
    const QStringList terms = QString::fromUtf8(fuzzBytes(data, size)).split(u'\n');
    const auto header = CloudSTTSession::vocabularyHeader(terms);
    if (!header) return 0;
    // Base64 turns 3 bytes into 4 characters, so 1536 / 3 * 4 = 2048.
    fuzzCheck(header->size() <= 2048, "the header's Base64 stays within 1536 bytes of JSON");
    // With this option a wrong character gives an empty result, which the next check catches; by
    // default such characters would be skipped unnoticed.
    const QByteArray json = QByteArray::fromBase64(*header, QByteArray::AbortOnBase64DecodingErrors);
    fuzzCheck(!json.isEmpty() && json.size() <= 1536, "the header is Base64 of at most 1536 bytes");
    const QJsonDocument document = QJsonDocument::fromJson(json);
    fuzzCheck(document.isArray(), "the header holds a JSON array");
    const QJsonArray kept = document.array();
    fuzzCheck(!kept.isEmpty() && kept.size() <= 24, "between 1 and 24 terms are kept");
    QSet<QString> trimmedTerms;
    for (const QString &term : terms)
        trimmedTerms.insert(term.trimmed());
    QSet<QString> seen;
    for (const QJsonValue &value : kept) {
        fuzzCheck(value.isString(), "every kept term is a string");
        const QString term = value.toString();
        // The limit counts UTF-8 bytes, not characters: "é" takes two of the 64.
        fuzzCheck(!term.isEmpty() && term.toUtf8().size() <= 64, "a kept term is 1 to 64 bytes");
        fuzzCheck(trimmedTerms.contains(term), "a kept term is one of the given terms, trimmed");
        // Compared in lower case, so "Qt" and "qt" are the same term.
        fuzzCheck(!seen.contains(Text::lowercased(term)), "no term is kept twice");
        seen.insert(Text::lowercased(term));
    }
    return 0;
}
