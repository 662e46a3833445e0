/*
 * Checks how speech transcripts are corrected, split into questions and mined for vocabulary,
 * mostly by comparing results with literal expectations. Most test functions take their rows from
 * a partner with the same name plus "_data", so a new case usually needs just a new row. The rule
 * and catalog tests feed JSON literals to the decoders, while one test loads the bundled
 * resources. The builder tests put a source struct and a catalog into the ranking and compare the
 * exact order and the term count. The main function creates the application object first, then
 * runs these tests and the live ones and joins both results into one exit code.
 */
#include "support/IcuRegex.h"
#include "transcription/ModeFileTextReader.h"
#include "transcription/STTHomophoneRules.h"
#include "transcription/STTVocabularyBuilder.h"
#include "transcription/STTVocabularyCatalog.h"
#include "transcription/STTVocabularyNotifications.h"
#include "transcription/TranscriptSegments.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TranscriptSegments;

// The ranking test passes this struct through a test data column, which stores values by meta
// type, so the type has to be declared before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(STTVocabularySources)

namespace {

// Takes the same path as a real catalog file: decode gives an optional, which the constructor
// accepts. A typing error in the JSON literal would not stop the test here. It would give a
// catalog without data, for which the built-in core terms stand in.
STTVocabularyCatalog catalogFrom(const char *json)
{
    return STTVocabularyCatalog(STTVocabularyCatalog::decode(QByteArray(json)));
}

// Its core is an empty list rather than an absent one, so the built-in terms stay out of results
// built with it. The static is created on first use and lives until exit, so callers may keep the
// reference.
const STTVocabularyCatalog &emptyCatalog()
{
    static const STTVocabularyCatalog catalog = catalogFrom(R"({"core": [], "modes": {}})");
    return catalog;
}

// Lets expectations name the heard phrase instead of the escaped regex. This relies on
// regexPattern being checked against literal strings in its own test. Tests using this helper
// therefore say something about trimming, order and duplicates, not about the pattern syntax.
QString pattern(const char *heard)
{
    return STTHomophoneRules::regexPattern(QString::fromUtf8(heard));
}

} // namespace

// Qt Test finds the tests through the meta object, so a test has to be a private slot. A slot
// whose name ends in "_data" is not run as a test; it is called to fill the table for the slot it
// is named after.
class TranscriptionTest : public QObject {
    Q_OBJECT
private slots:
    // Homophone rules
    void regexPatternOfHeardPhrase_data();
    void regexPatternOfHeardPhrase();
    void rulePatternsMatchWholeWordsAnySpacing_data();
    void rulePatternsMatchWholeWordsAnySpacing();
    void ruleFileBecomesOrderedFixes();
    void unusableRuleFileGivesNoFixes_data();
    void unusableRuleFileGivesNoFixes();

    // Vocabulary catalog
    void catalogDecoding_data();
    void catalogDecoding();
    void withoutCatalogTheBuiltInCoreStandsIn();
    void contextualStringsMergeWithoutDuplicates_data();
    void contextualStringsMergeWithoutDuplicates();
    void catalogCorrectionsOverlayTheRules();
    void equalLengthPatternsKeepADefinedOrder();
    void bundledResourcesLoadAndCompile();

    // Transcript segments
    void stripSpeakerPrefix_data();
    void stripSpeakerPrefix();
    void utterancesAndQuestionSegments_data();
    void utterancesAndQuestionSegments();
    void latestQuestion_data();
    void latestQuestion();
    void compressRepeatingPhrases_data();
    void compressRepeatingPhrases();
    void normalizeTechnicalTerms_data();
    void normalizeTechnicalTerms();
    void topicTests_data();
    void topicTests();
    void looksLikeQuestion_data();
    void looksLikeQuestion();
    void isLikelyFiller_data();
    void isLikelyFiller();
    void focusPanel_data();
    void focusPanel();
    void bestAssistLine_data();
    void bestAssistLine();
    void suggestedModeId_data();
    void suggestedModeId();

    // Vocabulary builder
    void extractTerms_data();
    void extractTerms();
    void meetingTermsKeepFirstSpelling();
    void uniqueTermCountIgnoresCase();
    void buildWithNothingButTheBuiltInCore();
    void buildRanking_data();
    void buildRanking();
    void buildCapsAndLimits();
    void modeFilesAreReadInTheBackground();
    void changeNotificationIsASignal();
};

// ---- Homophone rules ----

void TranscriptionTest::regexPatternOfHeardPhrase_data()
{
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two words") << "use effect"
                               << R"((?i)\buse\s+effect\b)";
    // Outer spaces vanish and a run of spaces counts as one separator, so both spellings of the
    // phrase give the same pattern text. Duplicate detection in the rule file depends on this.
    QTest::newRow("extra spaces collapse") << "  use   effect "
                                           << R"((?i)\buse\s+effect\b)";
    QTest::newRow("metacharacters escaped") << "next.js c++"
                                            << R"((?i)\bnext\.js\s+c\+\+\b)";
    // Phrases are split at the space character alone, so the tab stays inside a single word. The
    // expectation is an ordinary string and not a raw one, because "\t" must become a real tab
    // while "\\b" must remain a regex escape.
    QTest::newRow("tab is not a separator") << "use\teffect"
                                            << "(?i)\\buse\teffect\\b";
    // Without words the result is empty. A pattern made of the two word boundaries alone would
    // match at the edge of any word.
    QTest::newRow("only spaces") << "   "
                                 << "";
}

void TranscriptionTest::regexPatternOfHeardPhrase()
{
    QFETCH(QString, heard);
    QFETCH(QString, expected);
    QCOMPARE(STTHomophoneRules::regexPattern(heard), expected);
}

void TranscriptionTest::rulePatternsMatchWholeWordsAnySpacing_data()
{
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("matches");
    QTest::newRow("any case, any spacing") << "use effect"
                                           << "we call Use   Effect here" << true;
    // The heard phrase is split at spaces, but the gap in the pattern is "\s+", which also accepts
    // a line break in the transcript.
    QTest::newRow("line break between words") << "use effect"
                                              << "use\neffect" << true;
    // Both ends fail here: "use" follows the letters "re", and "effect" is followed by "s", so
    // neither word boundary holds.
    QTest::newRow("not inside a word") << "use effect"
                                       << "reuse effects" << false;
    QTest::newRow("dot is literal") << "node.js"
                                    << "a node.js app" << true;
    QTest::newRow("dot is not a wildcard") << "node.js"
                                           << "a nodexjs app" << false;
    // The plus stands inside the phrase, which leaves letters at both ends for the word boundaries
    // to meet.
    QTest::newRow("plus is literal") << "c+ grade"
                                     << "a c+ grade" << true;
    QTest::newRow("plus is not a quantifier") << "c+ grade"
                                              << "a cc grade" << false;
}

void TranscriptionTest::rulePatternsMatchWholeWordsAnySpacing()
{
    QFETCH(QString, heard);
    QFETCH(QString, line);
    QFETCH(bool, matches);
    const auto regex = IcuRegex::compile(STTHomophoneRules::regexPattern(heard));
    // The compiled regex is dereferenced on the next line. QVERIFY leaves the test function on
    // failure, so a pattern that does not compile is reported instead of being used.
    QVERIFY(regex);
    QCOMPARE(regex->contains(line), matches);
}

void TranscriptionTest::ruleFileBecomesOrderedFixes()
{
    // Traces several filters in one file. The fix " useEffect " is trimmed. "Next.js" to "next.JS"
    // is dropped because the two differ in case alone, while blank phrases and blank fixes give no
    // rule. The second "use effect" has the same pattern after its spaces collapse, so the earlier
    // entry wins. A null engine and a group without a category are accepted.
    const QByteArray file = R"({
        "meta": {"description": "test", "engine": null, "stack": ["React"]},
        "rules": [
            {"category": "hooks", "entries": [
                {"heard": "use effect", "fix": " useEffect "},
                {"heard": "Next.js", "fix": "next.JS"},
                {"heard": "next js", "fix": "Next.js"},
                {"heard": "   ", "fix": "nothing"},
                {"heard": "jay son", "fix": "  "},
                {"heard": "Redux", "fix": "Redux Toolkit"},
                {"heard": "redux", "fix": "Redux Toolkit"}
            ]},
            {"entries": [
                {"heard": "  use   effect ", "fix": "second"},
                {"heard": "use sync external store", "fix": "useSyncExternalStore"}
            ]}
        ]
    })";
    // Longer patterns come first so that a long phrase is corrected before a shorter rule can
    // change part of it. The pattern lengths here are 37, 20, 17, 13 and 13. "Redux" and "redux"
    // both stay, since patterns are compared with case even though they match without it.
    const QList<HomophoneFix> expected = {
        {pattern("use sync external store"), "useSyncExternalStore"},
        {pattern("use effect"), "useEffect"},
        {pattern("next js"), "Next.js"},
        {pattern("Redux"), "Redux Toolkit"}, // equal lengths: file order
        {pattern("redux"), "Redux Toolkit"},
    };
    QCOMPARE(STTHomophoneRules::fixesFromJson(file), expected);
}

void TranscriptionTest::unusableRuleFileGivesNoFixes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("not json") << QByteArray("{rules");
    QTest::newRow("no rules") << QByteArray(R"({"meta": {}})");
    QTest::newRow("entry without fix") << QByteArray(R"({"rules": [{"entries": [{"heard": "a b"}]}]})");
    QTest::newRow("category not a string") << QByteArray(R"({"rules": [{"category": 3, "entries": []}]})");
    QTest::newRow("stack not strings") << QByteArray(R"({"meta": {"stack": [1]}, "rules": []})");
    // The first entry is valid on its own, so an empty result shows that decoding is all or
    // nothing and does not skip the bad entry.
    QTest::newRow("one bad entry spoils all") << QByteArray(
        R"({"rules": [{"entries": [{"heard": "use memo", "fix": "useMemo"}, {"heard": 1, "fix": "x"}]}]})");
}

void TranscriptionTest::unusableRuleFileGivesNoFixes()
{
    QFETCH(QByteArray, file);
    QVERIFY(STTHomophoneRules::fixesFromJson(file).isEmpty());
}

// ---- Vocabulary catalog ----

void TranscriptionTest::catalogDecoding_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("usable");
    QTest::newRow("minimal") << QByteArray(R"({"core": ["React"], "modes": {"coding": ["LeetCode"]}})") << true;
    // The optional fields may be null as well as absent; the row above leaves them out entirely.
    QTest::newRow("null optionals") << QByteArray(R"({"version": null, "core": [], "modes": {}, "homophones": null})")
                                    << true;
    // Both "core" and "modes" are required. In these rows a missing required field or a value of
    // the wrong type makes the whole catalog unusable, even when the rest could be read.
    QTest::newRow("no modes") << QByteArray(R"({"core": ["React"]})") << false;
    QTest::newRow("core is a number") << QByteArray(R"({"core": 3, "modes": {}})") << false;
    QTest::newRow("version is a number") << QByteArray(R"({"version": 1, "core": [], "modes": {}})") << false;
    QTest::newRow("mode terms not strings") << QByteArray(R"({"core": [], "modes": {"coding": [1]}})") << false;
    QTest::newRow("homophone without replace")
        << QByteArray(R"({"core": [], "modes": {}, "homophones": [{"pattern": "x"}]})") << false;
    QTest::newRow("phrase templates not strings")
        << QByteArray(R"({"core": [], "modes": {}, "phrase_templates": [{}]})") << false;
}

void TranscriptionTest::catalogDecoding()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, usable);
    // Whether decoding succeeded is the sole question here; the decoded terms are compared in the
    // tests that follow.
    QCOMPARE(STTVocabularyCatalog::decode(file).has_value(), usable);
}

void TranscriptionTest::withoutCatalogTheBuiltInCoreStandsIn()
{
    // An empty optional is also what decode returns for an unusable file, so this is the state
    // after a failed load.
    const STTVocabularyCatalog none(std::nullopt);
    const QStringList builtIn = {"JavaScript", "TypeScript", "React", "virtual DOM", "useState", "useEffect",
                                 "hooks",      "DOM",        "API",   "closure",     "interview"};
    QCOMPARE(none.coreTerms(), builtIn);
    QVERIFY(none.modeTerms("coding").isEmpty());
    // With no mode terms and no extra words the merged list is just the core in its own order. The
    // 11 terms stay well below the limit of 100.
    QCOMPARE(none.contextualStrings("coding", {}, 100), builtIn);

    // An empty core list is a real list: the built-in terms do not stand in for it.
    const STTVocabularyCatalog empty = catalogFrom(R"({"core": [], "modes": {"coding": ["LeetCode"]}})");
    QVERIFY(empty.coreTerms().isEmpty());
    QCOMPARE(empty.modeTerms("coding"), QStringList{"LeetCode"});
    QVERIFY(empty.modeTerms("Coding").isEmpty()); // mode ids are case-sensitive
}

void TranscriptionTest::contextualStringsMergeWithoutDuplicates_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    // The merge order is extra words, then core, then mode terms. " React " is trimmed and kept,
    // "react" repeats it, and the blank strings are skipped. From the core, "Redis" is taken and "
    // redis" is dropped as a repeat, which leaves three terms.
    QTest::newRow("trim, skip blanks and case repeats")
        << QStringList{" React ", "react", "", "   "} << 100 << QStringList{"React", "Redis", "LeetCode"};
    // The first spelling wins: "redis" from the extra words comes before the core, so the core's
    // "Redis" is treated as a repeat and its capital letter is lost.
    QTest::newRow("extra first, in its own case")
        << QStringList{"redis", "Kafka"} << 100 << QStringList{"redis", "Kafka", "LeetCode"};
    // Extra words use up the limit first. Two of them fill a limit of 2, so neither core nor mode
    // terms get in.
    QTest::newRow("limit") << QStringList{"a1", "a2"} << 2 << QStringList{"a1", "a2"};
    QTest::newRow("limit zero") << QStringList{"a1"} << 0 << QStringList{};
}

void TranscriptionTest::contextualStringsMergeWithoutDuplicates()
{
    QFETCH(QStringList, extra);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    const STTVocabularyCatalog catalog =
        catalogFrom(R"({"core": ["Redis", " redis"], "modes": {"coding": ["LeetCode"]}})");
    QCOMPARE(catalog.contextualStrings("coding", extra, limit), expected);
}

void TranscriptionTest::catalogCorrectionsOverlayTheRules()
{
    const QList<HomophoneFix> rules = {{pattern("use effect"), "useEffect"}, {pattern("next js"), "Next.js"}};
    // In this raw string "\\b" is a JSON escape that decodes to "\b". The patterns can then equal
    // those made by the helper, and the overlay works by comparing that text.
    const STTVocabularyCatalog catalog = catalogFrom(R"({"core": [], "modes": {}, "homophones": [
        {"pattern": "(?i)\\bnext\\s+js\\b", "replace": "catalog wins"},
        {"pattern": "\\bnext\\s+js\\b", "replace": "other text, separate entry"},
        {"pattern": "(?i)\\bvirtual\\s+domains?\\b", "replace": "virtual DOM"}
    ]})");
    // The catalog's first entry has exactly the same pattern text as the "next js" rule and
    // replaces its fix. The second lacks "(?i)", so its text differs and it stays as an entry of
    // its own. The merged list is then sorted again, longest pattern first.
    const QList<HomophoneFix> expected = {
        {"(?i)\\bvirtual\\s+domains?\\b", "virtual DOM"},   // 26 characters
        {"(?i)\\buse\\s+effect\\b", "useEffect"},           // 20
        {"(?i)\\bnext\\s+js\\b", "catalog wins"},           // 17
        {"\\bnext\\s+js\\b", "other text, separate entry"}, // 13
    };
    QCOMPARE(catalog.homophoneFixes(rules), expected);
    // With nothing to overlay, the rules come back as they were. They are already in length order,
    // 20 before 17, so sorting does not move them.
    QCOMPARE(emptyCatalog().homophoneFixes(rules), rules);
}

void TranscriptionTest::equalLengthPatternsKeepADefinedOrder()
{
    // Equal lengths: the rules in their order, then the catalog's new patterns in file order.
    const QList<HomophoneFix> rules = {{"(?i)\\bbbb\\b", "rule b"}, {"(?i)\\baaa\\b", "rule a"}};
    const STTVocabularyCatalog catalog = catalogFrom(R"({"core": [], "modes": {}, "homophones": [
        {"pattern": "(?i)\\bddd\\b", "replace": "catalog d"},
        {"pattern": "(?i)\\bccc\\b", "replace": "catalog c"},
        {"pattern": "(?i)\\baaa\\b", "replace": "catalog a"}
    ]})");
    // The catalog lists its "aaa" pattern last, yet "catalog a" appears second. Replacing a rule's
    // text keeps the rule's place, and only "ddd" and "ccc" are appended. All the patterns are 11
    // characters long, so length cannot decide between them.
    const QList<HomophoneFix> expected = {{"(?i)\\bbbb\\b", "rule b"},
                                          {"(?i)\\baaa\\b", "catalog a"},
                                          {"(?i)\\bddd\\b", "catalog d"},
                                          {"(?i)\\bccc\\b", "catalog c"}};
    // Several calls on the same catalog must agree, so one call may not leave behind anything that
    // reorders the next.
    for (int run = 0; run < 3; ++run)
        QCOMPARE(catalog.homophoneFixes(rules), expected);
}

void TranscriptionTest::bundledResourcesLoadAndCompile()
{
    const STTVocabularyCatalog &catalog = STTVocabularyCatalog::shared();
    // Checking for a non-empty core would prove little, because the built-in terms stand in when
    // no catalog was loaded. A difference from that fallback shows that the bundled file was read.
    QVERIFY(catalog.coreTerms() != STTVocabularyCatalog::fallbackCore);
    // Mode ids are compared with case, so these spellings have to match the keys in the bundled
    // catalog exactly. The id is also the failure message, which tells which mode lacks terms.
    for (const char *mode :
         {"coding", "interview", "behavioral", "system_design", "sales", "recruiting", "lecture", "team_meet"})
        QVERIFY2(!catalog.modeTerms(mode).isEmpty(), mode);

    const QList<HomophoneFix> rules = STTHomophoneRules::supplementalFixes();
    QVERIFY(rules.size() > 50);
    const QList<HomophoneFix> all = catalog.homophoneFixes();
    // Catalog entries that repeat a rule's pattern do not lengthen the list, so growth means the
    // catalog brings at least one pattern of its own.
    QVERIFY(all.size() > rules.size());
    // Equal sizes mean that each merged fix produced a compiled one. A new rule or catalog pattern
    // that the regex engine rejects would show up here.
    QCOMPARE(TranscriptSegments::compileFixes(all).size(), all.size());
}

// ---- Transcript segments ----

void TranscriptionTest::stripSpeakerPrefix_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // Blanks are removed before the prefix is looked for and again after it is cut off, so neither
    // the indent nor the gap after the colon survives.
    QTest::newRow("remote with blanks") << "  Remote:  What is a hook? "
                                        << "What is a hook?";
    // Stripping happens once. What follows the first prefix is treated as speech, even if it looks
    // like another prefix.
    QTest::newRow("only one prefix") << "Remote: You: hi"
                                     << "You: hi";
    QTest::newRow("case-sensitive") << "remote: hi"
                                    << "remote: hi";
    QTest::newRow("interviewer") << "Interviewer:Tell me"
                                 << "Tell me";
    // A line with nothing but a prefix becomes empty, not unchanged, so callers must expect an
    // empty string.
    QTest::newRow("prefix only") << "You:"
                                 << "";
}

void TranscriptionTest::stripSpeakerPrefix()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(TranscriptSegments::stripSpeakerPrefix(line), expected);
}

void TranscriptionTest::utterancesAndQuestionSegments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("utterances");
    QTest::addColumn<QStringList>("questionSegments");
    // The question mark, exclamation mark and line break end an utterance here, while the full
    // stop after "Okay" does not. The question segment starts at the opener, so "Okay." is cut
    // away and the closing mark goes too. "And Y!" and "Z" contain no opener and give no segment.
    QTest::newRow("terminators") << "Okay. What is X? And Y!\nZ" << QStringList{"Okay. What is X?", "And Y!", "Z"}
                                 << QStringList{"What is X"};
    // Lead-in words before an opener, here "so" and "and", stay in the utterance but are missing
    // from the question segment.
    QTest::newRow("two openers") << "so what is a closure? and how does it work"
                                 << QStringList{"so what is a closure?", "and how does it work"}
                                 << QStringList{"what is a closure", "how does it work"};
    // When no opener is found anywhere, the utterances themselves are returned, with their closing
    // marks still on.
    QTest::newRow("no opener falls back")
        << "hello there! bye" << QStringList{"hello there!", "bye"} << QStringList{"hello there!", "bye"};
    QTest::newRow("blank") << "  \n " << QStringList{} << QStringList{};
}

void TranscriptionTest::utterancesAndQuestionSegments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, utterances);
    QFETCH(QStringList, questionSegments);
    QCOMPARE(TranscriptSegments::utterances(text), utterances);
    QCOMPARE(TranscriptSegments::questionSegments(text), questionSegments);
}

void TranscriptionTest::latestQuestion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank") << "   "
                           << "";
    // A text without an opener comes back whole, so a result that is not empty does not prove that
    // a question was found.
    QTest::newRow("no question") << "hello there"
                                 << "hello there";
    // The later segment wins even though the earlier one has the question mark, and the closing
    // full stop is removed.
    QTest::newRow("last opener") << "what is React? explain hooks please."
                                 << "explain hooks please";
}

void TranscriptionTest::latestQuestion()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TranscriptSegments::latestQuestion(text), expected);
}

void TranscriptionTest::compressRepeatingPhrases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The opener occurs three times in one segment, so the text is cut down to what starts at the
    // last one. "javascript" stays in lower case, which shows that this step does not correct
    // terms.
    QTest::newRow("three openers in one segment") << "explain closures explain closures explain closures in javascript"
                                                  << "explain closures in javascript";
    QTest::newRow("two segments") << "what is a hook? what is a hook?"
                                  << "what is a hook";
    // Two occurrences are not enough to be taken as stuttering. Even the comma and the second
    // opener are left as they are.
    QTest::newRow("two openers stay") << "explain closures, explain them"
                                      << "explain closures, explain them";
    QTest::newRow("blank") << "  "
                           << "";
}

void TranscriptionTest::compressRepeatingPhrases()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TranscriptSegments::compressRepeatingPhrases(text), expected);
}

void TranscriptionTest::normalizeTechnicalTerms_data()
{
    // True passes an empty list of fixes, leaving just the rules built into the function. False
    // calls it without a list and so uses the bundled fixes.
    QTest::addColumn<bool>("builtIn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("built-in rules") << true << "the virtual domain in javascript"
                                    << "the virtual DOM in JavaScript";
    QTest::newRow("built-in react dom") << true << "React  Domain and typescript"
                                        << "React DOM and TypeScript";
    QTest::newRow("bundled hooks") << false << "we call use   effect in java script"
                                   << "we call useEffect in JavaScript";
    // Depends on the order by length: if a shorter rule changed part of this phrase first, the
    // long pattern would no longer match.
    QTest::newRow("bundled longest first") << false << "that is big o of n log n"
                                           << "that is O(n log n)";
    QTest::newRow("bundled template group") << false << "a sequel injection attack"
                                            << "a SQL injection attack";
    QTest::newRow("bundled fintech") << false << "the idem potency key and p c i d s s"
                                     << "the idempotency key and PCI DSS";
}

void TranscriptionTest::normalizeTechnicalTerms()
{
    QFETCH(bool, builtIn);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(builtIn ? TranscriptSegments::normalizeTechnicalTerms(text, {})
                     : TranscriptSegments::normalizeTechnicalTerms(text),
             expected);
}

void TranscriptionTest::topicTests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("coding");
    QTest::addColumn<bool>("offTopic");
    QTest::newRow("bees and honey") << "bees and honey" << false << true;
    // Coding words take precedence. The same "bees" that makes the line above off-topic has no
    // effect once "binary tree" is present.
    QTest::newRow("bees in a binary tree") << "bees in a binary tree" << true << false;
    QTest::newRow("phrase as substring") << "it will ripple through the whole org" << false << true;
    QTest::newRow("upper case") << "A Wildlife DOCUMENTARY" << false << true;
    // Off-topic phrases are whole words; coding words count wherever they occur, inside longer words too.
    QTest::newRow("bee in been") << "What have you been working on lately?" << false << false;
    QTest::newRow("hive in archive") << "check the archive" << false << false;
    // A comma ends a word just as a space does, so punctuation next to the word does not hide it.
    QTest::newRow("bee before a comma") << "a bee, then a hive" << false << true;
    // The substring rule accepts accidental hits: "capital" contains "api" and so counts as
    // coding. A change to whole words would lose "MySQL" and "subarray" in the rows below.
    QTest::newRow("api in capital") << "the capital city" << true << false;
    QTest::newRow("sql in MySQL") << "What is the difference between MySQL and PostgreSQL?" << true << false;
    QTest::newRow("array in subarray") << "find the max subarray sum" << true << false;
    QTest::newRow("inflected coding word") << "explain closures" << true << false;
    QTest::newRow("hooks and apis") << "React hooks and REST APIs" << true << false;
    QTest::newRow("coding phrase") << "what does the delete operator do" << true << false;
}

void TranscriptionTest::topicTests()
{
    QFETCH(QString, text);
    QFETCH(bool, coding);
    QFETCH(bool, offTopic);
    QCOMPARE(TranscriptSegments::isCodingRelevant(text), coding);
    QCOMPARE(TranscriptSegments::isLikelyOffTopic(text), offTopic);
}

void TranscriptionTest::looksLikeQuestion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // A question mark is enough even for a text of four characters, while the bare "why" in the
    // next row is refused for its length.
    QTest::newRow("short with mark") << "why?" << true;
    QTest::newRow("too short") << "why" << false;
    // An opener counts without a question mark and whatever its case, since transcribed speech
    // often lacks punctuation.
    QTest::newRow("opener") << "Could you share" << true;
    // "whatever" begins with the letters of "what", but the opener includes the space that follows
    // it.
    QTest::newRow("opener needs its space") << "whatever works" << false;
    QTest::newRow("statement") << "we shipped it" << false;
}

void TranscriptionTest::looksLikeQuestion()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(TranscriptSegments::looksLikeQuestion(text), expected);
}

void TranscriptionTest::isLikelyFiller_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // The prefix is stripped before words are counted. Five words remain, starting with a filler
    // word, and the comma after "okay" does not prevent the match. The next row has six words and
    // is no longer filler.
    QTest::newRow("filler and comma") << "Remote: okay, so the next part" << true;
    QTest::newRow("six words") << "okay so what is a closure" << false;
    // Seven characters, so the text is filler by length alone.
    QTest::newRow("under eight characters") << "yes sir" << true;
    QTest::newRow("prefix only") << "Remote:" << true;
    QTest::newRow("short acknowledgement") << "alright then folks" << true;
    // A short text is spared when it is a question or mentions coding. This row covers the first
    // exception and the next row the second.
    QTest::newRow("short question") << "why is that?" << false;
    QTest::newRow("short coding") << "about the closure" << false;
}

void TranscriptionTest::isLikelyFiller()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(TranscriptSegments::isLikelyFiller(text), expected);
}

void TranscriptionTest::focusPanel_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("you");
    QTest::addColumn<QStringList>("meeting");

    const QString transcript = "You: first\n[System audio paused]\nRemote: one\n\nRemote: bees and honey\n"
                               "Interviewer: two\nnarration line\nYou: second\nRemote: three\nRemote: four";
    // The system note, the blank line, the narration without a prefix and the off-topic "bees and
    // honey" are skipped. That leaves one, two, three and four on the meeting side, and the limit
    // of 3 keeps the newest while preserving their order. "Interviewer" counts as the meeting
    // side.
    QTest::newRow("sections") << transcript << "" << 3 << QStringList{"first", "second"}
                              << QStringList{"two", "three", "four"};
    // Zero means no lines at all. The latest line does not slip past the limit, even though it is
    // new.
    QTest::newRow("max zero") << transcript << "You: new" << 0 << QStringList{} << QStringList{};
    QTest::newRow("latest equal to last not repeated")
        << transcript << "You: second" << 8 << QStringList{"first", "second"}
        << QStringList{"one", "two", "three", "four"};
    // The new line joins the list before the limit is applied, so "five" pushes out "three".
    QTest::newRow("latest meeting line") << transcript << "Remote: five" << 2 << QStringList{"first", "second"}
                                         << QStringList{"four", "five"};
    // The question bar shows this question: the meeting side lists it too.
    QTest::newRow("newest question with a word like an off-topic one")
        << transcript << "Remote: What have you been working on lately?" << 2 << QStringList{"first", "second"}
        << QStringList{"four", "What have you been working on lately?"};
    // The limit holds for either side separately: one line each. The off-topic latest line neither
    // appears nor takes the place of "four".
    QTest::newRow("off-topic latest dropped")
        << transcript << "Remote: a nature documentary" << 1 << QStringList{"second"} << QStringList{"four"};
    // With blanks in front, the line does not count as prefixed and goes down the path for
    // unprefixed text. There a question is listed on the You side, after its prefix has been
    // stripped.
    QTest::newRow("blank before prefix: unprefixed question")
        << ""
        << "  Remote: what is a closure?" << 3 << QStringList{"what is a closure?"} << QStringList{};
    QTest::newRow("unprefixed statement ignored") << ""
                                                  << "nice weather" << 3 << QStringList{} << QStringList{};
    // One side full near the end, the other's only line far back in a long meeting.
    QString longMeeting = "You: the only line of mine\n";
    // The search has to continue past a full meeting side. With 200 newer Remote lines, stopping
    // as soon as one side had its 2 lines would lose the You line at the start.
    for (int i = 0; i < 200; ++i)
        longMeeting += QStringLiteral("Remote: line %1\n").arg(i);
    QTest::newRow("other side far back") << longMeeting << "" << 2 << QStringList{"the only line of mine"}
                                         << QStringList{"line 198", "line 199"};
}

void TranscriptionTest::focusPanel()
{
    QFETCH(QString, transcript);
    QFETCH(QString, latest);
    QFETCH(int, max);
    QFETCH(QStringList, you);
    QFETCH(QStringList, meeting);
    const FocusTranscriptLines focus = TranscriptSegments::focusPanel(transcript, latest, max);
    QCOMPARE(focus.youLines, you);
    QCOMPARE(focus.meetingLines, meeting);
    // The latest line of either side is defined by its list: the last entry, or an empty string
    // when the list is empty. The two content flags follow the lists in the same way, so the rows
    // need no columns for them.
    QCOMPARE(focus.latestYouLine, you.isEmpty() ? QString() : you.last());
    QCOMPARE(focus.latestMeetingLine, meeting.isEmpty() ? QString() : meeting.last());
    QCOMPARE(focus.hasYouContent(), !you.isEmpty());
    QCOMPARE(focus.hasMeetingContent(), !meeting.isEmpty());
}

void TranscriptionTest::bestAssistLine_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");
    const QString history = "You: what is a closure in javascript?\nRemote: we use react at work\n"
                            "Remote: lovely bees outside";
    // Outside the coding and interview modes the latest line is taken as it is, without its
    // prefix. It need not be a question or mention coding.
    QTest::newRow("other mode takes the latest line") << history << "Remote: so how are you doing today"
                                                      << "sales"
                                                      << "so how are you doing today";
    // The latest line is about coding too, yet the older question from the You side is preferred.
    // The result also passes through the term correction and loses its question mark, hence
    // "JavaScript" and no mark in the expectation.
    QTest::newRow("coding: older You question wins") << history << "Remote: we use react at work"
                                                     << "coding"
                                                     << "what is a closure in JavaScript";
    // Without a You line the search turns to Remote lines, and the newest one, "nice day", is
    // passed over because it has nothing to do with coding.
    QTest::newRow("interview: coding Remote line when no You line") << "Remote: we use react at work\nRemote: nice day"
                                                                    << "Remote: nice day"
                                                                    << "interview"
                                                                    << "we use react at work";
    // An off-topic latest line sends the search back through the transcript. The "lovely bees"
    // line is rejected for the same reason, so the older question is used.
    QTest::newRow("off-topic latest: newest qualifying line")
        << "Remote: how do hooks work?\nRemote: lovely bees outside"
        << "Remote: the bees and the honey"
        << "sales"
        << "how do hooks work";
    QTest::newRow("off-topic latest, nothing qualifies") << "Remote: lovely bees outside"
                                                         << "Remote: the bees and the honey"
                                                         << "sales"
                                                         << "";
}

void TranscriptionTest::bestAssistLine()
{
    QFETCH(QString, transcript);
    QFETCH(QString, latest);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    QCOMPARE(TranscriptSegments::bestAssistLine(transcript, latest, mode), expected);
}

void TranscriptionTest::suggestedModeId_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected"); // empty: no suggestion
    QTest::newRow("behavioral") << "Remote: tell me about a time you failed"
                                << "interview"
                                << "behavioral";
    // Same sentence as the row above, but the mode it points to is already active, so nothing is
    // suggested.
    QTest::newRow("not the current mode") << "Remote: tell me about a time you failed"
                                          << "behavioral"
                                          << "";
    QTest::newRow("conflict and team") << "Remote: any conflict in your team"
                                       << "coding"
                                       << "behavioral";
    QTest::newRow("system design") << "Remote: let us design url shortener"
                                   << "interview"
                                   << "system_design";
    QTest::newRow("coding") << "Remote: reverse this array"
                            << "sales"
                            << "coding";
    QTest::newRow("coding word inside a word") << "Remote: find the max subarray sum"
                                               << "interview"
                                               << "coding";
    QTest::newRow("already coding") << "Remote: reverse this array"
                                    << "coding"
                                    << "";
    QTest::newRow("nothing") << ""
                             << "coding"
                             << "";
}

void TranscriptionTest::suggestedModeId()
{
    QFETCH(QString, latest);
    QFETCH(QString, current);
    QFETCH(QString, expected);
    // The transcript is passed empty, so the suggestion has to come from the latest line alone.
    // The optional is flattened to a string so that "no suggestion" can be written as an empty
    // column.
    QCOMPARE(TranscriptSegments::suggestedModeId({}, latest, current).value_or(QString()), expected);
}

// ---- Vocabulary builder ----

void TranscriptionTest::extractTerms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Patterns run one after another over the whole text, so the result is not in reading order:
    // "ReactQuery" ends the text but comes third. "TypeScript" is found by two patterns and listed
    // twice. Duplicates are kept on purpose of the weighting, where each hit counts.
    QTest::newRow("each pattern in turn")
        << "Use `lodash` with TypeScript, AWS.S3 and useMemo in Node.js; ship ReactQuery"
        << QStringList{"lodash", "TypeScript", "ReactQuery", "AWS.S3", "TypeScript", "useMemo", "Node.js"};
    // The lengths 1 and 41 fall just outside the range, 2 and 40 just inside. The single spaces
    // between the quoted parts are too short to be taken as quoted text themselves.
    QTest::newRow("backtick runs of 2 to 40")
        << "`a` `" + QString(41, 'x') + "` `ok` `" + QString(40, 'y') + "`" << QStringList{"ok", QString(40, 'y')};
    // The "a" is too short, so its opening backtick finds no match and the search moves on to the
    // next one. That backtick pairs with the one before "b", which makes " and " the quoted text,
    // spaces included.
    QTest::newRow("backticks pair up in text order") << "`a` and `b`" << QStringList{" and "};
    QTest::newRow("lower case words are not terms") << "react and redis" << QStringList{};
}

void TranscriptionTest::extractTerms()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(STTVocabularyBuilder::extractTerms(text), expected);
}

void TranscriptionTest::meetingTermsKeepFirstSpelling()
{
    // The product's name is put in first, so "quillet" from the text is a repeat and keeps the
    // capital letter. "ReactQuery" from the first document likewise decides the spelling for the
    // second.
    QCOMPARE(STTVocabularyBuilder::meetingTerms({"`quillet` and ReactQuery", "REACTQUERY or `reactquery` and Redis"}),
             (QStringList{"Quillet", "ReactQuery", "Redis"}));
    QCOMPARE(STTVocabularyBuilder::meetingTerms({}), QStringList{"Quillet"});
}

void TranscriptionTest::uniqueTermCountIgnoresCase()
{
    QCOMPARE(STTVocabularyBuilder::uniqueTermCount("React react REACT"), 1);
    QCOMPARE(STTVocabularyBuilder::uniqueTermCount("Kafka and Redis and KAFKA"), 2);
    // Unlike the meeting terms, this count does not include the product's name, so an empty text
    // gives zero.
    QCOMPARE(STTVocabularyBuilder::uniqueTermCount(""), 0);
}

void TranscriptionTest::buildWithNothingButTheBuiltInCore()
{
    STTVocabularySources sources;
    sources.modeId = "coding";
    sources.useKnowledgeBase = false;
    const STTVocabulary vocabulary = STTVocabularyBuilder::build(sources, STTVocabularyCatalog(std::nullopt));
    QCOMPARE(vocabulary.modeId, "coding");
    // The product's name outweighs the core terms and leads the list. The 11 core terms weigh the
    // same, so they follow by code point, and ranked terms appear in lower case. Together they
    // make the count of 12.
    QCOMPARE(vocabulary.contextualStrings,
             (QStringList{"quillet", "api", "closure", "dom", "hooks", "interview", "javascript", "react", "typescript",
                          "useeffect", "usestate", "virtual dom"}));
    QCOMPARE(vocabulary.extractedTermCount, 12);
}

void TranscriptionTest::buildRanking_data()
{
    QTest::addColumn<STTVocabularySources>("sources");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("count");

    const QString kubernetes = "Kubernetes ";
    STTVocabularySources s;
    s.customWords = {" Terraform ", "C", "These"};
    // The product's name weighs 6 and one custom word 5, which gives the order of the first two.
    // "C" and "These" are not ranked, so they are appended in their own spelling and left out of
    // the count.
    QTest::newRow("custom words: weighted lower-case, ignored ones after the ranking")
        << s << QStringList{"quillet", "terraform", "C", "These"} << 2;

    // Assigning an empty value resets every field, so nothing leaks from one row into the next.
    // The row itself stores a copy, which is why the struct can be changed after each newRow.
    s = {};
    s.customWords = {"Zeta", "Zeta", "Zeta"};    // 15
    s.modeFileTexts = {kubernetes.repeated(10)}; // 2 per occurrence: 20
    QTest::newRow("mode file counts every occurrence") << s << QStringList{"kubernetes", "zeta", "quillet"} << 3;
    s.modeFileTexts = {kubernetes.repeated(7)}; // 14
    // Together with the row above this brackets the custom weight: 20 beats the 15 of three custom
    // words, and 14 does not.
    QTest::newRow("seven occurrences weigh less") << s << QStringList{"zeta", "kubernetes", "quillet"} << 3;

    s = {};
    s.customWords = {"Zeta", "Zeta"}; // 10
    // Ten documents mention the term, but it is weighed once. Counting it per document would put
    // it ahead of "zeta" and its 10.
    for (int i = 0; i < 10; ++i)
        s.meetingDocumentTexts.append("Deploy with Kubernetes");
    QTest::newRow("meeting documents count a term once")
        << s << QStringList{"zeta", "kubernetes", "quillet"} << 3; // 6 each, then by code point

    s = {};
    s.knowledgeChunks = {{"Kafka TypeScript", std::nullopt}, {"nothing here", QString("Alpha")}};
    // "TypeScript" matches two patterns and gets 2, the same as the title "Alpha", and the tie is
    // settled by code point. "Kafka" matches once and gets 1. The first chunk has no title, which
    // is allowed.
    QTest::newRow("knowledge: listed name caught twice, title weighs two")
        << s << QStringList{"quillet", "alpha", "typescript", "kafka"} << 4;
    s.useKnowledgeBase = false;
    QTest::newRow("knowledge off: nothing, titles included") << s << QStringList{"quillet"} << 1;

    s = {};
    // "XYZ" begins after character 12000 and is cut off. "abc" ties with the product's name at 6
    // and comes first by code point.
    s.meetingDocumentTexts = {"ABC " + QString(12000, QChar('x')) + " XYZ"};
    QTest::newRow("only the first 12000 characters of a document") << s << QStringList{"abc", "quillet"} << 2;

    s = {};
    // A custom word of 49 characters is too long to be ranked, but it is not lost: like the single
    // letter "B" it is appended unchanged after the ranking.
    s.customWords = {QString(48, QChar('a')), QString(49, QChar('b')), "B"};
    QTest::newRow("48 characters weighted, 49 not")
        << s << QStringList{"quillet", QString(48, QChar('a')), QString(49, QChar('b')), "B"} << 2;

    s = {};
    s.modeId = "coding";
    s.customWords = {"kafka"};
    // "kafka" adds its custom weight to that of the core's "KAFKA", since terms are joined without
    // regard to case. "usememo" stands before "redis" although "u" sorts after "r", so mode terms
    // outweigh core terms. The core's "C" is not ranked and therefore keeps its capital.
    QTest::newRow("catalog terms weighted like the rest; an ignored one keeps its case")
        << s << QStringList{"kafka", "quillet", "leetcode", "usememo", "redis", "C"} << 5;
}

void TranscriptionTest::buildRanking()
{
    QFETCH(STTVocabularySources, sources);
    QFETCH(QStringList, expected);
    QFETCH(int, count);
    const STTVocabularyCatalog catalog =
        catalogFrom(R"({"core": ["Redis", "KAFKA", "C"], "modes": {"coding": ["LeetCode", "useMemo"]}})");
    // Rows without a mode use the empty catalog, so that core terms do not mix into their
    // rankings.
    const STTVocabularyCatalog &used = sources.modeId.isEmpty() ? emptyCatalog() : catalog;
    const STTVocabulary vocabulary = STTVocabularyBuilder::build(sources, used);
    QCOMPARE(vocabulary.contextualStrings, expected);
    QCOMPARE(vocabulary.extractedTermCount, count);
}

void TranscriptionTest::buildCapsAndLimits()
{
    STTVocabularySources sources;
    // The titles are padded to three digits so that code point order equals number order. With
    // equal weights, that makes the last string that fits predictable.
    for (int i = 0; i < 150; ++i)
        sources.knowledgeChunks.append({"", QStringLiteral("topic%1").arg(i, 3, 10, QChar('0'))});
    STTVocabulary vocabulary = STTVocabularyBuilder::build(sources, emptyCatalog());
    QCOMPARE(vocabulary.extractedTermCount, 121); // the first 120 chunks and the product's name
    // The count is taken before the list is cut to 100. The product's name fills the first place
    // and topic000 to topic098 the other 99.
    QCOMPARE(vocabulary.contextualStrings.size(), 100);
    QCOMPARE(vocabulary.contextualStrings.first(), "quillet");
    QCOMPARE(vocabulary.contextualStrings.last(), "topic098");
    QVERIFY(!vocabulary.contextualStrings.contains("topic120"));

    sources.knowledgeChunks.clear();
    // The limit of 120 belongs to knowledge chunks, not to custom words: all 130 are counted along
    // with the product's name, while the list is still cut to 100.
    for (int i = 0; i < 130; ++i)
        sources.customWords.append(QStringLiteral("word%1").arg(i));
    vocabulary = STTVocabularyBuilder::build(sources, emptyCatalog());
    QCOMPARE(vocabulary.extractedTermCount, 131);
    QCOMPARE(vocabulary.contextualStrings.size(), 100);
}

void TranscriptionTest::modeFilesAreReadInTheBackground()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file is closed when the lambda ends, so its content is on disk before the reader starts.
    // A failed QVERIFY in here is recorded but leaves just the lambda, not the test.
    auto writeFile = [&](const QString &name, const QByteArray &content) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    writeFile("notes.md", "We deploy on `Kubernetes` with ArgoCD.");
    writeFile("blank.txt", "  \n ");
    writeFile("image.png", "\x89PNG not really");
    {
        // The inner block ends the painter first and then the writer, since locals are destroyed
        // in reverse order. The PDF is complete only after that, so the reader must not start
        // inside the block.
        QPdfWriter writer(dir.filePath("brief.pdf"));
        QPainter painter(&writer);
        painter.setFont(QFont("DejaVu Sans", 12));
        // U+FB01 is the "fi" ligature, as PDF text often carries it.
        painter.drawText(QPointF(100, 300), QString::fromUtf8("GraphQL con\uFB01g for PostgreSQL"));
    }

    // Five paths give two texts: the missing file, the blank one and the image add no entry, not
    // even an empty string. The remaining texts keep the order of the paths, which the checks on
    // first and last rely on.
    const QStringList paths = {dir.filePath("notes.md"), dir.filePath("missing.md"), dir.filePath("blank.txt"),
                               dir.filePath("image.png"), dir.filePath("brief.pdf")};
    QFuture<QStringList> future = ModeFileTextReader::readInBackground(paths);
    // Processes events while it waits and gives up after a timeout, so a stuck reader fails the
    // test. Calling result straight away would block without limit.
    QTRY_VERIFY(future.isFinished());
    const QStringList texts = future.result();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.first(), "We deploy on `Kubernetes` with ArgoCD.");
    // The ligature has to come back as the two letters "fi", or words containing it would never
    // match a term. A contains check leaves room for white space that text extraction may add
    // around the line.
    QVERIFY2(texts.last().contains("GraphQL config for PostgreSQL"), qPrintable(texts.last()));

    STTVocabularySources sources;
    sources.modeFileTexts = texts;
    // Carries the texts on into the builder. "ArgoCD" and "GraphQL" occur in them but are not
    // among the extracted terms.
    QCOMPARE(STTVocabularyBuilder::build(sources, emptyCatalog()).contextualStrings,
             (QStringList{"quillet", "kubernetes", "postgresql"}));
}

void TranscriptionTest::changeNotificationIsASignal()
{
    // The spy has to be connected before the change is posted, because a signal sent earlier is
    // not recorded. The count is checked without running the event loop, so the signal must be
    // emitted within the call.
    QSignalSpy changed(STTVocabularyNotifications::instance(), &STTVocabularyNotifications::didChange);
    STTVocabularyNotifications::postChanged();
    QCOMPARE(changed.count(), 1);
}

int runLiveTranscriptionTests(int argc, char **argv);

int main(int argc, char **argv)
{
    // A full application object is needed before any test runs: drawing text into the PDF uses
    // fonts, and waiting for the background reader uses the event loop.
    QApplication app(argc, argv);
    TranscriptionTest text;
    const int textResult = QTest::qExec(&text, argc, argv);
    // The live tests run even if the first group failed. qExec returns the number of failures, and
    // a bitwise OR is zero only when both values are zero; 1 and 2, for example, give 3. The exit
    // code therefore shows failure but is not a count.
    return textResult | runLiveTranscriptionTests(argc, argv);
}
#include "tst_transcription.moc"
