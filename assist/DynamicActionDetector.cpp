/*
 * Matches keyword lists against the latest conversation lines and the current mode to choose which
 * quick actions to offer. One pass does it all: detect() builds a lower-case focus text, settles
 * on the question to answer, collects candidates in a fixed order and trims them to three. The
 * small builder functions supply the wording of each action. No state is kept between calls, so
 * the result follows from the arguments and the constant lists.
 */
#include "assist/DynamicActionDetector.h"

#include "support/Text.h"
#include "transcription/TranscriptSegments.h"

#include <QSet>

#include <algorithm>

namespace {

const QStringList behavioralPhrases = {"tell me about a time",
                                       "describe a situation",
                                       "give me an example",
                                       "conflict",
                                       "challenge",
                                       "failure",
                                       "mistake",
                                       "leadership",
                                       "worked with a difficult",
                                       "disagreement"};

const QStringList objectionPhrases = {"too expensive", "not sure",       "competitor",   "already have",
                                      "budget",        "think about it", "send me info", "not interested",
                                      "why should we", "concern",        "hesitant"};

// In the lecture and team_meet modes one of these is enough; in other modes a factCheckTriggers
// phrase must be present too. There "according to him" offers no fact check, while "according to
// research" does.
const QStringList factCheckWords = {"percent",    "%",        "study",     "research",
                                    "is it true", "actually", "statistic", "data shows"};

const QStringList factCheckTriggers = {"percent", "study shows", "according to"};

// Plain case-sensitive substring search: `lower` must already be lower case, as the lists are. A
// phrase also matches inside a longer word, such as "budget" in "budgeting".
bool containsAny(const QString &lower, const QStringList &phrases)
{
    return std::any_of(phrases.cbegin(), phrases.cend(), [&](const QString &phrase) { return lower.contains(phrase); });
}

DynamicAction codingAnswer(const QString &question)
{
    // Fields are filled by position, so this must follow the member order of DynamicAction. The
    // question travels as the prompt, and the closing {} leaves detectedQuestion unset.
    return {"coding_answer", "Solve coding Q", "chevron.left.forwardslash.chevron.right", question, "direct_chat", {}};
}

DynamicAction answer(const QString &question)
{
    return {"answer", "Answer", "sparkles", question, "direct_chat", {}};
}

DynamicAction starStory()
{
    return {"star_story",
            "STAR story",
            "heart.text.square",
            "Give me a STAR-format behavioral answer I can say out loud for what was just asked. One concrete story "
            "from my background.",
            "what_to_say",
            {}};
}

DynamicAction handleObjection()
{
    return {"handle_objection",
            "Handle objection",
            "shield.lefthalf.filled",
            "Help me handle this objection calmly. Give exact words I can say out loud on the call.",
            "what_to_say",
            {}};
}

DynamicAction factCheck()
{
    return {"fact_check",
            "Fact check",
            "checkmark.seal",
            "Fact-check the claim just made in the meeting. Say what's accurate, what's missing, and one line I "
            "can say if challenged.",
            "assist",
            {}};
}

} // namespace

namespace DynamicActionDetector {

QList<DynamicAction> detect(const QString &transcript, const QString &latestLine, const QString &modeId,
                            const QString &detectedQuestion)
{
    using namespace TranscriptSegments;
    const FocusTranscriptLines focus = focusPanel(transcript, latestLine, 3);
    const QString focusText = Text::lowercased(
        QStringList{detectedQuestion, focus.latestYouLine, focus.latestMeetingLine, stripSpeakerPrefix(latestLine)}
            .join(QLatin1Char(' ')));
    if (focusText.trimmed().isEmpty()) return {};
    // A question the caller already detected wins over one picked from the transcript.
    const QString question =
        detectedQuestion.isEmpty() ? bestAssistLine(transcript, latestLine, modeId) : detectedQuestion;
    const auto modeIs = [&](std::initializer_list<const char *> ids) {
        return std::any_of(ids.begin(), ids.end(), [&](const char *id) { return modeId == QLatin1String(id); });
    };

    QList<DynamicAction> candidates;
    if (!question.isEmpty() && (looksLikeQuestion(question) || isCodingRelevant(question))) {
        // Coding mode turns any question into a coding one; elsewhere the content of the question
        // decides.
        const bool coding = modeId == QLatin1String("coding") || isCodingRelevant(question);
        candidates.append(coding ? codingAnswer(question) : answer(question));
    }
    if (modeIs({"behavioral", "interview"}) && containsAny(focusText, behavioralPhrases))
        candidates.append(starStory());
    if (modeIs({"sales", "recruiting"}) && containsAny(focusText, objectionPhrases))
        candidates.append(handleObjection());
    if ((modeIs({"lecture", "team_meet"}) || containsAny(focusText, factCheckTriggers)) &&
        containsAny(focusText, factCheckWords))
        candidates.append(factCheck());
    // A line that neither looks like a question nor matched a keyword rule still gets the plain
    // answer, even in coding mode.
    if (candidates.isEmpty() && !question.isEmpty()) candidates.append(answer(question));

    // Candidate order is priority: the first of equal ids stays, and the list stops at three.
    QList<DynamicAction> actions;
    QSet<QString> ids;
    for (const DynamicAction &action : std::as_const(candidates)) {
        if (ids.contains(action.id)) continue;
        ids.insert(action.id);
        actions.append(action);
        if (actions.size() == 3) break;
    }
    return actions;
}

} // namespace DynamicActionDetector
