/*
 * Answers two POST requests from their bodies alone: one turns a transcript into a few notes, the
 * other turns notes back into a summary with action items and decisions. The "Action: " and
 * "Decision: " prefixes join the two, as the summary finds its items by them. Both handlers first
 * run one shared token check, which looks up the account state when the routes are installed, so
 * the account routes must already be in place. Between requests only the number of saved summaries
 * is kept.
 */
#include "devcloud/SummaryRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"

#include <QJsonArray>

namespace devcloud {

namespace {

// One note per transcript line (at most three per batch): a line that promises something is an action,
// one that settles something a decision, any other a plain note.
QStringList standInNotes(const QString &transcript)
{
    QStringList notes;
    for (const QString &line : transcript.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Tested before the line is used, so a fourth line is dropped. Empty lines were skipped by
        // the split and do not count towards the three.
        if (notes.size() == 3) break;
        const QString lowered = line.toLower();
        // Tested before "decided", so "We decided she will call" becomes an action. The space
        // after "will" keeps "willing" from matching.
        if (lowered.contains(QStringLiteral("will ")))
            notes << QStringLiteral("Action: ") + line;
        else if (lowered.contains(QStringLiteral("decided")))
            notes << QStringLiteral("Decision: ") + line;
        else
            notes << line;
    }
    return notes;
}

// Picks the notes that start with the tag, in any case, and cuts it off: "Action: Send it" with
// "action:" gives "Send it". The tag must be lower case, as it is compared with lowered text. A
// value that is not a string reads as empty and is left out.
QStringList tagged(const QJsonArray &notes, const QString &tag)
{
    QStringList result;
    for (const QJsonValue &note : notes)
        if (note.toString().toLower().startsWith(tag)) result << note.toString().mid(tag.size()).trimmed();
    return result;
}

} // namespace

void installSummaryRoutes(DevCloudServer &server)
{
    auto *account = server.findChild<AccountState *>();
    // On a bad token this sends the 401 itself, so a handler that gets false must return without
    // writing again. Where no account state was found, the request passes.
    const auto authorized = [account](const RecordedRequest &request, ResponseWriter &writer) {
        if (!account || account->isValidAccessToken(request.header("authorization"))) return true;
        writer.sendJson(401, QJsonObject{{"detail", "Token expired"}});
        return false;
    };

    server.route("POST", QStringLiteral("/v1/summary/notes"),
                 [authorized](const RecordedRequest &request, ResponseWriter writer) {
                     if (!authorized(request, writer)) return;
                     const QJsonValue transcript = request.json().toObject().value("transcript");
                     // A missing or non-string transcript is refused, while an empty string is
                     // accepted and gives an empty list of notes.
                     if (!transcript.isString()) {
                         writer.sendJson(422, QJsonObject{{"detail", "transcript is required"}});
                         return;
                     }
                     writer.sendJson(
                         200, QJsonObject{{"notes", QJsonArray::fromStringList(standInNotes(transcript.toString()))}});
                 });

    server.route("POST", QStringLiteral("/v1/summary"),
                 [authorized, count = 0](const RecordedRequest &request, ResponseWriter writer) mutable {
                     if (!authorized(request, writer)) return;
                     const QJsonObject body = request.json().toObject();
                     // Here a missing transcript is no error: it reads as empty and is reported as
                     // 0 lines.
                     const QString transcript = body.value("transcript").toString();
                     const QJsonArray notes = body.value("notes").toArray();
                     const qsizetype lines = transcript.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
                     writer.sendJson(
                         200,
                         QJsonObject{{"summary", QStringLiteral("The meeting covered %1 transcript lines.").arg(lines)},
                                     {"action_items", QJsonArray::fromStringList(tagged(notes, "action:"))},
                                     {"key_decisions", QJsonArray::fromStringList(tagged(notes, "decision:"))},
                                     {"topics", QJsonArray()},
                                     {"model", "devcloud-summary"},
                                     {"latency_ms", 7},
                                     {"summary_id", body.value("save").toBool()
                                                        ? QJsonValue(QStringLiteral("summary-%1").arg(++count))
                                                        : QJsonValue()}});
                 });
}

} // namespace devcloud
