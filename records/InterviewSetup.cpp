/*
 * Stores and reads a meeting's setup, picks the document text to give as evidence, and decides
 * whether files may be attached and a meeting may start. Reading is strict: a missing required
 * field or a broken nested value rejects the whole object. Documents are offered in two ways,
 * either nearly whole or as excerpts chosen by the terms they share with a query, with one
 * character budget split between them.
 */
#include "records/InterviewSetup.h"

#include "assist/RetrievalTerms.h"
#include "records/RecordJson.h"
#include "support/Graphemes.h"
#include "support/Text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QJsonObject MeetingDocument::toJson() const
{
    return {{"id"_L1, RecordJson::uuid(id)}, {"name"_L1, name}, {"byteCount"_L1, double(byteCount)}, {"text"_L1, text}};
}

std::optional<MeetingDocument> MeetingDocument::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    MeetingDocument document{read.uuid("id"_L1), read.string("name"_L1), read.integer("byteCount"_L1),
                             read.string("text"_L1)};
    if (!read.ok()) return std::nullopt;
    return document;
}

// Keeps only the fields listed here and cuts the long ones, so the resume, documents and schedule
// of the setup are not carried along. The limits apply on this path only; fromJson takes the
// stored texts at their full length.
InterviewPreferences::InterviewPreferences(const InterviewSetup &setup)
    : modeID(setup.modeID)
    , company(Text::graphemePrefix(setup.company, 300))
    , role(Text::graphemePrefix(setup.role, 300))
    , jobDescription(Text::graphemePrefix(setup.jobDescription, 30'000))
    , audioEnabled(setup.audioEnabled)
{
}

QJsonObject InterviewPreferences::toJson() const
{
    QJsonObject object{
        {"modeID"_L1, modeID}, {"company"_L1, company}, {"role"_L1, role}, {"jobDescription"_L1, jobDescription}};
    RecordJson::putOptional(object, "audioEnabled"_L1, audioEnabled);
    return object;
}

std::optional<InterviewPreferences> InterviewPreferences::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    InterviewPreferences preferences;
    preferences.modeID = read.string("modeID"_L1);
    preferences.company = read.string("company"_L1);
    preferences.role = read.string("role"_L1);
    preferences.jobDescription = read.string("jobDescription"_L1);
    preferences.audioEnabled = read.optionalBool("audioEnabled"_L1);
    if (!read.ok()) return std::nullopt;
    return preferences;
}

QJsonObject InterviewSetup::toJson() const
{
    QJsonObject object{{"modeID"_L1, modeID},
                       {"company"_L1, company},
                       {"role"_L1, role},
                       {"jobDescription"_L1, jobDescription},
                       {"resume"_L1, resume}};
    RecordJson::putOptionalInteger(object, "onboardingVersion"_L1, onboardingVersion);
    if (lastInterview) object.insert("lastInterview"_L1, lastInterview->toJson());
    if (documents) object.insert("documents"_L1, RecordJson::array(*documents));
    RecordJson::putOptional(object, "scheduledForLater"_L1, scheduledForLater);
    RecordJson::putOptionalDate(object, "scheduledAt"_L1, scheduledAt);
    RecordJson::putOptional(object, "timeZoneID"_L1, timeZoneID);
    RecordJson::putOptional(object, "meetingTitle"_L1, meetingTitle);
    RecordJson::putOptional(object, "audioEnabled"_L1, audioEnabled);
    return object;
}

std::optional<InterviewSetup> InterviewSetup::fromJson(const QJsonObject &object)
{
    // The reader remembers a failure, so the fields are read straight through and ok() is asked
    // once at the end.
    RecordJson::Reader read(object);
    InterviewSetup setup;
    setup.modeID = read.string("modeID"_L1);
    setup.company = read.string("company"_L1);
    setup.role = read.string("role"_L1);
    setup.jobDescription = read.string("jobDescription"_L1);
    setup.resume = read.string("resume"_L1);
    setup.onboardingVersion = read.optionalInteger("onboardingVersion"_L1);
    // Absent is fine, but present and unreadable fails the setup instead of silently dropping the
    // value. The documents below follow the same rule.
    if (const auto last = read.optionalObject("lastInterview"_L1)) {
        setup.lastInterview = InterviewPreferences::fromJson(*last);
        if (!setup.lastInterview) read.fail();
    }
    if (const auto documents = read.optionalArray("documents"_L1)) {
        setup.documents = RecordJson::list<MeetingDocument>(*documents, MeetingDocument::fromJson);
        if (!setup.documents) read.fail();
    }
    setup.scheduledForLater = read.optionalBool("scheduledForLater"_L1);
    setup.scheduledAt = read.optionalDate("scheduledAt"_L1);
    setup.timeZoneID = read.optionalString("timeZoneID"_L1);
    setup.meetingTitle = read.optionalString("meetingTitle"_L1);
    setup.audioEnabled = read.optionalBool("audioEnabled"_L1);
    if (!read.ok()) return std::nullopt;
    return setup;
}

QList<AssistEvidence::Document> InterviewSetup::fullDocuments() const
{
    QList<AssistEvidence::Document> result;
    for (const MeetingDocument &document : attachedDocuments()) {
        // Blank documents are left out, so the result can be shorter than the attached list.
        if (Text::isBlank(document.text)) continue;
        result.append({document.name, Text::graphemePrefix(document.text, 100'000), true});
    }
    return result;
}

namespace {

// Windows start every 1000 characters and are 1200 long, so neighbours share 200 and a short
// phrase at a boundary is whole in at least one of them. A text of 2500 gives 0–1200, 1000–2200
// and 2000–2500.
constexpr qsizetype windowStep = 1000;
constexpr qsizetype windowLength = 1200;
constexpr int reservedCharacters = 250; // left for the name and framing around each excerpt

struct Window {
    qsizetype offset;
    QString text;
    int score;
};

// The characters kept of an excerpt. The reserve comes only out of a budget that can spare it: a small budget
// keeps up to the reserve itself, never more than the budget, so no excerpt is cut to a single character.
int excerptLength(int budget)
{
    // A budget of 2000 keeps 1750, 400 keeps 250 and 100 keeps 100.
    return std::max(budget - reservedCharacters, std::min(budget, reservedCharacters));
}

// Scores overlapping windows by the query terms they contain, keeps the best that fit the budget
// and joins them in reading order. An empty text has no windows and gives an empty excerpt.
QString excerpt(const QString &text, const QSet<QString> &queryTerms, int budget)
{
    const Graphemes characters(text);
    QList<Window> windows;
    for (qsizetype offset = 0; offset < characters.size(); offset += windowStep) {
        Window window{offset, characters.mid(offset, std::min(offset + windowLength, characters.size())), 0};
        int shared = 0;
        for (const QString &term : RetrievalTerms::contentTerms(window.text))
            if (queryTerms.contains(term)) ++shared;
        // A single shared term counts as no match, so one common word cannot lift a window above
        // the others.
        window.score = shared < 2 ? 0 : shared;
        windows.append(std::move(window));
    }
    // The sort must be stable: equal scores stay in text order, so when nothing matches the
    // excerpt is the start of the document.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const Window &a, const Window &b) { return a.score > b.score; });
    // At least one window is kept. A budget of 3000 keeps 2, and one of 800 keeps 1, which the
    // final cut then shortens.
    const qsizetype keep = budget >= windowLength ? budget / windowLength : 1;
    windows.resize(std::min(keep, windows.size()));
    // Back to text order, since the sort by score may have put a later passage first.
    std::sort(windows.begin(), windows.end(), [](const Window &a, const Window &b) { return a.offset < b.offset; });
    QStringList texts;
    for (const Window &window : windows)
        texts.append(window.text);
    return Text::graphemePrefix(texts.join(u"\n\u2026\n"_s), excerptLength(budget));
}

} // namespace

QList<AssistEvidence::Document> InterviewSetup::documentExcerpts(const QString &query, int maxCharacters) const
{
    const QList<MeetingDocument> attached = attachedDocuments();
    // Also guards the division by the number of documents below.
    if (attached.isEmpty()) return {};
    const QSet<QString> queryTerms = RetrievalTerms::contentTerms(query);
    // Each document gets an equal share, whatever its length: 10000 characters over 3 documents is
    // 3333 each. The floor of 1 keeps the share positive when there are more documents than
    // characters.
    const int budget = std::max(1, maxCharacters / int(attached.size()));
    QList<AssistEvidence::Document> result;
    for (const MeetingDocument &document : attached)
        result.append({document.name, excerpt(document.text, queryTerms, budget), false});
    return result;
}

std::expected<void, MeetingDocumentError> MeetingDocumentPolicy::validate(const QList<MeetingDocument> &existing,
                                                                          const QList<qint64> &additionalBytes)
{
    const MeetingDocumentError sizeError{u"Files must be at most 10 MB each and 25 MB total."_s};
    if (existing.size() + additionalBytes.size() > maxDocuments)
        return std::unexpected(MeetingDocumentError{u"Attach at most 5 documents per meeting."_s});
    qint64 total = 0;
    // Each new size is checked before it is added, so a negative one cannot lower the total.
    // Existing documents count towards the total but are not checked one by one again.
    for (qint64 bytes : additionalBytes) {
        if (bytes < 1 || bytes > maxFileBytes) return std::unexpected(sizeError);
        total += bytes;
    }
    for (const MeetingDocument &document : existing)
        total += document.byteCount;
    if (total > maxTotalBytes) return std::unexpected(sizeError);
    return {};
}

bool InterviewReadiness::canStart() const
{
    // audioEnabled is optional, and an unset value does not equal false, so only an explicit false
    // lifts the need for working audio. An error blocks the start either way.
    const bool audioOff = validatedSetup && validatedSetup->audioEnabled == false;
    return (audioOff || audioWorks) && !error;
}

bool InterviewReadiness::canStart(const InterviewSetup &setup) const
{
    // The check holds only for the setup it was made with; once the given setup differs from it,
    // this returns false.
    return canStart() && validatedSetup && *validatedSetup == setup;
}
