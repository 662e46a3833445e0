/*
 * Keeps the rules of a meeting record: how it goes from scheduled to running and ended, how it is
 * titled and exported, and how it is stored as JSON. beginSegment and closeSegment work on the
 * last segment only, and transcript lines find their segment by index or, without one, by time.
 * metadata makes a light copy that trades the transcript and messages for their counts, which
 * hasExportableContent then uses. Each fromJson gathers its fields through one Reader and checks
 * it at the end, so a bad field rejects the whole object.
 */
#include "records/InterviewRecord.h"

#include "records/ContextNoteText.h"
#include "records/MeetingTimeLabels.h"
#include "records/RecordJson.h"
#include "support/Text.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

QJsonObject InterviewRecord::Segment::toJson() const
{
    QJsonObject object{{"startedAt"_L1, RecordJson::date(startedAt)}};
    RecordJson::putOptionalDate(object, "endedAt"_L1, endedAt);
    return object;
}

std::optional<InterviewRecord::Segment> InterviewRecord::Segment::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    Segment segment{read.date("startedAt"_L1), read.optionalDate("endedAt"_L1)};
    if (!read.ok()) return std::nullopt;
    return segment;
}

QJsonObject InterviewRecord::TranscriptLine::toJson() const
{
    QJsonObject object{{"text"_L1, text}, {"at"_L1, RecordJson::date(at)}};
    // A line without an index is later placed by its time, in lines().
    RecordJson::putOptionalInteger(object, "segmentIndex"_L1, segmentIndex);
    return object;
}

std::optional<InterviewRecord::TranscriptLine> InterviewRecord::TranscriptLine::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    TranscriptLine line{read.string("text"_L1), read.date("at"_L1), read.optionalInteger("segmentIndex"_L1)};
    if (!read.ok()) return std::nullopt;
    return line;
}

QString InterviewRecord::Message::markdown() const
{
    QString result;
    if (contextNote) result += "Context note: "_L1 + *contextNote + "\n\n"_L1;
    // With a coding payload `text` is not printed; the payload's code, in a fence tagged with its
    // language, and its prose take its place.
    if (codingPayload)
        result +=
            "```"_L1 + codingPayload->language + u'\n' + codingPayload->code + "\n```\n\n"_L1 + codingPayload->prose;
    else
        result += text;
    return result;
}

QJsonObject InterviewRecord::Message::toJson() const
{
    QJsonObject object{{"id"_L1, RecordJson::uuid(id)}, {"role"_L1, role}, {"text"_L1, text}};
    if (codingPayload) object.insert("codingPayload"_L1, codingPayload->toJson());
    RecordJson::putOptional(object, "contextNote"_L1, contextNote);
    return object;
}

std::optional<InterviewRecord::Message> InterviewRecord::Message::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    Message message;
    message.id = read.uuid("id"_L1);
    message.role = read.string("role"_L1);
    message.text = read.string("text"_L1);
    // An absent payload is fine, but one that does not decode fails the reader, so that the
    // message is rejected instead of loading without its code.
    if (const auto payload = read.optionalObject("codingPayload"_L1)) {
        const auto decoded = CodingPayload::decode(*payload);
        if (decoded)
            message.codingPayload = *decoded;
        else
            read.fail();
    }
    message.contextNote = read.optionalString("contextNote"_L1);
    if (!read.ok()) return std::nullopt;
    // A stored note wins: the text is then not searched for an inline one.
    if (!message.contextNote) {
        // Older records kept the note inline; a text without a whole element stays exactly as stored.
        const ContextNoteText::Split split = ContextNoteText::split(message.text);
        if (split.note) {
            message.contextNote = split.note;
            message.text = split.response;
        }
    }
    return message;
}

// Creation and update times start equal, and the record has no segments until beginSegment.
InterviewRecord::InterviewRecord(const QString &ownerID, const InterviewSetup &setup, const QDateTime &now)
    : id(QUuid::createUuid())
    , ownerID(ownerID)
    , createdAt(now)
    , updatedAt(now)
    , setup(setup)
{
}

// Works on a copy and leaves this record as it was. Once a segment or an end exists the meeting is
// no longer scheduled and nothing is returned.
std::optional<InterviewRecord> InterviewRecord::updatingScheduledSetup(const InterviewSetup &newSetup,
                                                                       const QDateTime &at) const
{
    if (!isScheduled()) return std::nullopt;
    InterviewRecord copy = *this;
    copy.setup = newSetup;
    // Set whatever newSetup says, since without the flag the copy would stop counting as
    // scheduled.
    copy.setup.scheduledForLater = true;
    copy.updatedAt = at;
    return copy;
}

void InterviewRecord::beginSegment(const QDateTime &at)
{
    // While the last segment is open the call changes nothing, not even the revision, so repeating
    // it does no harm.
    if (!segments.isEmpty() && !segments.last().endedAt) return;
    segments.append({at, std::nullopt});
    // Starting again after an end reopens the meeting, so the old end must go.
    endedAt.reset();
    ++revision;
    updatedAt = at;
}

void InterviewRecord::closeSegment(const QDateTime &at)
{
    // With no segment open there is nothing to close, and updatedAt stays as it was.
    if (segments.isEmpty() || segments.last().endedAt) return;
    Segment &open = segments.last();
    // The end never precedes the start, even if the clock was set back: a segment begun at
    // 10:00:05 and closed at 10:00:00 ends at 10:00:05, with length zero.
    open.endedAt = std::max(open.startedAt, at);
    updatedAt = at;
}

QString InterviewRecord::fullTranscript() const
{
    QStringList texts;
    texts.reserve(transcript.size());
    for (const TranscriptLine &line : transcript)
        texts.append(line.text);
    return texts.join(u'\n');
}

// Adds up the segments and leaves out the pauses between them. Only the total is truncated: two
// segments of 1.6 seconds give 3, where truncating each would give 2.
qint64 InterviewRecord::elapsed(const QDateTime &at) const
{
    double seconds = 0;
    for (const Segment &segment : segments) {
        // An open segment runs up to `at`; if `at` lies before its start, the negative span is
        // skipped and takes nothing from the others.
        const double span = double(segment.startedAt.msecsTo(segment.endedAt.value_or(at))) / 1000.0;
        if (span >= 0) seconds += span;
    }
    return qint64(std::trunc(seconds));
}

bool InterviewRecord::hasExportableContent() const
{
    if (hasDetails()) return !transcript.isEmpty() || !messages.isEmpty();
    // A summary has no lists to look at, so the stored counts decide. If either is absent,
    // emptiness cannot be told and the answer is yes.
    if (transcriptLineCount && messageCount) return *transcriptLineCount + *messageCount > 0;
    return true;
}

bool InterviewRecord::isScheduled() const
{
    // The flag stays set in the setup after the meeting starts, so the absence of segments and of
    // an end is what tells a waiting meeting from one already begun.
    return setup.scheduledForLater.value_or(false) && segments.isEmpty() && !endedAt;
}

// Takes the first name available: the meeting's own title, then company and role, then the mode's
// name, then "Meeting".
QString InterviewRecord::title() const
{
    if (setup.meetingTitle) {
        // A title of nothing but whitespace falls through to the next choice.
        const QString trimmed = Text::trimmed(*setup.meetingTitle, Text::Trim::whitespacesAndNewlines);
        if (!trimmed.isEmpty()) return trimmed;
    }
    QStringList parts;
    if (!setup.company.isEmpty()) parts.append(setup.company);
    if (!setup.role.isEmpty()) parts.append(setup.role);
    // With only one of the two present, join adds no separator.
    if (!parts.isEmpty()) return parts.join(u" \u00B7 "_s);
    static const QHash<QString, QString> modeNames{{u"general"_s, u"General"_s},
                                                   {u"team_meet"_s, u"Discussion"_s},
                                                   {u"interview"_s, u"Interview"_s},
                                                   {u"coding"_s, u"Coding"_s}};
    return modeNames.value(setup.modeID, u"Meeting"_s);
}

// Returns a summary for listings and leaves this record whole. The texts of the setup and its
// documents go as well, while the title's sources, the segments and the dates remain.
InterviewRecord InterviewRecord::metadata() const
{
    InterviewRecord summary = *this;
    // Counts are taken only from a record that has its details. For a summary of 40 lines,
    // counting its emptied transcript would replace the 40 with 0.
    if (hasDetails()) {
        summary.transcriptLineCount = transcript.size();
        summary.messageCount = messages.size();
    }
    // Marks the copy, so that its empty lists are not mistaken for a meeting in which nothing was
    // said.
    summary.detailsLoaded = false;
    summary.transcript.clear();
    summary.messages.clear();
    summary.debrief.reset();
    summary.setup.jobDescription.clear();
    summary.setup.resume.clear();
    // The documents themselves stay in the list; only their text is emptied.
    if (summary.setup.documents)
        for (MeetingDocument &document : *summary.setup.documents)
            document.text.clear();
    return summary;
}

namespace {

// The locale's short time with seconds added: the stamp of one transcript line.
QString timeWithSeconds(const QLocale &locale, const QDateTime &at)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Puts the seconds right after the minutes, where "HH:mm" becomes "HH:mm:ss" and "h:mm AP"
    // becomes "h:mm:ss AP". A format that already has seconds is kept.
    if (!format.contains(u's')) format.replace(QRegularExpression(QStringLiteral("(m+)")), QStringLiteral("\\1:ss"));
    return locale.toString(at.toLocalTime().time(), format);
}

} // namespace

// Writes the title, the transcript segment by segment and then the chat. It needs a record with
// its details: a summary would give headings without lines or messages.
QString InterviewRecord::markdown(const QLocale &locale) const
{
    const auto dateText = [&locale](const QDateTime &date) { return MeetingTimeLabels::numericDateTime(date, locale); };
    QString text = "# "_L1 + title() + "\n\n"_L1 + dateText(createdAt) + "\n\n"_L1 +
                   "System audio only. Your spoken answers were not recorded.\n\n"_L1 + "## Full transcript\n\n"_L1;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        text += "### Segment: "_L1 + dateText(segments.at(index).startedAt) + "\n\n"_L1;
        QStringList stamped;
        // lines() goes through the whole transcript for each segment, and a segment without lines
        // still keeps its heading.
        for (const TranscriptLine &line : lines(index))
            stamped << u'[' + timeWithSeconds(locale, line.at) + "] "_L1 + line.text;
        text += stamped.join(u'\n') + "\n\n"_L1;
    }
    text += "## Chat\n\n"_L1;
    QStringList chat;
    for (const Message &message : messages)
        chat << "**"_L1 + message.role + "**\n\n"_L1 + message.markdown();
    return text + chat.join("\n\n"_L1);
}

QList<InterviewRecord::TranscriptLine> InterviewRecord::lines(qsizetype segmentIndex) const
{
    // An index outside the list gives no lines instead of an invalid access.
    if (segmentIndex < 0 || segmentIndex >= segments.size()) return {};
    const Segment &segment = segments.at(segmentIndex);
    QList<TranscriptLine> result;
    for (const TranscriptLine &line : transcript) {
        // A stored index decides alone, whatever the line's time. Without one both ends of the
        // segment count as inside, so a line at exactly 10:05:00 belongs to a segment ending then
        // and also to one starting then; an open segment has no upper limit.
        const bool inSegment = line.segmentIndex
                                   ? *line.segmentIndex == segmentIndex
                                   : segment.startedAt <= line.at && (!segment.endedAt || line.at <= *segment.endedAt);
        if (inSegment) result.append(line);
    }
    return result;
}

// Writes summaries and full records in the same form; detailsLoaded and the two counts let a
// summary be recognized when it is read back.
QJsonObject InterviewRecord::toJson() const
{
    QJsonObject object{{"id"_L1, RecordJson::uuid(id)},
                       {"ownerID"_L1, ownerID},
                       {"createdAt"_L1, RecordJson::date(createdAt)},
                       {"updatedAt"_L1, RecordJson::date(updatedAt)},
                       {"setup"_L1, setup.toJson()},
                       {"segments"_L1, RecordJson::array(segments)},
                       {"transcript"_L1, RecordJson::array(transcript)},
                       {"messages"_L1, RecordJson::array(messages)},
                       {"revision"_L1, double(revision)}};
    RecordJson::putOptionalDate(object, "endedAt"_L1, endedAt);
    RecordJson::putOptional(object, "debrief"_L1, debrief);
    RecordJson::putOptional(object, "debriefError"_L1, debriefError);
    RecordJson::putOptionalInteger(object, "debriefRevision"_L1, debriefRevision);
    RecordJson::putOptionalInteger(object, "storageGeneration"_L1, storageGeneration);
    RecordJson::putOptional(object, "detailsLoaded"_L1, detailsLoaded);
    RecordJson::putOptionalInteger(object, "transcriptLineCount"_L1, transcriptLineCount);
    RecordJson::putOptionalInteger(object, "messageCount"_L1, messageCount);
    return object;
}

std::optional<InterviewRecord> InterviewRecord::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    InterviewRecord record;
    record.id = read.uuid("id"_L1);
    record.ownerID = read.string("ownerID"_L1);
    record.createdAt = read.date("createdAt"_L1);
    record.updatedAt = read.date("updatedAt"_L1);
    // The nested parsers report failure by an empty optional and not through `read`, which is why
    // the check below tests them as well.
    const auto setup = InterviewSetup::fromJson(read.object("setup"_L1));
    const auto segments = RecordJson::list<Segment>(read.array("segments"_L1), Segment::fromJson);
    const auto transcript = RecordJson::list<TranscriptLine>(read.array("transcript"_L1), TranscriptLine::fromJson);
    const auto messages = RecordJson::list<Message>(read.array("messages"_L1), Message::fromJson);
    record.endedAt = read.optionalDate("endedAt"_L1);
    record.debrief = read.optionalString("debrief"_L1);
    record.debriefError = read.optionalString("debriefError"_L1);
    record.revision = read.integer("revision"_L1);
    record.debriefRevision = read.optionalInteger("debriefRevision"_L1);
    record.storageGeneration = read.optionalInteger("storageGeneration"_L1);
    record.detailsLoaded = read.optionalBool("detailsLoaded"_L1);
    record.transcriptLineCount = read.optionalInteger("transcriptLineCount"_L1);
    record.messageCount = read.optionalInteger("messageCount"_L1);
    // This must come before the dereferences that follow, and it keeps a partly read record from
    // reaching the caller.
    if (!read.ok() || !setup || !segments || !transcript || !messages) return std::nullopt;
    record.setup = *setup;
    record.segments = *segments;
    record.transcript = *transcript;
    record.messages = *messages;
    return record;
}
