/*
 * Picks from labelled transcript lines the question to answer, the lines to show and a mode to
 * suggest, using fixed word lists and patterns. A line loses its speaker label, is narrowed to its
 * last question, has its misheard terms corrected and is narrowed once more. The topic and
 * question tests decide which lines qualify, while the panel and the assist line read the
 * transcript from its end so that the newest qualifying line wins. The only lasting state is
 * constant lists and regexes, each built once.
 */
#include "transcription/TranscriptSegments.h"

#include "support/Text.h"
#include "transcription/STTVocabularyCatalog.h"

#include <algorithm>

namespace {

const QStringList speakerPrefixes = {"You:", "Remote:", "Interviewer:"};

// Entries here and in the phrase lists below must be lower case, since they are compared with
// lower-cased text.
const QStringList codingWords = {
    "react",
    "javascript",
    "typescript",
    "java",
    "node",
    "code",
    "function",
    "algorithm",
    "interview",
    "component",
    "hook",
    "api",
    "stream",
    "closure",
    "promise",
    "async",
    "array",
    "string",
    "object",
    "class",
    "interface",
    "dom",
    "jsx",
    "frontend",
    "backend",
    "leetcode",
    "complexity",
    "binary",
    "hash",
    "tree",
    "graph",
    "sql",
    "database",
    "delete operator",
    "property",
    "palindrome",
    "callback",
    "arrow function",
    "write a program",
    "write program",
    "implement",
    "delete property",
};

// Matched as whole words, so an inflection needs its own entry: "bees" is listed beside "bee", and
// "flowers" is not matched by "flower".
const QStringList offTopicPhrases = {
    "bee",
    "bees",
    "pollination",
    "flower",
    "hive",
    "honey",
    "documentary",
    "movie script",
    "narrator",
    "wildlife",
    "nature",
    "that was quite a journey",
    "interconnected everything",
    "planet earth",
    "national geographic",
    "ecosystem",
    "ripple through",
    "positive change moving forward",
    "thank you for that insight",
    "environment and our responsibilities",
    "implications of our actions",
    "diving deep into the implications",
    "positive impact moving forward",
    "brainstorm some actionable",
    "make a positive impact",
    "focus on how we can make",
};

// The trailing space ends the word: "whatever you like" is not opened by "what ".
const QStringList questionOpeners = {"what ",    "how ",     "why ",    "when ",     "where ",   "who ",
                                     "explain ", "tell me ", "define ", "describe ", "can you ", "could you "};

const QStringList fillerPhrases = {"okay",        "ok",          "yeah",       "yes",     "right",
                                   "sure",        "got it",      "i see",      "mm-hmm",  "uh-huh",
                                   "thank you",   "thanks",      "one moment", "hold on", "let me think",
                                   "interesting", "sounds good", "makes sense"};

// Every coding word, one word or several, counts wherever it occurs in the lower-cased text: "api" inside
// "capital" included.
bool containsTopicEntry(const QString &lower, const QStringList &entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&lower](const QString &entry) { return lower.contains(entry); });
}

// An off-topic phrase counts only as whole words: "bee" is not in "been", nor "hive" in "archive", so a
// question such as "What have you been working on?" stays on topic.
bool containsWholePhrase(const QString &lower, const QStringList &phrases)
{
    const auto wordCharacter = [&lower](qsizetype at) {
        return at >= 0 && at < lower.size() && lower.at(at).isLetterOrNumber();
    };
    return std::any_of(phrases.begin(), phrases.end(), [&](const QString &phrase) {
        // The search resumes one character after a failed hit, because a later one may stand
        // alone: in "been a bee" the hit at 0 is followed by "n", the one at 7 counts.
        for (qsizetype at = lower.indexOf(phrase); at >= 0; at = lower.indexOf(phrase, at + 1))
            if (!wordCharacter(at - 1) && !wordCharacter(at + phrase.size())) return true;
        return false;
    });
}

// Calls `visit` with each non-empty trimmed line of `transcript`, the newest first, until it returns
// false: the rules need only the last few lines of each side, and the transcript may be long.
template <typename Visit> void visitLinesFromEnd(const QString &transcript, Visit visit)
{
    qsizetype end = transcript.size();
    while (end > 0) {
        // The loop's guard keeps the start index at 0 or more; Qt would read -1 as the last
        // character. For "a\nb", end is 3 and the newline is at 1, giving "b"; then end is 1, no
        // newline is found, and -1 + 1 starts the slice at 0, giving "a".
        const qsizetype newline = transcript.lastIndexOf(QLatin1Char('\n'), end - 1);
        const QStringView line = QStringView(transcript).sliced(newline + 1, end - newline - 1).trimmed();
        if (!line.isEmpty() && !visit(line)) return;
        end = std::max<qsizetype>(newline, 0);
    }
}

// The word boundaries leave longer words alone: "virtual domains" stays as it is.
QList<TranscriptSegments::CompiledFix> builtInRules()
{
    return TranscriptSegments::compileFixes({
        {"(?i)\\bvirtual\\s+domain\\b", "virtual DOM"},
        {"(?i)\\breact\\s+domain\\b", "React DOM"},
        {"(?i)\\bthe\\s+virtual\\s+domain\\b", "the virtual DOM"},
        {"(?i)\\bdomain\\s+in\\s+react\\b", "DOM in React"},
        {"(?i)\\bjavascript\\b", "JavaScript"},
        {"(?i)\\btypescript\\b", "TypeScript"},
    });
}

} // namespace

namespace TranscriptSegments {

// Labels match with their exact case, and only one is removed: "You: Remote: hi" becomes "Remote:
// hi". A line holding just a label gives an empty string, which callers must expect.
QString stripSpeakerPrefix(const QString &line)
{
    const QString trimmed = line.trimmed();
    for (const QString &prefix : speakerPrefixes) {
        if (trimmed.startsWith(prefix)) return trimmed.mid(prefix.size()).trimmed();
    }
    return trimmed;
}

// A full stop does not end an utterance: "It works. Why? Good" gives "It works. Why?" and "Good".
// The closing mark stays with its text, while a newline is trimmed away.
QStringList utterances(const QString &text)
{
    const QString trimmed = text.trimmed();
    QStringList result;
    QString buffer;
    for (const QChar c : trimmed) {
        buffer.append(c);
        if (c == QLatin1Char('?') || c == QLatin1Char('!') || c == QLatin1Char('\n')) {
            const QString utterance = buffer.trimmed();
            if (!utterance.isEmpty()) result.append(utterance);
            buffer.clear();
        }
    }
    const QString rest = buffer.trimmed();
    if (!rest.isEmpty()) result.append(rest);
    return result;
}

QStringList questionSegments(const QString &text)
{
    // A segment runs from an opener up to the next "?", "." or "!", leaving the mark out, and may
    // cross a newline. Openers inside it start no segment of their own: "what is a hook and how
    // does it work?" is one segment.
    static const IcuRegex opener = IcuRegex::fromLiteral(
        "(?i)\\b(what is|what's|how does|how do|how would|who is|explain|tell me about)\\s+[^?.!]+");
    QStringList segments;
    for (const IcuRegex::Match &match : opener.allMatches(text))
        segments.append(match.captured().trimmed());
    // Without an opener the utterances stand in, so a caller cannot take the result as proof that
    // something was asked.
    return segments.isEmpty() ? utterances(text) : segments;
}

QString latestQuestion(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    const QStringList segments = questionSegments(trimmed);
    // An opener outranks what is said after it: "What is a closure? Nice." gives "What is a
    // closure". Only text without openers yields its last utterance, question or not.
    if (!segments.isEmpty() && !segments.last().isEmpty()) return segments.last();
    const QStringList spoken = utterances(trimmed);
    if (!spoken.isEmpty() && !spoken.last().isEmpty()) return spoken.last();
    return trimmed;
}

QString compressRepeatingPhrases(const QString &text)
{
    static const IcuRegex openerCount =
        IcuRegex::fromLiteral("(?i)\\b(what is|what's|how does|who is|explain|tell me about)\\b");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return trimmed;
    const QStringList segments = questionSegments(trimmed);
    // With no opener these segments are plain utterances, so "Hello! Bye" is reduced to "Bye"
    // here.
    if (segments.size() >= 2) return segments.last();
    const QList<IcuRegex::Match> openers = openerCount.allMatches(trimmed);
    // This is for a stuttered opener inside a single segment: "what is what is what is a closure"
    // has three and is cut to "what is a closure". Two are left alone, since "explain what is a
    // closure" is a natural sentence.
    if (openers.size() <= 2) return trimmed;
    return trimmed.mid(openers.last().start()).trimmed();
}

QList<CompiledFix> compileFixes(const QList<HomophoneFix> &fixes)
{
    QList<CompiledFix> compiled;
    for (const HomophoneFix &fix : fixes) {
        if (auto regex = IcuRegex::compile(fix.pattern)) compiled.append({*std::move(regex), fix.replacement});
    }
    return compiled;
}

QString normalizeTechnicalTerms(const QString &text, const QList<CompiledFix> &fixes)
{
    static const QList<CompiledFix> fallback = builtInRules();
    QString result = text;
    // Each fix works on the result of those before it, so reordering the list can change the text.
    // An empty list selects the built-in rules and therefore cannot be used to turn corrections
    // off.
    for (const CompiledFix &fix : fixes.isEmpty() ? fallback : fixes)
        result = fix.regex.replaceAll(result, fix.replacement);
    return result;
}

QString normalizeTechnicalTerms(const QString &text)
{
    // The list is taken at the first call, so a later change to the catalog's corrections does not
    // reach it. If none compiles, the built-in rules apply.
    static const QList<CompiledFix> fixes = compileFixes(STTVocabularyCatalog::shared().homophoneFixes());
    return normalizeTechnicalTerms(text, fixes);
}

QString latestUtterance(const QString &text)
{
    // With the built-in rules, "You: what is react domain?" loses its label, passes the
    // compression unchanged, becomes "what is React DOM?" and ends as "what is React DOM". The
    // label goes first so that it cannot end up in an utterance.
    return latestQuestion(normalizeTechnicalTerms(compressRepeatingPhrases(stripSpeakerPrefix(text))));
}

bool isCodingRelevant(const QString &text)
{
    return containsTopicEntry(Text::lowercased(text), codingWords);
}

bool isLikelyOffTopic(const QString &text)
{
    // One coding word overrides any off-topic phrase: "the nature of closures" contains "nature"
    // but also "closure", so it stays on topic.
    return containsWholePhrase(Text::lowercased(text), offTopicPhrases) && !isCodingRelevant(text);
}

bool looksLikeQuestion(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Counted with the question mark: "Why?" has four characters and passes, "Ok?" has three and
    // does not.
    if (Text::graphemeCount(trimmed) < 4) return false;
    if (trimmed.endsWith(QLatin1Char('?'))) return true;
    const QString lower = Text::lowercased(trimmed);
    return std::any_of(questionOpeners.cbegin(), questionOpeners.cend(),
                       [&](const QString &opener) { return lower.startsWith(opener); });
}

bool isLikelyFiller(const QString &text)
{
    const QString lower = Text::lowercased(stripSpeakerPrefix(text)).trimmed();
    // The length test comes before the topic test, so "use sql", at seven characters, is filler
    // despite its coding word.
    if (lower.isEmpty() || Text::graphemeCount(lower) < 8) return true;
    for (const QString &filler : fillerPhrases) {
        // Punctuation after the phrase settles it, whatever follows. A space does not: "right now
        // we use React" goes on to the word count.
        if (lower == filler || lower.startsWith(filler + QLatin1Char('.')) ||
            lower.startsWith(filler + QLatin1Char(',')))
            return true;
    }
    // Up to three words must earn their place: "binary search" is kept for its coding word, "very
    // nice work" is filler.
    if (Text::whitespaceWords(lower).size() > 3) return false;
    return !looksLikeQuestion(lower) && !isCodingRelevant(lower);
}

FocusTranscriptLines focusPanel(const QString &transcript, const QString &latestLine, int maxLinesPerSection)
{
    const qsizetype keep = std::max(maxLinesPerSection, 0);
    // The newest line of each side is wanted even when none is kept: the latest line is compared with it.
    const qsizetype wanted = std::max<qsizetype>(keep, 1);
    QStringList you; // newest first until reversed below
    QStringList meeting;
    visitLinesFromEnd(transcript, [&](QStringView line) {
        if (line.startsWith(u"You:")) {
            if (you.size() < wanted)
                if (const QString stripped = stripSpeakerPrefix(line.toString()); !stripped.isEmpty())
                    you.append(stripped);
        } else if (line.startsWith(u"Remote:") || line.startsWith(u"Interviewer:")) {
            if (meeting.size() < wanted)
                if (const QString stripped = stripSpeakerPrefix(line.toString());
                    !stripped.isEmpty() && !isLikelyOffTopic(stripped))
                    meeting.append(stripped);
        }
        // The walk ends only when both sides have enough, so a transcript in which one side never
        // speaks is read to its start.
        return you.size() < wanted || meeting.size() < wanted;
    });
    std::reverse(you.begin(), you.end());
    std::reverse(meeting.begin(), meeting.end());

    const QString latest = stripSpeakerPrefix(latestLine);
    if (!latest.isEmpty()) {
        // The latest line may already be the transcript's newest on its side; comparing them keeps
        // it from appearing twice.
        const auto isLast = [&](const QStringList &list) { return !list.isEmpty() && list.last() == latest; };
        if (latestLine.startsWith(u"You:")) {
            if (!isLast(you)) you.append(latest);
        } else if (latestLine.startsWith(u"Remote:") || latestLine.startsWith(u"Interviewer:")) {
            // An unlabelled latest line, handled in the next branch, is credited to "You", but
            // only if it asks something or mentions coding.
            if (!isLikelyOffTopic(latest) && !isLast(meeting)) meeting.append(latest);
        } else if ((looksLikeQuestion(latest) || isCodingRelevant(latest)) && !isLast(you)) {
            you.append(latest);
        }
    }

    FocusTranscriptLines focus;
    // Appending the latest line can leave one more than `keep`, so the oldest go: four lines with
    // a `keep` of 3 start at index 1. A `keep` of 0 starts at the end and leaves nothing, so the
    // latest-line fields are not set either.
    focus.youLines = you.mid(std::max<qsizetype>(you.size() - keep, 0));
    focus.meetingLines = meeting.mid(std::max<qsizetype>(meeting.size() - keep, 0));
    if (!focus.youLines.isEmpty()) focus.latestYouLine = focus.youLines.last();
    if (!focus.meetingLines.isEmpty()) focus.latestMeetingLine = focus.meetingLines.last();
    return focus;
}

QString bestAssistLine(const QString &transcript, const QString &latestLine, const QString &modeId)
{
    // The newest line of the transcript that `pick` takes, as an utterance; none when it takes none.
    const auto newest = [&transcript](auto pick) {
        std::optional<QString> found;
        visitLinesFromEnd(transcript, [&](QStringView line) {
            // Rules are tested on the stripped line, and only the chosen one pays for the regex
            // work of `latestUtterance`.
            if (std::optional<QString> picked = pick(line)) found = latestUtterance(*picked);
            return !found;
        });
        return found;
    };

    // In these modes a suitable "You:" line wins even over a newer "Remote:" line. The remote side
    // is consulted second and needs a coding word; a question alone is not enough.
    if (modeId == QLatin1String("coding") || modeId == QLatin1String("interview")) {
        if (const std::optional<QString> asked = newest([](QStringView line) -> std::optional<QString> {
                if (!line.startsWith(u"You:")) return std::nullopt;
                const QString stripped = stripSpeakerPrefix(line.toString());
                if (isLikelyOffTopic(stripped) || !(isCodingRelevant(stripped) || looksLikeQuestion(stripped)))
                    return std::nullopt;
                return stripped;
            }))
            return *asked;
        if (const std::optional<QString> coding = newest([](QStringView line) -> std::optional<QString> {
                if (!line.startsWith(u"Remote:")) return std::nullopt;
                const QString stripped = stripSpeakerPrefix(line.toString());
                if (isLikelyOffTopic(stripped) || !isCodingRelevant(stripped)) return std::nullopt;
                return stripped;
            }))
            return *coding;
    }

    // An off-topic latest line is replaced by the newest coding line or question from any speaker,
    // or by an empty string if there is none. Otherwise the latest line is used even when the
    // mode's searches above found nothing.
    if (isLikelyOffTopic(stripSpeakerPrefix(latestLine)))
        return newest([](QStringView line) -> std::optional<QString> {
                   const QString stripped = stripSpeakerPrefix(line.toString());
                   if (isLikelyOffTopic(stripped) || !(isCodingRelevant(stripped) || looksLikeQuestion(stripped)))
                       return std::nullopt;
                   return stripped;
               })
            .value_or(QString());
    return latestUtterance(latestLine);
}

std::optional<QString> suggestedModeId(const QString &transcript, const QString &latestLine,
                                       const QString &currentModeId)
{
    const FocusTranscriptLines focus = focusPanel(transcript, latestLine, 3);
    // The latest line can occur twice in the joined text, which does not matter to tests that only
    // look for a phrase.
    const QString joined =
        QStringList{stripSpeakerPrefix(latestLine), focus.latestYouLine, focus.latestMeetingLine}.join(
            QLatin1Char(' '));
    if (joined.trimmed().isEmpty()) return std::nullopt;
    const QString text = Text::lowercased(joined);
    const auto has = [&](const char *phrase) { return text.contains(QLatin1String(phrase)); };

    // The order sets the priority, with the broad coding test last. A mode already active skips
    // its own test but not the later ones: in "behavioral", "leadership story about our api"
    // suggests "coding".
    if (currentModeId != QLatin1String("behavioral") && (has("tell me about a time") || has("star method") ||
                                                         (has("conflict") && has("team")) || has("leadership story")))
        return QStringLiteral("behavioral");
    if (currentModeId != QLatin1String("system_design") &&
        (has("system design") || has("design twitter") || has("design url shortener")))
        return QStringLiteral("system_design");
    if (currentModeId != QLatin1String("coding") && isCodingRelevant(text)) return QStringLiteral("coding");
    return std::nullopt;
}

} // namespace TranscriptSegments
