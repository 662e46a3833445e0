/*
 * Turns the texts and word lists around a meeting into one ranked vocabulary. build() feeds its
 * sources into a WeightMap, each under a fixed weight; weights add up, so a term found in several
 * places climbs. The ranking then goes to the catalog, which drops duplicates and applies the cap.
 * Free text first passes through the regular expressions of extractTerms, while word lists go in
 * as they are.
 */
#include "transcription/STTVocabularyBuilder.h"

#include "support/IcuRegex.h"
#include "support/Text.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr int maxTerms = 100;
constexpr int meetingDocumentPrefix = 12000;
constexpr int maxKnowledgeChunks = 120;

class WeightMap {
public:
    void bump(const QString &term, int weight)
    {
        const QString trimmed = term.trimmed();
        const int length = Text::graphemeCount(trimmed);
        // Length is counted in graphemes after trimming: 2 to 48 pass, so a single letter gains no
        // weight.
        if (length < 2 || length > 48) return;
        const QString key = Text::lowercased(trimmed);
        // The stop words are stored in lower case and looked up by the lowered key, so an entry
        // added with a capital would never match.
        if (STTVocabularyBuilder::stopwords().contains(key)) return;
        m_weights[key] += weight;
    }

    void bumpAll(const QStringList &terms, int weight)
    {
        for (const QString &term : terms)
            bump(term, weight);
    }

    // Heaviest first; equal weights by code point.
    QStringList ranked() const
    {
        QList<std::pair<QString, int>> entries;
        entries.reserve(m_weights.size());
        for (auto it = m_weights.cbegin(); it != m_weights.cend(); ++it)
            entries.append({it.key(), it.value()});
        std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
            // QHash iterates in no fixed order, so without the tie-break equal weights could
            // change places, and with them the terms that survive the cap.
            return a.second != b.second ? a.second > b.second : Text::codePointLess(a.first, b.first);
        });
        QStringList terms;
        terms.reserve(entries.size());
        for (const auto &[term, weight] : entries)
            terms.append(term);
        return terms;
    }

private:
    QHash<QString, int> m_weights;
};

} // namespace

namespace STTVocabularyBuilder {

const QSet<QString> &stopwords()
{
    static const QSet<QString> words = {
        "the",  "and",  "for",  "with",  "that",  "this",   "from", "your", "have",  "will",  "about", "into",  "their",
        "they", "were", "been", "would", "could", "should", "what", "when", "where", "which", "while", "using", "used",
        "also", "such", "more", "most",  "other", "some",   "than", "then", "them",  "these", "those",
    };
    return words;
}

QStringList extractTerms(const QString &text)
{
    static const IcuRegex backticked = IcuRegex::fromLiteral("`([^`]{2,40})`");
    static const QList<IcuRegex> patterns = {
        IcuRegex::fromLiteral("\\b[A-Z][a-z]+(?:[A-Z][a-z0-9]+)+\\b"),
        IcuRegex::fromLiteral("\\b[A-Z]{2,}(?:\\.[A-Z0-9]+)?\\b"),
        IcuRegex::fromLiteral("\\b(?:use[A-Z][a-zA-Z]+|React|Node\\.js|Next\\.js|TypeScript|JavaScript|PostgreSQL|"
                              "Kubernetes|Kafka|Redis)\\b"),
    };
    QStringList terms;
    for (const IcuRegex::Match &match : backticked.allMatches(text))
        terms.append(match.captured(1));
    for (const IcuRegex &pattern : patterns) {
        for (const IcuRegex::Match &match : pattern.allMatches(text))
            terms.append(match.captured());
    }
    return terms;
}

QStringList meetingTerms(const QStringList &documentTexts)
{
    QStringList candidates{QStringLiteral("Quillet")};
    for (const QString &text : documentTexts)
        candidates += extractTerms(Text::graphemePrefix(text, meetingDocumentPrefix));
    QStringList terms;
    QSet<QString> seen;
    for (const QString &term : std::as_const(candidates)) {
        const QString key = Text::lowercased(term);
        if (seen.contains(key)) continue;
        seen.insert(key);
        terms.append(term);
    }
    return terms;
}

int uniqueTermCount(const QString &text)
{
    // Counts without the length and stop-word filters of WeightMap; API, API and a backticked api
    // count as 1.
    QSet<QString> distinct;
    for (const QString &term : extractTerms(text))
        distinct.insert(Text::lowercased(term));
    return int(distinct.size());
}

STTVocabulary build(const STTVocabularySources &sources, const STTVocabularyCatalog &catalog)
{
    WeightMap weights;
    weights.bumpAll(catalog.coreTerms(), 3);
    weights.bumpAll(catalog.modeTerms(sources.modeId), 4);
    weights.bumpAll(sources.customWords, 5);
    // meetingTerms has already removed repeats, so a term gets 6 once, however many documents
    // mention it.
    weights.bumpAll(meetingTerms(sources.meetingDocumentTexts), 6);
    // Repeats do add up here: Kafka in backticks is caught by the backtick pattern and again by
    // the name pattern, giving 2 + 2 = 4.
    for (const QString &text : sources.modeFileTexts)
        weights.bumpAll(extractTerms(text), 2);
    if (sources.useKnowledgeBase) {
        for (const auto &chunk : sources.knowledgeChunks.mid(0, maxKnowledgeChunks)) {
            weights.bumpAll(extractTerms(chunk.text), 1);
            if (chunk.title) weights.bump(*chunk.title, 2);
        }
    }

    const QStringList ranked = weights.ranked();
    STTVocabulary vocabulary;
    vocabulary.modeId = sources.modeId;
    // Appending the custom words lets those the weight map refused, such as stop words or
    // one-letter words, still get in while there is room under the cap.
    vocabulary.contextualStrings = catalog.contextualStrings(sources.modeId, ranked + sources.customWords, maxTerms);
    vocabulary.extractedTermCount = int(ranked.size());
    return vocabulary;
}

} // namespace STTVocabularyBuilder
