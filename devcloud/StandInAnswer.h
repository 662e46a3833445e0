#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace devcloud {

// The stand-in's answer to an answer request, built from the request alone: it is not a model and knows
// nothing. A coding question (by the app's coding-intent patterns, or any question in the Coding mode)
// gets a short explanation and a fenced code skeleton in the language it names; a coding request that
// asks for code to be fixed, or to solve a screen selection, gets a structured answer (code and prose
// streamed apart, with a "coding_payload"). Every other question gets a fixed-shape spoken answer.
struct StandInReply {
    QString text;                             // the whole answer, as "text_final" and "response_text"
    QList<QJsonObject> events;                // the stream's delta events, in order
    std::optional<QJsonObject> codingPayload; // {"language", "code", "prose"} of a structured answer
};

StandInReply standInReply(const QJsonObject &request);

QString standInAnswer(const QString &question);
// The answer cut into the few pieces the stand-in streams, at word boundaries; joined they give the answer.
QStringList standInDeltas(const QString &answer, int pieces = 4);

// The language a coding question names (a fenced block's tag), "python" when it names none.
QString codingLanguage(const QString &text);

} // namespace devcloud
