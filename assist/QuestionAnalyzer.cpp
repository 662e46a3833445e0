/*
 * Finds the questions in one spoken line by splitting it into clauses and scoring each with word
 * lists. analyze() drives the work: it removes the speaker prefix, has segments() cut the line,
 * passes each clause to score() and keeps those reaching 2 points, in spoken order and without
 * duplicates. Word comparisons go through normalizedToken() and whole-phrase comparisons through
 * normalizedKey(), so table entries must be written in the form those functions produce. The
 * tables are constant and no state survives a call.
 */
#include "assist/QuestionAnalyzer.h"

#include "assist/QuestionDetectionService.h"
#include "support/Text.h"
#include "transcription/TranscriptSegments.h"

#include <QSet>

#include <algorithm>

namespace {

// Worth 2.6 points as the first word, enough to pass the threshold of 2 alone. These words also
// mark places where a run-on line may be split.
const QSet<QString> &strongOpeners()
{
    static const QSet<QString> words = {"what",  "what's", "how",     "why",      "which",  "who",  "whom", "whose",
                                        "where", "when",   "explain", "describe", "define", "tell", "walk", "compare"};
    return words;
}

// Requests rather than questions: worth 2.2 points at the start, but not used as split points.
// Without a question mark the cleaned text ends in a full stop.
const QSet<QString> &taskOpeners()
{
    static const QSet<QString> words = {"write",     "implement", "find",    "create", "design",  "build",
                                        "solve",     "try",       "give",    "return", "compute", "calculate",
                                        "reverse",   "print",     "list",    "name",   "given",   "complete",
                                        "determine", "identify",  "convert", "output"};
    return words;
}

// These also begin or sit inside ordinary statements, so they count only when a word from
// auxSubjects() follows within two words.
const QSet<QString> &weakAux()
{
    static const QSet<QString> words = {"is",     "are",   "do",   "does", "can", "could",
                                        "should", "would", "will", "did",  "has", "have"};
    return words;
}

const QSet<QString> &auxSubjects()
{
    static const QSet<QString> words = {"it",  "this", "that", "there",  "you",     "we",   "they", "i",
                                        "the", "a",    "an",   "anyone", "someone", "your", "my"};
    return words;
}

// Built on first use from the other two tables, whose own function-local statics are then ready
// whatever the initialisation order.
const QSet<QString> &boundaryMarkers()
{
    static const QSet<QString> words = strongOpeners() + weakAux();
    return words;
}

// A marker right after one of these words continues the clause. In "what is a mutex and how does
// it work", the "and" prevents a split before "how", and "how" prevents one before "does".
const QSet<QString> &continuationBlacklist()
{
    static const QSet<QString> words = {"me", "us",      "you",  "know", "sure", "about", "of", "on",
                                        "in", "that",    "what", "how",  "why",  "and",   "or", "to",
                                        "if", "whether", "so",   "is",   "was",  "be"};
    return words;
}

// Compared with the result of normalizedKey(), so entries need lower case, single spaces and no
// punctuation. An apostrophe would have to be written as a space.
const QSet<QString> &backchannelPhrases()
{
    static const QSet<QString> phrases = {
        "can you hear me",
        "are you with me",
        "does that make sense",
        "make sense",
        "makes sense",
        "is that okay",
        "is that ok",
        "sound good",
        "sounds good",
        "any questions",
        "you there",
        "are you there",
        "am i audible",
        "can you see my screen",
        "is my screen visible",
        "can you see this",
    };
    return phrases;
}

const QStringList leadingFillers = {
    "so",
    "okay",
    "ok",
    "um",
    "uh",
    "well",
    "yeah",
    "alright",
    "right",
    "now",
    "and",
    "but",
    "also",
    "next",
    "first",
    "secondly",
    "you know",
    "i mean",
    "let me ask you",
    "next question",
    "moving on",
    "one more question",
    "the next question is",
    "my question is",
};

const QStringList trailingTags = {"right",      "you know", "okay", "ok", "correct",         "isn't it",
                                  "doesn't it", "no",       "yeah", "eh", "isn't that right"};

// Requests that often follow an introduction. score() gives points for them only when something
// precedes the phrase.
const QStringList embeddedAskPhrases = {
    "tell me about",        "walk me through", "can you explain",    "can you tell",
    "could you explain",    "could you walk",  "i'd like you to",    "i want you to",
    "your experience with", "talk about your", "give me an example",
};

// Combining marks count as part of a word; otherwise an accent stored as a separate code point
// would split it.
bool isAlphanumeric(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// The code points of `text` with their UTF-16 offsets.
struct CodePoint {
    char32_t value;
    qsizetype start;
    // Exclusive, so `end - start` is the length: 2 for a surrogate pair, otherwise 1.
    qsizetype end;
};

QList<CodePoint> codePoints(const QString &text)
{
    QList<CodePoint> points;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        char32_t value = text.at(i).unicode();
        // An unpaired surrogate falls through and is kept as a code point of its own, so malformed
        // text still advances the loop.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            value = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        ++i;
        points.append({value, start, i});
    }
    return points;
}

} // namespace

namespace QuestionAnalyzer {

// Trims the outside of a word but keeps what lies between its first and last alphanumeric
// character: "What's," gives "what's" and "C++" gives "c". A word of symbols alone gives an empty
// token.
QString normalizedToken(const QString &word)
{
    const QString lower = Text::lowercased(word);
    const QList<CodePoint> points = codePoints(lower);
    const auto first =
        std::find_if(points.cbegin(), points.cend(), [](const CodePoint &p) { return isAlphanumeric(p.value); });
    if (first == points.cend()) return {};
    // The forward search succeeded, so this one must find something too and needs no end check.
    const auto last =
        std::find_if(points.crbegin(), points.crend(), [](const CodePoint &p) { return isAlphanumeric(p.value); });
    return lower.mid(first->start, last->end - first->start);
}

// Unlike normalizedToken(), this also breaks at punctuation inside words: "What's up?" becomes
// "what s up". Texts that differ only in case, spacing or punctuation share a key.
QString normalizedKey(const QString &text)
{
    QStringList pieces;
    QString piece;
    const QString lower = Text::lowercased(text);
    for (const CodePoint &point : codePoints(lower)) {
        if (isAlphanumeric(point.value)) {
            piece += lower.mid(point.start, point.end - point.start);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty()) pieces.append(piece);
    return pieces.join(QLatin1Char(' '));
}

// Removes one filler per round and starts over, since fillers pile up: "So, um, what is it?"
// becomes "um, what is it?" and then "what is it?". The required separator keeps "so" from cutting
// into "some". Each cut shortens the text, so the loop ends.
QString stripLeadingFillers(const QString &text)
{
    static const QStringList separators = {", ", " ", ". "};
    QString current = text.trimmed();
    for (bool cut = true; cut;) {
        cut = false;
        const QString lower = Text::lowercased(current);
        for (const QString &filler : leadingFillers) {
            for (const QString &separator : separators) {
                const QString prefix = filler + separator;
                if (lower.startsWith(prefix) && prefix.size() < current.size()) {
                    current = current.mid(prefix.size()).trimmed();
                    cut = true;
                    break;
                }
            }
            if (cut) break;
        }
    }
    return current;
}

QString stripTrailingTagQuestion(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QString lower = Text::lowercased(trimmed);
    for (const QString &tag : trailingTags) {
        // Without a question mark the tag needs a comma before it: "that is right" stays whole,
        // while "you used a cache, right" loses its ending. The size check keeps a tag from
        // consuming the entire text.
        for (const QString &suffix : {", " + tag + "?", " " + tag + "?", ", " + tag, "," + tag + "?"}) {
            if (lower.endsWith(suffix) && suffix.size() < trimmed.size())
                return trimmed.left(trimmed.size() - suffix.size()).trimmed();
        }
    }
    return trimmed;
}

QString collapseImmediateRepeats(const QString &text)
{
    const QStringList words = Text::whitespaceWords(text);
    if (words.size() < 2) return text;
    QStringList kept;
    for (const QString &word : words) {
        const QString token = normalizedToken(word);
        // Compares with the last word kept, so three repeats also shrink to one. One-letter tokens
        // stay, and so do symbol-only words, whose tokens are empty.
        if (!kept.isEmpty() && token.size() >= 2 && normalizedToken(kept.last()) == token) continue;
        kept.append(word);
    }
    return kept.join(QLatin1Char(' '));
}

// Produces the display form: "so what is a mutex?!" loses "so" and both closing marks, then gains
// a capital and a single "?". Text made only of closing punctuation comes back empty, which
// score() treats as no question.
QString clean(const QString &text, bool interrogative)
{
    QString cleaned = collapseImmediateRepeats(stripLeadingFillers(text)).trimmed();
    static const QString closing = QStringLiteral(",.!?");
    while (!cleaned.isEmpty() && closing.contains(cleaned.back()))
        cleaned.chop(1);
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty()) return {};
    const QString first = Text::graphemePrefix(cleaned, 1);
    // The remainder starts at the length of the original first character, because upper-casing can
    // lengthen it.
    return Text::uppercased(first) + cleaned.mid(first.size()) + (interrogative ? QLatin1Char('?') : QLatin1Char('.'));
}

QStringList segments(const QString &text)
{
    QStringList sentences = Text::sentences(text);
    if (sentences.isEmpty()) sentences = {text};
    QStringList result;
    for (const QString &sentence : std::as_const(sentences)) {
        const QStringList words = Text::whitespaceWords(sentence);
        const auto markers = std::count_if(words.cbegin(), words.cend(), [](const QString &word) {
            return boundaryMarkers().contains(normalizedToken(word));
        });
        // Long sentences and those with two or more markers may hold several questions, as speech
        // recognition often omits punctuation. Being sent there does not force a split.
        if (words.size() > 14 || markers >= 2)
            result += resegmentRunOn(sentence);
        else
            result.append(sentence);
    }
    return result;
}

// Starts a new clause at a marker word if the current clause has more than two words or the
// previous word ends in a comma. "What is a mutex how does it work" splits before "how"; "does"
// then stays, because its clause has just one word.
QStringList resegmentRunOn(const QString &text)
{
    const QStringList words = Text::whitespaceWords(text);
    if (words.size() < 4) return {text};
    QList<QStringList> clauses{{}};
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString token = normalizedToken(words[i]);
        // Refers into `clauses`, so it must not be used after the append below, which can move the
        // lists.
        const QStringList &current = clauses.last();
        bool startsClause = i > 0 && boundaryMarkers().contains(token) && !current.isEmpty() &&
                            (current.size() > 2 || words[i - 1].endsWith(QLatin1Char(','))) &&
                            !continuationBlacklist().contains(normalizedToken(words[i - 1]));
        // "When" and "where" often introduce a subordinate clause. "When does it run" may split,
        // "when you start it" may not.
        if (startsClause && (token == QLatin1String("when") || token == QLatin1String("where")))
            startsClause = i + 1 < words.size() && weakAux().contains(normalizedToken(words[i + 1]));
        // An auxiliary splits only with a subject among the next two words: "can you" qualifies,
        // while "can" in "the service can retry requests" does not.
        if (startsClause && weakAux().contains(token)) {
            startsClause = false;
            for (qsizetype next = i + 1; next < std::min(i + 3, words.size()); ++next)
                startsClause = startsClause || auxSubjects().contains(normalizedToken(words[next]));
        }
        if (startsClause) clauses.append(QStringList());
        clauses.last().append(words[i]);
    }
    QStringList result;
    for (const QStringList &clause : std::as_const(clauses)) {
        if (!clause.isEmpty()) result.append(clause.join(QLatin1Char(' ')));
    }
    return result.isEmpty() ? QStringList{text} : result;
}

bool isRhetoricalOrBackchannel(const QString &text)
{
    // The backchannel test needs the whole text to match: "Does that make sense?" is dropped, but
    // the same words with more after them are scored.
    return TranscriptSegments::isLikelyFiller(text) || backchannelPhrases().contains(normalizedKey(text));
}

// Adds up the evidence for one clause and records the reasons. "So, what is a mutex?" gets 3 for
// the mark, 2.6 for "what" and 0.5 for its four words, 6.1 before any coding or off-topic
// adjustment. The threshold is applied in analyze(), so low and negative scores are returned too.
std::optional<SpokenQuestion> score(const QString &clause)
{
    const QString s0 = stripLeadingFillers(clause).trimmed();
    if (s0.isEmpty() || isRhetoricalOrBackchannel(s0)) return std::nullopt;
    const QString stripped = stripTrailingTagQuestion(s0);
    const bool tagStripped = stripped != s0;
    const QString s = stripped.trimmed();
    if (s.isEmpty()) return std::nullopt;

    const QString lower = Text::lowercased(s);
    const QStringList words = Text::whitespaceWords(s);
    const QString first = words.isEmpty() ? QString() : normalizedToken(words.first());
    const auto wordToken = [&](qsizetype index) {
        return index < words.size() ? normalizedToken(words[index]) : QString();
    };

    QStringList reasons;
    double total = 0;
    // Removing a tag also removes its question mark, so `s0` is checked as well. "You used a
    // cache, right?" therefore earns these points and has to be dropped by the tag check further
    // down.
    const bool questionMark = s0.endsWith(QLatin1Char('?')) || s.endsWith(QLatin1Char('?'));
    if (questionMark) {
        total = 3;
        reasons << "?";
    }
    bool opener = true;
    // Only one opener group can score. An auxiliary start gets 1.6, so "can you open the file"
    // passes without a question mark only thanks to the length bonus: 2.1 in total.
    if (strongOpeners().contains(first)) {
        total += 2.6;
        reasons << "opener:" + first;
    } else if (taskOpeners().contains(first)) {
        total += 2.2;
        reasons << "task:" + first;
    } else if (weakAux().contains(first) && words.size() >= 4 &&
               (auxSubjects().contains(wordToken(1)) || auxSubjects().contains(wordToken(2)))) {
        total += 1.6;
        reasons << "aux:" + first;
    } else {
        opener = false;
    }
    bool embedded = false;
    for (const QString &phrase : embeddedAskPhrases) {
        const qsizetype at = lower.indexOf(phrase);
        if (at < 0) continue;
        // The first listed phrase found settles this. At position 0 it earns nothing here, since
        // the opener rules look at the start of the clause.
        embedded = at > 0;
        break;
    }
    if (embedded) {
        total += 2;
        reasons << "embedded";
    }
    // Pattern words in a plain statement are not evidence of a question, so they need an opener or
    // a question mark first.
    if (opener || questionMark) {
        const QStringList &patterns = QuestionDetectionService::codingPatterns();
        if (std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString &p) { return lower.contains(p); })) {
            total += 1.5;
            reasons << "coding-pattern";
        }
    }
    if (TranscriptSegments::isCodingRelevant(s)) {
        total += 0.6;
        reasons << "coding-topic";
    }
    const qsizetype count = words.size();
    // "Explain that" falls to 0.6 and is rejected; with a question mark it keeps 3.6.
    if (count <= 2) {
        total -= 2;
        reasons << "too-short";
    }
    // Three words, or 41 to 60, bring neither a bonus nor a penalty.
    if (count >= 4 && count <= 40) {
        total += 0.5;
        reasons << "length";
    }
    if (count >= 61) {
        total -= 1;
        reasons << "run-on";
    }
    if (TranscriptSegments::isLikelyOffTopic(s)) {
        total -= 2.5;
        reasons << "off-topic";
    }

    // A statement whose only question sign was a trailing tag ("…, right?") is not a question.
    if (tagStripped && !opener && !s.endsWith(QLatin1Char('?')) && !embedded) return std::nullopt;
    // Decides the closing mark only and does not change the score. "Write a parser" ends in a full
    // stop, "Explain a parser" in a question mark.
    const bool interrogative =
        questionMark || strongOpeners().contains(first) || (weakAux().contains(first) && opener) || embedded;
    const QString text = clean(s, interrogative);
    if (text.isEmpty()) return std::nullopt;
    return SpokenQuestion{text, total, reasons.join(QLatin1Char(','))};
}

QList<SpokenQuestion> analyze(const QString &finalLine)
{
    const QString line = TranscriptSegments::stripSpeakerPrefix(finalLine).trimmed();
    if (line.isEmpty()) return {};
    QList<SpokenQuestion> questions;
    QSet<QString> keys;
    for (const QString &segment : segments(line)) {
        const auto question = score(segment);
        if (!question || question->score < 2) continue;
        // The key comes from the cleaned text, so repeats differing in fillers or punctuation
        // collapse. The first one stays, even if a later one scored higher.
        const QString key = normalizedKey(question->text);
        if (key.isEmpty() || keys.contains(key)) continue;
        keys.insert(key);
        questions.append(*question);
    }
    return questions;
}

} // namespace QuestionAnalyzer
