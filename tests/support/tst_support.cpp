/*
 * Exercises the support helpers for text, regular expressions, JSON values, clocks, queues,
 * private files, the HTTP log, PDF paragraphs and program folders. Most checks are tables: a slot
 * ending in _data fills rows, and Qt Test runs the slot of the same name once for each row, which
 * reads its columns back by name. Clock checks mostly move a virtual clock by hand, so they need
 * no real waiting. File checks work in temporary folders, and those that alter state of the whole
 * process, such as the umask, HOME or the message handler, put it back through scoped objects when
 * the slot ends.
 */
#include "FullDisk.h"
#include "NoHardLinks.h"
#include "NotAFile.h"
#include "OversizedFiles.h"
#include "TestEnvironment.h"
#include "support/CancelToken.h"
#include "support/Clock.h"
#include "support/Graphemes.h"
#include "support/Http.h"
#include "support/IcuRegex.h"
#include "support/JsonCoding.h"
#include "support/Logging.h"
#include "support/PdfPageLayout.h"
#include "support/PrivateFiles.h"
#include "support/ProgramFiles.h"
#include "support/RegularFile.h"
#include "support/ScaledClock.h"
#include "support/SpscRing.h"
#include "support/Text.h"
#include "support/TimerClock.h"
#include "support/Utf8PieceDecoder.h"
#include "support/VirtualClock.h"

#include "devcloud/DevCloudServer.h"
#include "knowledge/KnowledgeLibraryFile.h"
#include "knowledge/KnowledgeStore.h"
#include "platform/UserDefaults.h"
#include "records/MeetingNotesExporter.h"
#include "settings/ModeFileStore.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <array>
#include <thread>

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A table slot must carry the exact name of its test plus _data, otherwise the test runs
// once without a row and its QFETCH calls fail.
class SupportTest : public QObject {
    Q_OBJECT
private slots:
    void graphemeCount_data();
    void graphemeCount();
    void graphemeCuts_data();
    void graphemeCuts();
    void caseMapping_data();
    void caseMapping();
    void sentences_data();
    void sentences();
    void words_data();
    void words();
    void whitespaceWords_data();
    void whitespaceWords();
    void codePointOrder_data();
    void codePointOrder();
    void trimmingSets_data();
    void trimmingSets();
    void graphemeSequence_data();
    void graphemeSequence();
    void utf8InPieces_data();
    void utf8InPieces();
    void characterClasses();

    void regexMatching_data();
    void regexMatching();
    void regexReplacement_data();
    void regexReplacement();
    void regexGroupsAndOffsets();
    void regexInvalidPatternIsAnError();
    void regexEscapedMatchesLiterally_data();
    void regexEscapedMatchesLiterally();

    void referenceDates_data();
    void referenceDates();
    void referenceDateRejectsNonNumbers();
    void uuidText();
    void iso8601();
    void stringArray_data();
    void stringArray();
    void absentMembers();

    void virtualClockRunsCallsInDueOrder();
    void virtualClockDropsCancelledAndOrphanedCalls();
    void scaledClockRunsFasterThanItsBase();
    void clockTimerRepeatsAndStops();
    void sleepCompletesOrIsCancelled();
    void timerClockNeverRunsACallEarly();
    void cancelTokenRunsActionsOnce();
    void spscRingWrapsAroundAndCountsOverruns();
    void spscRingHandsOverEveryItemAcrossThreads();
    void privateFilesUnderTheUsualUmask();
    void replaceOnAFullDisk_data();
    void replaceOnAFullDisk();
    void freeNameWithoutHardLinks_data();
    void freeNameWithoutHardLinks();
    void whatStandsInAFilesPlace_data();
    void whatStandsInAFilesPlace();
    void wholeReadStopsAtItsLimit_data();
    void wholeReadStopsAtItsLimit();
    void filesReadWholeAtStartAreBounded_data();
    void filesReadWholeAtStartAreBounded();
    void httpLogShowsPathAndStatusNeverSecrets_data();
    void httpLogShowsPathAndStatusNeverSecrets();
    void requestEndsWhenItsManagerGoesFirst();
    void userDataIsPrivate();
    void userDataSurvivesAFullDisk();
    void pdfParagraphs_data();
    void pdfParagraphs();
    void programFilesRoot_data();
    void programFilesRoot();
    void programFilesOfThisTest();
};

void SupportTest::graphemeCount_data()
{
    // The type given to a column must be the very type that QFETCH names in the test, since Qt
    // Test checks the two against each other while the test runs, not while it compiles.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << "abc" << 3;
    // Six code points but five characters: the acute accent U+0301 joins the e before it.
    QTest::newRow("combining mark") << QString::fromUtf8("e\u0301tude") << 5;
    QTest::newRow("surrogate pair") << QString::fromUtf8("a\U0001F600b") << 3;
    // Three emoji of two UTF-16 units each and two joiners make eight units, yet a reader sees one
    // picture, so the count is 1. Counting units or code points would give 8 or 5.
    QTest::newRow("zwj family") << QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1;
    // Two regional indicators pair up into one flag; with the exclamation mark that makes 2.
    QTest::newRow("flag") << QString::fromUtf8("\U0001F1E9\U0001F1EA!") << 2;
    QTest::newRow("crlf is one") << "a\r\nb" << 3;
}

void SupportTest::graphemeCount()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(Text::graphemeCount(text), count);
}

void SupportTest::graphemeCuts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("ascii") << "abcdef" << 2 << "ab"
                           << "ef";
    // The text has five code points but three characters, so a cut of one takes two code units
    // from either end. A cut by code unit would leave a bare e in front and a lone accent at the
    // back.
    QTest::newRow("combining mark kept whole")
        << QString::fromUtf8("e\u0301te\u0301") << 1 << QString::fromUtf8("e\u0301") << QString::fromUtf8("e\u0301");
    QTest::newRow("emoji kept whole") << QString::fromUtf8("\U0001F600x\U0001F600") << 1
                                      << QString::fromUtf8("\U0001F600") << QString::fromUtf8("\U0001F600");
    // A count past the end gives the whole text back from either side, so callers need not clamp
    // it first.
    QTest::newRow("count beyond length") << "ab" << 5 << "ab"
                                         << "ab";
    QTest::newRow("zero") << "ab" << 0 << ""
                          << "";
}

void SupportTest::graphemeCuts()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QCOMPARE(Text::graphemePrefix(text, count), prefix);
    QCOMPARE(Text::graphemeSuffix(text, count), suffix);
}

void SupportTest::caseMapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::newRow("ascii") << "React Hooks"
                           << "react hooks"
                           << "REACT HOOKS";
    // Root locale: the dotted capital I keeps its dot as a combining mark instead of the Turkish rule.
    QTest::newRow("dotted capital i") << QString::fromUtf8("\u0130") << QString::fromUtf8("i\u0307")
                                      << QString::fromUtf8("\u0130");
    // Upper case may be longer than its source: six letters become seven, because the sharp s
    // turns into SS. Code that carries offsets from the source over to the mapped text would go
    // wrong here.
    QTest::newRow("sharp s expands") << QString::fromUtf8("Stra\u00DFe") << QString::fromUtf8("stra\u00DFe")
                                     << "STRASSE";
    // The capital sigma at the end of a word becomes the final form U+03C2 and not U+03C3, so
    // lower case depends on the letters around it and cannot be mapped one character at a time.
    QTest::newRow("final sigma") << QString::fromUtf8("\u039F\u0394\u039F\u03A3")
                                 << QString::fromUtf8("\u03BF\u03B4\u03BF\u03C2")
                                 << QString::fromUtf8("\u039F\u0394\u039F\u03A3");
}

void SupportTest::caseMapping()
{
    QFETCH(QString, text);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QCOMPARE(Text::lowercased(text), lower);
    QCOMPARE(Text::uppercased(text), upper);
}

void SupportTest::sentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two questions") << "What is React? How do hooks work?"
                                   << QStringList{"What is React?", "How do hooks work?"};
    // The full stop after Mr is followed by a space and a capital, just like a real sentence end,
    // and must still not split. The expected pieces also show that the space between sentences
    // belongs to neither.
    QTest::newRow("abbreviation kept") << "I met Mr. Smith today. He asked why."
                                       << QStringList{"I met Mr. Smith today.", "He asked why."};
    QTest::newRow("no terminator") << "tell me about yourself" << QStringList{"tell me about yourself"};
    // Text of spaces alone yields an empty list, not a list with one blank sentence.
    QTest::newRow("blank") << "   " << QStringList{};
}

void SupportTest::sentences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(Text::sentences(text), expected);
}

void SupportTest::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("punctuation dropped") << "Hello, world! 42 times." << QStringList{"Hello", "world", "42", "times"};
    // The typographic apostrophe U+2019 between letters keeps the word in one piece, while the
    // comma, the exclamation mark and the full stop in the row above are dropped.
    QTest::newRow("apostrophe inside word")
        << QString::fromUtf8("don\u2019t stop") << QStringList{QString::fromUtf8("don\u2019t"), "stop"};
    QTest::newRow("empty") << "" << QStringList{};
}

void SupportTest::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(Text::words(text), expected);
}

// Unlike the word splitting above, this splitting looks at white space alone, so punctuation stays
// attached to its word.
void SupportTest::whitespaceWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("punctuation stays") << "  Hello, world!  " << QStringList{"Hello,", "world!"};
    // The carriage return and line feed together part b from c once; no empty word appears between
    // them.
    QTest::newRow("tabs and line breaks") << "a\tb\r\nc" << QStringList{"a", "b", "c"};
    QTest::newRow("no-break space") << QString::fromUtf8("a\u00A0b") << QStringList{"a", "b"};
    QTest::newRow("blank") << " \n " << QStringList{};
}

void SupportTest::whitespaceWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(Text::whitespaceWords(text), expected);
}

void SupportTest::codePointOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");
    QTest::newRow("ascii") << "api"
                           << "react" << true;
    QTest::newRow("reverse") << "react"
                             << "api" << false;
    // The order is strict: equal texts are not less than each other. Sorting with the function as
    // its comparison depends on that.
    QTest::newRow("equal") << "dom"
                           << "dom" << false;
    QTest::newRow("prefix first") << "dom"
                                  << "domain" << true;
    // U+FF41 is one code unit; U+1D41A needs a surrogate pair, which sorts below it by code unit.
    QTest::newRow("astral after bmp") << QString::fromUtf8("\uFF41") << QString::fromUtf8("\U0001D41A") << true;
    QTest::newRow("bmp before astral") << QString::fromUtf8("\U0001D41A") << QString::fromUtf8("\uFF41") << false;
}

void SupportTest::codePointOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(Text::codePointLess(a, b), less);
}

void SupportTest::trimmingSets_data()
{
    // The set travels as an int and is cast back in the test, so that the column needs no metatype
    // for the enum.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("expected");
    const int spaces = int(Text::Trim::whitespaces);
    const int newlines = int(Text::Trim::newlines);
    const int both = int(Text::Trim::whitespacesAndNewlines);
    // From the front the space, the tab and the no-break space go. From the back the last space
    // goes and the line feed stops the trimming, which leaves "a\n".
    QTest::newRow("spaces keep line ends") << " \t\u00a0a\n " << spaces << "a\n";
    // The line separator U+2028 and the next-line character U+0085 count as line ends too.
    // Trimming stops at the first plain space on either side, so the indentation survives.
    QTest::newRow("newlines keep indentation") << "\r\n  a  \u2028\u0085" << newlines << "  a  ";
    QTest::newRow("both") << "\u3000\n a b \r" << both << "a b";
    QTest::newRow("all trimmed") << " \n\t" << both << "";
}

void SupportTest::trimmingSets()
{
    QFETCH(QString, text);
    QFETCH(int, set);
    QFETCH(QString, expected);
    QCOMPARE(Text::trimmed(text, Text::Trim(set)), expected);
    // Blankness is defined by the widest set. An empty result proves a blank text only where white
    // space and line ends were both trimmed; in this table that is the last row, and isBlank must
    // be false for the others.
    QCOMPARE(Text::isBlank(text), expected.isEmpty() && Text::Trim(set) == Text::Trim::whitespacesAndNewlines);
}

void SupportTest::utf8InPieces_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("two, three and four bytes") << QByteArray("a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80z") << true;
    // The dash needs three bytes and the input ends after two. While pieces still arrive this
    // looks like an ordinary cut, so the fault can be told only by finish().
    QTest::newRow("cut short at the end") << QByteArray("ok \xE2\x80") << false;
    QTest::newRow("a lone continuation byte") << QByteArray("ok \x80 ok") << false;
    // The two bytes would spell a slash, which has a one-byte form. UTF-8 forbids the longer
    // spelling, so it has to count as a fault and not decode to a slash.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    // These bytes would give U+D800, half of a surrogate pair, which UTF-8 must not encode.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false;
    // E2 announces two continuation bytes, but after one of them C3 starts a new character. The
    // valid pair C3 A9 that follows must not hide the broken one before it.
    QTest::newRow("a lead byte where a continuation belongs") << QByteArray("\xE2\x80\xC3\xA9") << false;
}

// Cut at every place, the bytes decode to the text of the whole at once, and a fault shows either way.
void SupportTest::utf8InPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    // With the stateless flag an unfinished sequence at the end is an error at once instead of
    // being kept for a next call, so this decoder can serve as the yardstick for the whole input.
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString expected = whole.decode(bytes);
    QCOMPARE(!whole.hasError(), valid);
    // The two loops try each pair of cuts, empty pieces included. Two bytes give six ways to cut:
    // (0,0), (0,1), (0,2), (1,1), (1,2) and (2,2). A four-byte emoji is thereby split after each
    // of its bytes, and also across three pieces.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        for (qsizetype second = cut; second <= bytes.size(); ++second) {
            Utf8PieceDecoder decoder;
            QString text = decoder.decode(QByteArrayView(bytes).first(cut));
            text += decoder.decode(QByteArrayView(bytes).sliced(cut, second - cut));
            text += decoder.decode(QByteArrayView(bytes).sliced(second));
            // The verdict comes after the last piece, since bytes held back from it may still be
            // incomplete. For faulty bytes just this verdict is compared, not the decoded text.
            QCOMPARE(decoder.finish(), valid);
            if (valid) QCOMPARE(text, expected);
        }
    }
}

void SupportTest::graphemeSequence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("characters");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("ascii with crlf") << "a\r\nb" << QStringList{"a", "\r\n", "b"};
    QTest::newRow("combining mark") << QString::fromUtf8("`e\u0301`")
                                    << QStringList{"`", QString::fromUtf8("e\u0301"), "`"};
    QTest::newRow("emoji family") << QString::fromUtf8("*\U0001F468\u200D\U0001F469*")
                                  << QStringList{"*", QString::fromUtf8("\U0001F468\u200D\U0001F469"), "*"};
}

void SupportTest::graphemeSequence()
{
    QFETCH(QString, text);
    QFETCH(QStringList, characters);
    // Indexes into this object count characters, while offset() turns them into UTF-16 positions
    // in the source text.
    const Graphemes graphemes(text);
    QStringList actual;
    for (qsizetype i = 0; i < graphemes.size(); ++i)
        actual.append(graphemes.at(i).toString());
    QCOMPARE(actual, characters);
    // Taking the full range must give the source back unchanged, and the offset one past the last
    // character must be the length of the text. For "a\r\nb" that is size 3 and offset 4.
    QCOMPARE(graphemes.mid(0, graphemes.size()), text);
    QCOMPARE(graphemes.offset(graphemes.size()), text.size());
}

void SupportTest::characterClasses()
{
    // A marker with a combining mark on it is another character.
    const Graphemes marked(QString::fromUtf8("*\u0301*"));
    // The star and its accent form character 0 and the plain star is character 1. So a test for a
    // star fails at 0, and the search from 0 finds index 1.
    QCOMPARE(marked.size(), 2);
    QVERIFY(!marked.is(0, u'*'));
    QCOMPARE(marked.indexOf(u'*', 0), 1);
    // This position is a UTF-16 offset, not a character index: offset 1 lies between the first
    // star and its accent, inside one character. The second star begins at offset 2.
    QVERIFY(!marked.isBoundary(1));

    QVERIFY(Graphemes::isLetter(u"\u00e9"));
    QVERIFY(!Graphemes::isLetter(u"_"));
    QVERIFY(Graphemes::isNumeral(u"7"));
    // One half, U+00BD, is a numeral though it is no decimal digit, so the class is wider than 0
    // to 9.
    QVERIFY(Graphemes::isNumeral(u"\u00bd"));
    QVERIFY(Graphemes::isWhitespace(u"\u00a0"));
    QVERIFY(Graphemes::isUppercase(u"\u00c9"));
    // An accent written as its own code point does not change the case of its letter: E with
    // U+0301 is upper case, and e with U+0301 is not.
    QVERIFY(Graphemes::isUppercase(u"E\u0301"));
    QVERIFY(!Graphemes::isUppercase(u"e\u0301"));
    QVERIFY(!Graphemes::isUppercase(u"1"));
    // One code point that has case and is its own upper case, without the Uppercase property.
    QVERIFY(Graphemes::isUppercase(u"\u02b0"));
    QVERIFY(!Graphemes::isUppercase(u"\u01c5")); // title case: its upper case differs
}

void SupportTest::regexMatching_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // "been" contains the letters bee, but an n follows them, so there is no word boundary after
    // the second e and the search must fail.
    QTest::newRow("word boundary") << "\\bbee\\b" << 0 << "I have been there" << false;
    QTest::newRow("word boundary hit") << "\\bbee\\b" << 0 << "a bee flew" << true;
    // ICU's \b treats letters of every script as word characters.
    QTest::newRow("unicode word boundary") << "\\bcaf\u00E9\\b" << 0 << QString::fromUtf8("un caf\u00E9 noir") << true;
    QTest::newRow("case insensitive") << "react" << int(IcuRegex::CaseInsensitive) << "REACT native" << true;
    QTest::newRow("case sensitive") << "react" << 0 << "REACT native" << false;
    // Without MultiLine the dollar does not match before a line break in the middle of the text;
    // the next row finds the same pattern once the option is set.
    QTest::newRow("dollar at end only") << "end$" << 0 << "the end\nmore" << false;
    QTest::newRow("dollar multiline") << "end$" << int(IcuRegex::MultiLine) << "the end\nmore" << true;
    QTest::newRow("unicode space class") << "a\\sb" << 0 << QString::fromUtf8("a\u00A0b") << true;
}

void SupportTest::regexMatching()
{
    QFETCH(QString, pattern);
    QFETCH(int, options);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // Compiling can fail, so the result is checked before it is dereferenced. The options come out
    // of the table as an int and are cast back to flags here.
    const auto regex = IcuRegex::compile(pattern, IcuRegex::Options(options));
    QVERIFY(regex);
    QCOMPARE(regex->contains(text), found);
}

// The table gives both results for one input: "all" with each match replaced, "first" with just
// the leftmost one. The text after that first match must come through untouched.
void SupportTest::regexReplacement_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("all");
    QTest::addColumn<QString>("first");
    // Groups may be used in any order. "a@b" has group 1 = a and group 2 = b and becomes "b at a";
    // the space between the two matches is kept.
    QTest::newRow("group reference") << "(\\w+)@(\\w+)"
                                     << "a@b c@d"
                                     << "$2 at $1"
                                     << "b at a d at c"
                                     << "b at a c@d";
    // A dollar starts a group reference in the replacement, so a literal one is written with a
    // backslash. The C++ literal holds two characters, the backslash and the dollar.
    QTest::newRow("escaped dollar") << "x"
                                    << "x x"
                                    << "\\$"
                                    << "$ $"
                                    << "$ x";
    QTest::newRow("no match keeps text") << "q"
                                         << "abc"
                                         << "z"
                                         << "abc"
                                         << "abc";
}

void SupportTest::regexReplacement()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(QString, all);
    QFETCH(QString, first);
    const IcuRegex regex = IcuRegex::fromLiteral(pattern);
    QCOMPARE(regex.replaceAll(text, replacement), all);
    QCOMPARE(regex.replaceFirst(text, replacement), first);
}

void SupportTest::regexGroupsAndOffsets()
{
    // Two alternatives with one group each: whichever matches, the group of the other takes no
    // part. That is what the checks of group 2 below rely on.
    const IcuRegex regex = IcuRegex::fromLiteral("```(\\w*)\\n|(none)");
    const QString text = QString::fromUtf8("\U0001F600 ```swift\ncode");
    const auto match = regex.firstMatch(text);
    QVERIFY(match);
    QCOMPARE(match->start(), 3); // UTF-16 offsets: the emoji is two units
    QCOMPARE(match->captured(1), "swift");
    // A group that took no part in the match has start -1 and empty text. The start is what tells
    // it from a group that matched an empty string.
    QCOMPARE(match->start(2), -1);
    QCOMPARE(match->captured(2), QString());

    const auto all = IcuRegex::fromLiteral("\\d+").allMatches("a1 b22 c333");
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.last().captured(), "333");
    // A start one past the end of the text finds nothing and is no error, so a loop that steps
    // beyond its last match may simply ask again.
    QVERIFY(!regex.firstMatch(text, text.size() + 1));
}

void SupportTest::regexInvalidPatternIsAnError()
{
    const auto regex = IcuRegex::compile("(unclosed");
    QVERIFY(!regex);
    // The error carries the name of ICU's own status code, whose regular expression errors begin
    // with U_REGEX.
    QVERIFY(regex.error().contains("U_REGEX"));
}

void SupportTest::regexEscapedMatchesLiterally_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("metacharacters") << "c++ (v2.0) [x]*?"
                                    << "c\\+\\+ \\(v2\\.0\\) \\[x\\]\\*\\?";
    // Each special character gets a backslash of its own. Wrapping the text in \Q and \E instead
    // would end the quoting early at the \E that this text contains.
    QTest::newRow("backslash and quote terminator") << "a\\Eb.c"
                                                    << "a\\\\Eb\\.c";
    QTest::newRow("plain words untouched") << "use effect"
                                           << "use effect";
}

void SupportTest::regexEscapedMatchesLiterally()
{
    QFETCH(QString, literal);
    QFETCH(QString, pattern);
    QCOMPARE(IcuRegex::escaped(literal), pattern);
    const IcuRegex regex = IcuRegex::fromLiteral(IcuRegex::escaped(literal));
    // The escaped pattern must match its own text from end to end, and the extra x must spoil
    // that. Otherwise a pattern matching just the beginning would pass.
    QVERIFY(regex.matchesEntirely(literal));
    QVERIFY(!regex.matchesEntirely(literal + "x"));
}

// Dates are stored as seconds from 1 January 2001 UTC, with earlier times negative and fractions
// kept. The 2026 row is 25 years with 6 leap days: 9131 days of 86,400 seconds make 788,918,400.
void SupportTest::referenceDates_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<double>("seconds");
    QTest::newRow("epoch") << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC) << 0.0;
    QTest::newRow("before epoch") << QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC) << -1.0;
    QTest::newRow("fractional") << QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC) << 1.5;
    QTest::newRow("2026") << QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC) << 788918400.0;
}

void SupportTest::referenceDates()
{
    QFETCH(QDateTime, date);
    QFETCH(double, seconds);
    QCOMPARE(JsonCoding::referenceSeconds(date), seconds);
    QCOMPARE(JsonCoding::fromReferenceSeconds(seconds), date);
    QCOMPARE(JsonCoding::referenceDate(QJsonValue(seconds)), date);
}

void SupportTest::referenceDateRejectsNonNumbers()
{
    // A number written as a string is refused and not converted, and so is null. Neither may turn
    // into a date near the epoch.
    QVERIFY(!JsonCoding::referenceDate(QJsonValue("788918400")));
    QVERIFY(!JsonCoding::referenceDate(QJsonValue()));
}

// Identifiers are written in capitals without braces, whereas QUuid itself writes lower case with
// braces. Reading takes either case but refuses the braces, although QUuid's own parser would
// accept them.
void SupportTest::uuidText()
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("6f1c2b1e-93ab-4c7d-8e2f-0a1b2c3d4e5f"));
    QCOMPARE(JsonCoding::uuidText(uuid), "6F1C2B1E-93AB-4C7D-8E2F-0A1B2C3D4E5F");
    QCOMPARE(JsonCoding::uuidFromText("6F1C2B1E-93AB-4C7D-8E2F-0A1B2C3D4E5F"), uuid);
    QCOMPARE(JsonCoding::uuidFromText("6f1c2b1e-93ab-4c7d-8e2f-0a1b2c3d4e5f"), uuid);
    QVERIFY(!JsonCoding::uuidFromText("{6f1c2b1e-93ab-4c7d-8e2f-0a1b2c3d4e5f}"));
    QVERIFY(!JsonCoding::uuidFromText("not-a-uuid"));
    const QString fresh = JsonCoding::newUuidText();
    QCOMPARE(fresh, fresh.toUpper());
    QVERIFY(JsonCoding::uuidFromText(fresh));
}

void SupportTest::iso8601()
{
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    QCOMPARE(JsonCoding::iso8601(date), "2026-03-04T05:06:07Z");
    // The fraction is written on request and always has three digits, so 89 ms reads .089; without
    // the request it is left out.
    QCOMPARE(JsonCoding::iso8601(date, true), "2026-03-04T05:06:07.089Z");
    // At an offset of one hour the same instant reads 06:06:07 on the local clock. The text must
    // still give 05:06:07Z, so the date is converted to UTC before it is written.
    QCOMPARE(JsonCoding::iso8601(date.toOffsetFromUtc(3600)), "2026-03-04T05:06:07Z");
}

void SupportTest::stringArray_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("strings") << QJsonValue(QJsonArray{"a", "B"}) << true << QStringList{"a", "B"};
    QTest::newRow("empty array") << QJsonValue(QJsonArray{}) << true << QStringList{};
    // One element of another type spoils the whole array; the strings beside it are not salvaged.
    // An empty array is valid, and the caller can tell it from a refusal because the result is
    // optional.
    QTest::newRow("mixed") << QJsonValue(QJsonArray{"a", 1}) << false << QStringList{};
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false << QStringList{};
    QTest::newRow("string") << QJsonValue("a") << false << QStringList{};
}

void SupportTest::stringArray()
{
    QFETCH(QJsonValue, value);
    QFETCH(bool, valid);
    QFETCH(QStringList, expected);
    const auto strings = JsonCoding::stringArray(value);
    QCOMPARE(strings.has_value(), valid);
    if (valid) QCOMPARE(*strings, expected);
}

void SupportTest::absentMembers()
{
    // A member that is not there reads as undefined and one set to null reads as null, and both
    // count as absent. An empty string and a zero are values that were given and must not be
    // replaced by defaults.
    const QJsonObject object{{"null", QJsonValue()}, {"empty", ""}, {"zero", 0}};
    QVERIFY(JsonCoding::isAbsent(object.value("missing")));
    QVERIFY(JsonCoding::isAbsent(object.value("null")));
    QVERIFY(!JsonCoding::isAbsent(object.value("empty")));
    QVERIFY(!JsonCoding::isAbsent(object.value("zero")));
}

void SupportTest::virtualClockRunsCallsInDueOrder()
{
    VirtualClock clock;
    QObject context;
    QStringList calls;
    QList<qint64> times;
    // Scheduled first but due last, so running the calls in the order they were made would show at
    // once.
    clock.schedule(300, &context, [&] {
        calls << "c";
        times << clock.elapsedMs();
    });
    clock.schedule(100, &context, [&] {
        calls << "a";
        times << clock.elapsedMs();
        // Scheduled while advancing and due inside the window: runs in the same advance.
        clock.schedule(50, &context, [&] {
            calls << "a2";
            times << clock.elapsedMs();
        });
    });
    // Due at the same moment as the call above: calls due together run in the order they were
    // scheduled, so a comes before b.
    clock.schedule(100, &context, [&] {
        calls << "b";
        times << clock.elapsedMs();
    });
    // One step of 299 ms runs a and b at 100, and then a2, which a scheduled at 100 for 50 ms
    // later, at 150. Inside a call the clock shows that call's own due time, not the end of the
    // step. The call due at 300 stays pending.
    clock.advance(299);
    QCOMPARE(calls, (QStringList{"a", "b", "a2"}));
    QCOMPARE(times, (QList<qint64>{100, 100, 150}));
    QCOMPARE(clock.elapsedMs(), 299);
    clock.advance(1);
    QCOMPARE(calls.last(), "c");
    // Virtual clocks start at the same fixed instant, so a fresh one gives the start time to
    // compare with.
    QCOMPARE(clock.now(), VirtualClock().now().addMSecs(300));
}

void SupportTest::virtualClockDropsCancelledAndOrphanedCalls()
{
    VirtualClock clock;
    int ran = 0;
    QObject kept;
    const auto cancelled = clock.schedule(10, &kept, [&] { ++ran; });
    clock.cancel(cancelled);
    {
        // The context object dies before its call is due. The call must go with it, since whatever
        // it would touch may be gone as well.
        QObject gone;
        clock.schedule(10, &gone, [&] { ++ran; });
    }
    clock.advance(100);
    QCOMPARE(ran, 0);
    // Nothing may be left in the queue: a cancelled or orphaned call that stayed pending would
    // mislead tests that wait for the clock to be idle.
    QCOMPARE(clock.pendingCount(), 0);
}

// A long meeting in a fraction of the time: its time and its timers run `rate` times faster, and a call
// never runs before its scaled time.
void SupportTest::scaledClockRunsFasterThanItsBase()
{
    VirtualClock base;
    base.advance(500); // made later than its base: scaled from then on
    ScaledClock clock(base, 3);
    QCOMPARE(clock.now(), base.now());
    QCOMPARE(clock.elapsedMs(), 0);

    QObject context;
    QList<qint64> ranAt;
    clock.schedule(3000, &context, [&] { ranAt << clock.elapsedMs(); });
    clock.schedule(1000, &context, [&] { ranAt << clock.elapsedMs(); });
    // Cancelling through the scaled clock must reach the call in the base clock. If it ran after
    // all, the -1 would stand out in the list.
    const auto cancelled = clock.schedule(10, &context, [&] { ranAt << -1; });
    clock.cancel(cancelled);
    // 1000 ms at three times the speed is 333.3 ms beneath: due at 334, never at 333.
    base.advance(333);
    // 333 ms of base time is 999 ms of scaled time, one short of the first call.
    QVERIFY(ranAt.isEmpty());
    base.advance(667);
    // The first call wakes at 334 ms of base time, which is 3 x 334 = 1002 on the scaled clock.
    // The second is due exactly at base 1000, which is 3000. The delays were scheduled in reverse
    // order and run by due time.
    QCOMPARE(ranAt, (QList<qint64>{1002, 3000}));
    QCOMPARE(clock.now(), base.now().addMSecs(-1000).addMSecs(3000));
}

void SupportTest::clockTimerRepeatsAndStops()
{
    VirtualClock clock;
    ClockTimer timer(clock);
    QSignalSpy fired(&timer, &ClockTimer::timeout);
    timer.start(2000);
    // At 6999 ms the timer has fired at 2000, 4000 and 6000. The next would be at 8000, which the
    // stop below prevents.
    clock.advance(6999);
    QCOMPARE(fired.count(), 3);
    timer.stop();
    QVERIFY(!timer.isActive());
    clock.advance(10000);
    QCOMPARE(fired.count(), 3);

    timer.setSingleShot(true);
    timer.start(100);
    timer.start(100); // restarting replaces the pending call
    clock.advance(1000);
    // Two starts in a row give one more firing, not two, which brings the total from 3 to 4. After
    // it a single-shot timer reports itself inactive without a call to stop().
    QCOMPARE(fired.count(), 4);
    QVERIFY(!timer.isActive());
}

// A coroutine keeps its parameters in its frame; a capturing lambda's captures would dangle.
static QCoro::Task<> sleepInto(Clock &clock, qint64 ms, CancelToken token, std::optional<bool> *result)
{
    *result = co_await clock.sleep(ms, token);
}

void SupportTest::sleepCompletesOrIsCancelled()
{
    VirtualClock clock;
    std::optional<bool> first;
    std::optional<bool> second;
    CancelToken token;
    // Both sleeps start at once and for the same time; the second alone carries the token that is
    // cancelled later. The results stay empty until a sleep ends, then hold true for a full sleep
    // and false for a cancelled one.
    auto a = sleepInto(clock, 1000, {}, &first);
    auto b = sleepInto(clock, 1000, token, &second);
    clock.advance(999);
    // Pending events are run before the check, so that a sleep ending too early gets the chance to
    // show itself.
    QCoreApplication::processEvents();
    QVERIFY(!first && !second);
    token.cancel();
    // The cancelled sleep ends although the virtual clock stands still at 999 ms, and the other
    // one goes on undisturbed until its last millisecond.
    QTRY_COMPARE(second, false);
    QVERIFY(!first);
    clock.advance(1);
    QTRY_COMPARE(first, true);

    std::optional<bool> already;
    // A token cancelled beforehand ends a new sleep without the clock moving. Nothing here
    // advances it, so a sleep that ignored the token would hang until the wait times out.
    auto c = sleepInto(clock, 1000, token, &already);
    QTRY_COMPARE(already, false);
}

void SupportTest::timerClockNeverRunsACallEarly()
{
    // A time source at half the timers' pace: every timer wakes before its call is due on it, as a coarse
    // timer may by 5 % on the real one.
    QElapsedTimer real;
    real.start();
    TimerClock clock([&real] { return real.elapsed() / 2; });
    QObject context;
    // Taken before the call is scheduled, so it can be no later than the true due time. The call
    // needs 40 ms on a source at half speed, about 80 real ms: a 40 ms timer wakes when the source
    // shows some 20, and the clock has to wait again.
    const qint64 dueMs = clock.elapsedMs() + 40;
    std::optional<qint64> ranAtMs;
    clock.schedule(40, &context, [&] { ranAtMs = clock.elapsedMs(); });
    QTRY_VERIFY(ranAtMs);
    QCOMPARE_GE(*ranAtMs, dueMs);
}

// The numbers pushed run upward without gaps, and "expected" follows them on the way out, so a
// lost, repeated or reordered item shows at the very next pop.
void SupportTest::spscRingWrapsAroundAndCountsOverruns()
{
    SpscRing<int> ring(3);
    int next = 0;
    int expected = 0;
    int out = -1;
    QVERIFY(!ring.pop(out));
    // Many times round the three slots: order kept, a full ring refuses without overwriting.
    for (int round = 0; round < 10; ++round) {
        // The first round pushes 0, 1 and 2, is refused -1, pops 0, pushes 3 and pops down to one
        // item, the 3. Each later round begins with that one left over, so the positions keep
        // shifting round the slots and do not restart at the first.
        while (ring.size() < ring.capacity())
            QVERIFY(ring.push(next++));
        QVERIFY(!ring.push(-1));
        QVERIFY(ring.pop(out));
        QCOMPARE(out, expected++);
        QVERIFY(ring.push(next++));
        while (ring.size() > 1) {
            QVERIFY(ring.pop(out));
            QCOMPARE(out, expected++);
        }
    }
    // One push was refused in each of the ten rounds, and failed pops are not counted.
    // takeOverruns() hands out the count and sets it back to zero.
    QCOMPARE(ring.overruns(), quint64(10));
    QCOMPARE(ring.takeOverruns(), quint64(10));
    QCOMPARE(ring.overruns(), quint64(0));
    QVERIFY(ring.pop(out));
    QCOMPARE(out, expected++);
    // Everything accepted has come out again: 4 numbers in the first round and 3 in each of the
    // other nine make 31, the last being 30.
    QCOMPARE(expected, next);
    QVERIFY(!ring.pop(out));
}

void SupportTest::spscRingHandsOverEveryItemAcrossThreads()
{
    // Items larger than a word: a slot read before its write is complete shows as a torn item.
    struct Item {
        std::array<quint32, 32> words;
    };
    SpscRing<Item> ring(8);
    constexpr quint32 count = 200'000;
    std::thread producer([&ring] {
        // The number moves on just when the push succeeds, so an item refused by the full ring is
        // tried again and none is skipped.
        for (quint32 n = 0; n < count;) {
            Item item;
            item.words.fill(n);
            if (ring.push(item))
                ++n;
            else
                std::this_thread::yield(); // on one core the consumer must get to run
        }
    });
    quint32 expected = 0;
    qint64 firstWrong = -1;
    Item item;
    while (expected < count) { // drained to the end even after a fault, so the producer can finish
        if (!ring.pop(item)) {
            std::this_thread::yield();
            continue;
        }
        // Each item is filled with a single number. A mixture of numbers means that it was read
        // while being written, and a uniform but different number means that the order broke or an
        // item was lost.
        const bool whole = std::ranges::all_of(item.words, [expected](quint32 w) { return w == expected; });
        if (!whole && firstWrong < 0) firstWrong = expected;
        ++expected;
    }
    // The check waits until the thread has been joined. A failing QVERIFY returns from the slot at
    // once, and destroying a thread object that is still joinable ends the whole program.
    producer.join();
    QVERIFY2(firstWrong < 0, qPrintable(QStringLiteral("item %1 torn or out of order").arg(firstWrong)));
    QVERIFY(!ring.pop(item));
}

// Copies of a token share one state, so cancelling the copy cancels the original. A second cancel
// has no effect: the action has run once, the signal was sent once, and the timer stopped with it.
void SupportTest::cancelTokenRunsActionsOnce()
{
    CancelToken token;
    const CancelToken copy = token;
    int runs = 0;
    QObject context;
    QTimer timer;
    timer.start(100000);
    token.onCancel(&context, [&] { ++runs; });
    token.stopOnCancel(&timer);
    QSignalSpy cancelled(token.state(), &CancelState::cancelled);
    copy.cancel();
    copy.cancel();
    QVERIFY(token.isCancelled());
    QCOMPARE(runs, 1);
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!timer.isActive());
    token.onCancel(&context, [&] { ++runs; }); // already cancelled: runs at once
    QCOMPARE(runs, 2);
}

namespace {

// Qt reports the rights of a file's owner and of the current user as separate flags, and for one's
// own files both are set. The tests compare the whole value, so a single right for the group or
// for others makes them fail.
constexpr QFileDevice::Permissions userOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                    QFileDevice::WriteUser | QFileDevice::ExeUser;
constexpr QFileDevice::Permissions userOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// The process umask of a usual desktop session (0644 files, 0755 folders) for one test.
struct UsualUmask {
    // umask() sets the new mask and returns the old one, so this initialiser does both. The
    // destructor puts the old mask back, also when a failing check leaves the test early.
    mode_t previous = ::umask(022);
    ~UsualUmask() { ::umask(previous); }
};

} // namespace

void SupportTest::privateFilesUnderTheUsualUmask()
{
    // A stricter mask in the session running the tests would make new files private by itself and
    // hide code that does not set the rights.
    UsualUmask umask;
    QTemporaryDir root;
    const QString parent = root.path();
    const QFileDevice::Permissions parentBefore = QFileInfo(parent).permissions();

    const QString folder = parent + "/a/b";
    // Both missing levels are made by one call, and both must come out private, not just the last
    // one.
    QVERIFY(PrivateFiles::makeFolder(folder));
    QCOMPARE(QFileInfo(parent + "/a").permissions(), userOnlyFolder);
    QCOMPARE(QFileInfo(folder).permissions(), userOnlyFolder);
    QCOMPARE(QFileInfo(parent).permissions(), parentBefore); // not ours to narrow

    // A file left world-readable by an older version becomes private when written again.
    const QString path = folder + "/data.json";
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    // Confirms the starting point: the file is readable by others here, so the private rights
    // found after the replacement must come from the replacement.
    QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    QVERIFY(PrivateFiles::replace(path, "{}"));
    QCOMPARE(QFileInfo(path).permissions(), userOnlyFile);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("{}"));

    // Replacing does not make missing folders; it fails, and a caller has to make the folder
    // first.
    QVERIFY(!PrivateFiles::replace(parent + "/missing/data.json", "{}"));
}

void SupportTest::replaceOnAFullDisk_data()
{
    QTest::addColumn<qint64>("bytesLeft");
    QTest::addColumn<int>("failingSync");
    QTest::addColumn<qint64>("size");
    // Sizes below and above the 16 KiB a buffered writer keeps before it writes at all.
    QTest::newRow("no room, 100 bytes") << qint64(0) << -1 << qint64(100);
    QTest::newRow("no room, 10,000 bytes") << qint64(0) << -1 << qint64(10'000);
    // Here the disk takes 12,000 bytes and then no more, so the write fails half-way with a partly
    // written file to clear away.
    QTest::newRow("room for part, 20,000 bytes") << qint64(12'000) << -1 << qint64(20'000);
    QTest::newRow("the file's sync fails") << qint64(1 << 30) << 0 << qint64(100);
    // The size -1 makes the test put a folder at the path. There is plenty of room, so the refusal
    // has to come from the folder itself.
    QTest::newRow("a folder in place of the file") << qint64(1 << 30) << -1 << qint64(-1);
}

void SupportTest::replaceOnAFullDisk()
{
    QFETCH(qint64, bytesLeft);
    QFETCH(int, failingSync);
    QFETCH(qint64, size);
    QTemporaryDir root;
    const QString path = root.filePath("settings.json");
    const QByteArray old(3'000, 'o');
    if (size < 0)
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(PrivateFiles::replace(path, old));
    {
        FullDisk disk(bytesLeft, failingSync);
        // The folder row has no size of its own, so at least 10 bytes are written. The new content
        // differs from the old in each byte, which would make a partial overwrite visible.
        const auto replaced = PrivateFiles::replace(path, QByteArray(std::max<qint64>(size, 10), 'n'));
        // Read straight after the call, before another library call can change errno.
        const int cause = errno; // kept through the clean-up, for callers that tell the user what to do
        QVERIFY(!replaced);
        QVERIFY(!replaced.error().isEmpty());
        if (size >= 0) {
            QVERIFY2(replaced.error().contains("No space left"), qPrintable(replaced.error()));
            QCOMPARE(cause, ENOSPC);
        }
    }
    // The old file is whole and nothing half-written is left beside it.
    if (size >= 0) QCOMPARE(readFile(path), old);
    // Hidden entries are listed as well, because a temporary file left behind could have a hidden
    // name.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"settings.json"});
}

void SupportTest::freeNameWithoutHardLinks_data()
{
    QTest::addColumn<int>("linkError");
    QTest::addColumn<bool>("writes");
    // The first three errors mean that the file system or the kernel has no hard links, and the
    // file must then be written some other way. EACCES is a denial that another way must not paper
    // over, so it is passed on to the caller.
    QTest::newRow("FAT: not permitted") << EPERM << true;
    QTest::newRow("not supported") << EOPNOTSUPP << true;
    QTest::newRow("no such call") << ENOSYS << true;
    QTest::newRow("a real refusal is reported") << EACCES << false;
}

void SupportTest::freeNameWithoutHardLinks()
{
    QFETCH(int, linkError);
    QFETCH(bool, writes);
    UsualUmask umask;
    QTemporaryDir root;
    // The plain name is taken from the start, so the first free name is "notes (1).md" and the
    // next "notes (2).md".
    writeFile(root.filePath("notes.md"), "earlier");
    NoHardLinks noLinks(linkError);
    const auto first = PrivateFiles::writeUnderFreeName(root.path(), "notes", ".md", "first");
    if (!writes) {
        QVERIFY(!first);
        // The message must hold the system's own text for the error, and the folder must look as
        // it did before, without an empty or temporary file.
        QVERIFY2(first.error().contains(QString::fromLocal8Bit(std::strerror(linkError))), qPrintable(first.error()));
        QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.md"});
        return;
    }
    QVERIFY2(first, qPrintable(first.error()));
    QCOMPARE(*first, root.filePath("notes (1).md"));
    QCOMPARE(*PrivateFiles::writeUnderFreeName(root.path(), "notes", ".md", "second"), root.filePath("notes (2).md"));
    QCOMPARE(readFile(root.filePath("notes.md")), "earlier"); // never replaced
    QCOMPARE(readFile(*first), "first");
    QCOMPARE(readFile(root.filePath("notes (2).md")), "second");
    QCOMPARE(QFileInfo(*first).permissions(), userOnlyFile);
    {
        // A write the disk does not take leaves no short file under the name.
        FullDisk disk(3);
        // The disk has room for 3 bytes and "third" needs 5, so the write breaks off after the new
        // name was chosen. The listing below shows that no "notes (3).md" remains.
        QVERIFY(!PrivateFiles::writeUnderFreeName(root.path(), "notes", ".md", "third"));
    }
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"notes (1).md", "notes (2).md", "notes.md"}));
}

// Saves a setting, a knowledge entry and an exported meeting through the real classes, then checks
// the rights of each file and of the folder it lies in. It covers the callers as well as the file
// helper they are meant to go through.
void SupportTest::userDataIsPrivate()
{
    UsualUmask umask;
    QTemporaryDir root;
    const QByteArray home = qgetenv("HOME");
    // HOME points into the temporary folder before anything is saved or exported, so paths derived
    // from it stay out of the real home. The guard below restores it on each way out of the test.
    qputenv("HOME", root.path().toUtf8() + "/home");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", home); });

    UserDefaults defaults(root.path() + "/config/Quillet/defaults.json");
    defaults.setValue(QStringLiteral("email"), QStringLiteral("me@example.com"));
    KnowledgeStore knowledge(root.path() + "/data/Quillet/Knowledge");
    knowledge.addOverride(QStringLiteral("Why here?"), QStringLiteral("Because."));
    const auto exported = MeetingNotesExporter::exportNotes(
        QStringLiteral("Hello"), {}, {}, std::nullopt, MeetingExportFormat::markdown, QDateTime::currentDateTime());
    QVERIFY(exported);

    for (const QString &path : {root.path() + "/config/Quillet/defaults.json",
                                root.path() + "/data/Quillet/Knowledge/index.json", *exported}) {
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(QFileInfo(path).permissions(), userOnlyFile);
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions(), userOnlyFolder);
    }
}

void SupportTest::userDataSurvivesAFullDisk()
{
    QTemporaryDir root;
    const QString defaultsPath = root.path() + "/config/Quillet/defaults.json";
    const QString libraryPath = root.path() + "/data/Quillet/Knowledge";
    UserDefaults defaults(defaultsPath);
    for (int n = 0; n < 16; ++n)
        defaults.setValue(QStringLiteral("setting%1").arg(n), n);
    KnowledgeStore knowledge(libraryPath);
    knowledge.addOverride(QStringLiteral("Why here?"), QStringLiteral("Because."));
    // The bytes on disk are kept before the failure, so the comparison afterwards covers the
    // complete files and not just the values that can be read from them.
    const QByteArray defaultsBefore = readFile(defaultsPath);
    const QByteArray libraryBefore = readFile(libraryPath + "/index.json");

    {
        FullDisk disk;
        defaults.setValue(QStringLiteral("setting0"), 100);
        // The setter returns nothing, so the failure is told through state that stays until the
        // next write: a flag and a message for the user. The knowledge library tells the same
        // through its import message, even though an answer and not an import was being saved.
        QVERIFY(!defaults.lastWriteSucceeded());
        QVERIFY2(defaults.problem().contains("No space left"), qPrintable(defaults.problem()));
        knowledge.addOverride(QStringLiteral("And now?"), QStringLiteral("Not saved."));
        QVERIFY(knowledge.lastImportFailed());
        QVERIFY2(knowledge.lastImportMessage().contains("No space left"), qPrintable(knowledge.lastImportMessage()));
    }
    // What a restart reads is what was last saved, whole.
    QCOMPARE(readFile(defaultsPath), defaultsBefore);
    QCOMPARE(readFile(libraryPath + "/index.json"), libraryBefore);
    // New objects read the files again, as a restart would. They find the 16 settings and the one
    // answer saved before the disk filled up; "And now?" is not among them.
    QCOMPARE(UserDefaults(defaultsPath).keys().size(), 16);
    QCOMPARE(KnowledgeStore(libraryPath).overrides().size(), 1);

    // With room again the next write goes through and the problem is gone.
    defaults.setValue(QStringLiteral("setting1"), 101);
    QVERIFY(defaults.lastWriteSucceeded());
    QVERIFY(defaults.problem().isEmpty());
    QCOMPARE(UserDefaults(defaultsPath).integerValue("setting1"), 101);
}

namespace {

// A Qt message handler is a plain function without an object of its own, so the captured lines
// need a variable outside it. The test clears it for each row.
QStringList capturedHttpLog;

void captureHttpLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Just the HTTP category is kept. Other messages that arrive while this handler is installed
    // are dropped, not passed on to the previous handler.
    if (QLatin1String(context.category) == QLatin1String("com.quillet.app.http")) capturedHttpLog << message;
}

} // namespace

void SupportTest::whatStandsInAFilesPlace_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : NotAFile::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
    QTest::newRow("folder") << QStringLiteral("folder");
}

// Whatever stands where a file belongs is named, read from never, replaced never, and a new file beside it takes
// the next free name.
void SupportTest::whatStandsInAFilesPlace()
{
    QFETCH(QString, kind);
    QTemporaryDir root;
    const QString path = root.filePath("data.json");
    const auto made = NotAFile::make(kind, path);
    QVERIFY(made);
    // The type is noted before the file helpers touch the path and compared at the end, so an
    // entry that was removed and made anew as a plain file would show.
    const mode_t type = NotAFile::typeAt(path);
    // Watches the pipe, where the entry has one, from before the first look. Opening a pipe can
    // block or disturb the program at its other end, so refusing to read is not enough: it must
    // not have been opened at all.
    NotAFile::PipeWatch watch(made->pipe);

    const RegularFile::Entry entry = RegularFile::look(path);
    QVERIFY(entry.inTheWay());
    QCOMPARE(entry.noun(), made->noun);
    QCOMPARE(RegularFile::notAFile(path, entry),
             kind == "folder" ? path + " is a folder" : path + " is " + made->noun + ", not a file");

    const auto read = RegularFile::read(path);
    QVERIFY(!read);
    QVERIFY(read.error().notAFile());
    // Looking, reading and replacing describe the obstacle in the same words, so the user sees one
    // message whichever operation met it first.
    QCOMPARE(read.error().description(), RegularFile::notAFile(path, entry));
    QVERIFY(!RegularFile::open(path, RegularFile::Links::follow, O_RDWR));

    const auto replaced = PrivateFiles::replace(path, "{}");
    QVERIFY(!replaced);
    QCOMPARE(replaced.error(), RegularFile::notAFile(path, entry));

    const auto beside = PrivateFiles::writeUnderFreeName(root.path(), "data", ".json", "{}");
    QVERIFY(beside);
    // The entry is no file, yet it occupies the name, so the new file moves on to the next number
    // just as it would beside a real file.
    QCOMPARE(*beside, root.filePath("data (1).json"));

    QCOMPARE(NotAFile::typeAt(path), type); // still there, as it was
    QVERIFY(!watch.opened());
}

void SupportTest::wholeReadStopsAtItsLimit_data()
{
    constexpr qint64 limit = 1 << 20;
    QTest::addColumn<qint64>("size");     // when it is opened
    QTest::addColumn<qint64>("grownTo");  // before it is read; 0: as it was
    QTest::addColumn<qint64>("mostRead"); // of it, at most
    QTest::addColumn<QString>("told");    // its size as the refusal tells it; empty: read
    QTest::newRow("at the limit") << limit << qint64(0) << limit << QString();
    QTest::newRow("a byte over") << limit + 1 << qint64(0) << qint64(0) << "1.0\u00A0MB";
    // Opened at 100 bytes and then enlarged to 1 GB, so a size taken at opening would let it
    // through. The byte past the limit is what reveals the excess, and this is why the row allows
    // limit + 1 bytes to be read.
    QTest::newRow("grown past it once opened") << qint64(100) << (qint64(1) << 30) << limit + 1 << "1.0\u00A0GB";
}

// A file read whole is refused past its reader's limit from its size alone, before anything of it is read; one that
// grew after it was opened is read no further than a byte past the limit.
void SupportTest::wholeReadStopsAtItsLimit()
{
    QFETCH(qint64, size);
    QFETCH(qint64, grownTo);
    QFETCH(qint64, mostRead);
    QFETCH(QString, told);
    constexpr qint64 limit = 1 << 20;
    QTemporaryDir root;
    const QString path = root.filePath("data.json");
    QVERIFY(OversizedFiles::writePadded(path, "{}", size));
    const auto file = RegularFile::open(path);
    QVERIFY(file);
    // The path is enlarged while the file above is open, so the descriptor sees the growth. The
    // new length is sparse and takes up next to no disk space.
    if (grownTo > 0) QVERIFY(OversizedFiles::makeSparse(path, grownTo));

    const auto before = OversizedFiles::bytesRead();
    const auto bytes = file->readWhole(limit);
    const auto after = OversizedFiles::bytesRead();
    QVERIFY(before && after);
    // The counter covers the whole process, so 4096 bytes are allowed on top for reads that are
    // not of this file.
    QVERIFY2(*after - *before <= mostRead + 4096, qPrintable(QString::number(*after - *before)));
    // The second read goes by path and opens the file anew, so it meets the size the file has now.
    // It reports an error with a description, where the read on the open file gives the bare code
    // EFBIG.
    const auto again = RegularFile::readWhole(path, limit);
    if (told.isEmpty()) {
        QVERIFY(bytes && again);
        QCOMPARE(bytes->size(), size);
        QCOMPARE(*again, *bytes);
        return;
    }
    QVERIFY(!bytes && !again);
    QCOMPARE(bytes.error(), EFBIG);
    QVERIFY(again.error().tooLarge());
    QVERIFY(!again.error().missing() && !again.error().notAFile());
    QCOMPARE(again.error().description(), path + " is " + told + ", larger than the 1\u00A0MB it may be");
}

void SupportTest::filesReadWholeAtStartAreBounded_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("size"); // "at the bound", "a byte over" or "1 GB, sparse"
    // Three files and three sizes make nine rows. The names are compared as text in the test, so
    // changing one here means changing it there too.
    for (const char *file : {"settings", "library", "mode files index"})
        for (const char *size : {"at the bound", "a byte over", "1 GB, sparse"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(file, size))) << QString(file) << QString(size);
}

// The settings file, the library file and the mode files index are read whole when they are made at start. One
// past its bound is never read: the settings file is set aside at once and named, the library file is named and
// set aside at the library's next change, as a damaged one is, and the mode files index is left and gives no mode
// any files. One at its bound is read as it stands.
void SupportTest::filesReadWholeAtStartAreBounded()
{
    QFETCH(QString, file);
    QFETCH(QString, size);
    QTemporaryDir root;
    const QString folder = root.filePath(file == "settings" ? "config" : file == "library" ? "Knowledge" : "ModeFiles");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + (file == "settings"  ? "/defaults.json"
                                   : file == "library" ? "/index.json"
                                                       : "/mode-files-index.json");
    const qint64 bound = file == "settings"  ? UserDefaults::maxFileBytes
                         : file == "library" ? KnowledgeLibraryFile::maxBytes
                                             : ModeFileStore::maxIndexBytes;
    const SavedAnswerOverride answer{QUuid::createUuid(), "Why us?", "Because.", ReferenceDate{12.5}};
    // Each content is valid in its own format and holds one recognisable entry. A file exactly at
    // its bound must therefore really be parsed, not merely be let through.
    const QByteArray content =
        file == "settings"  ? QByteArray(R"({"version":1,"values":{"theme":{"t":"string","v":"dark"}}})")
        : file == "library" ? *KnowledgeLibraryFile::encode(KnowledgeIndex{{}, {}, {answer}, {}, {}})
                            : QByteArray(R"({"coding":[{"id":"6F1C2B1E-93AB-4C7D-8E2F-0A1B2C3D4E5F","name":"notes.md",)"
                                         R"("storedFilename":"notes.md","addedAt":0}]})");
    if (size == "1 GB, sparse")
        QVERIFY(OversizedFiles::makeSparse(path, qint64(1) << 30));
    else
        QVERIFY(OversizedFiles::writePadded(path, content, size == "at the bound" ? bound : bound + 1));
    const qint64 length = QFileInfo(path).size();
    // The bound is given in whole units of 1,048,576 bytes, and the expected message is built from
    // that number. A bound that is not a whole multiple would no longer match this text.
    const QString megabytes = QString::number(bound >> 20);
    const QString told = path + " is " +
                         (size == "a byte over" ? megabytes + ".0\u00A0MB" : QStringLiteral("1.0\u00A0GB")) +
                         ", larger than the " + megabytes + "\u00A0MB it may be";

    // Each class reads its file in its constructor, so just the one under test is made between the
    // two readings of the counter. The optionals leave the other two unmade.
    const auto before = OversizedFiles::bytesRead();
    std::optional<UserDefaults> defaults;
    std::optional<KnowledgeStore> library;
    std::optional<ModeFileStore> modeFiles;
    if (file == "settings") defaults.emplace(path);
    if (file == "library") library.emplace(folder);
    if (file == "mode files index") modeFiles.emplace(folder);
    const auto after = OversizedFiles::bytesRead();
    QVERIFY(before && after);

    if (size == "at the bound") {
        if (defaults) QCOMPARE(defaults->stringValue("theme"), "dark");
        if (defaults) QVERIFY(defaults->problem().isEmpty());
        if (library) QCOMPARE(library->overrides(), QList<SavedAnswerOverride>{answer});
        if (library) QVERIFY2(library->loadError().isEmpty(), qPrintable(library->loadError()));
        if (modeFiles) QCOMPARE(modeFiles->files("coding").size(), 1);
        return;
    }
    // Refused from its size: nothing of it was read.
    QVERIFY2(*after - *before < (1 << 20), qPrintable(QString::number(*after - *before)));
    if (defaults) {
        // The part of the name after "corrupt-" is not fixed, so the file is looked up by pattern
        // and its real name is then expected in the message.
        const QStringList aside = QDir(folder).entryList({"defaults.json.corrupt-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(QFileInfo(folder + '/' + aside.first()).size(), length); // only renamed
        QVERIFY(defaults->keys().isEmpty());
        QCOMPARE(defaults->problem(), "Settings could not be read: " + told + ". It is kept as " + aside.first() +
                                          ", and Quillet starts from its defaults.");
        // The damaged file has been moved out of the way, so the next write makes a new one under
        // the usual name, and a fresh object can read it.
        defaults->setValue("theme", QStringLiteral("light"));
        QCOMPARE(UserDefaults(path).stringValue("theme"), "light");
    }
    if (library) {
        QVERIFY(library->overrides().isEmpty());
        QCOMPARE(library->loadError(), "The knowledge library cannot be opened: " + told +
                                           ", so no documents are shown. Nothing has been changed: it is kept as "
                                           "index.json.corrupt when the library next changes, and your imported "
                                           "files stay in " +
                                           folder + "/files.");
        // Loading alone has not touched the library file. The change in the next statement is what
        // renames it, after which the message changes from what will happen to what has happened.
        QCOMPARE(QFileInfo(path).size(), length);
        library->addOverride("Question", "Answer");
        QCOMPARE(QFileInfo(folder + "/index.json.corrupt").size(), length);
        // The second message names no path, so the path and the four characters of " is " are cut
        // off the front of the shared text.
        QCOMPARE(library->loadError(), "The knowledge library file was " + told.mid(path.size() + 4) +
                                           ": it is kept as index.json.corrupt, and the library starts anew. Your "
                                           "earlier imported files are still in " +
                                           folder + "/files.");
        QCOMPARE(KnowledgeStore(folder).overrides().size(), 1);
    }
    if (modeFiles) {
        QVERIFY(modeFiles->filesByMode().isEmpty());
        QCOMPARE(QFileInfo(path).size(), length); // left as it is
    }
}

void SupportTest::httpLogShowsPathAndStatusNeverSecrets_data()
{
    QTest::addColumn<bool>("sentOnce");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("expectedTail"); // what follows "POST /v1/things " in the line

    QTest::newRow("answered") << false << true << "418";
    QTest::newRow("answered, sent once") << true << true << "418";
    QTest::newRow("refused") << false << false << "failed: QNetworkReply::ConnectionRefusedError";
}

void SupportTest::httpLogShowsPathAndStatusNeverSecrets()
{
    QFETCH(bool, sentOnce);
    QFETCH(bool, serverUp);
    QFETCH(QString, expectedTail);

    devcloud::DevCloudServer server;
    server.route("POST", "/v1/things", [](const devcloud::RecordedRequest &, devcloud::ResponseWriter writer) {
        writer.send(418, "secret-answer");
    });
    QVERIFY(server.listen(0));
    // The address is taken while the server still listens. Shutting it down afterwards leaves a
    // port that refuses connections, which is what the last row needs.
    const QString base = server.baseUrl();
    if (!serverUp) server.shutDown();

    // The test session turns the app's debug output off; this test reads it.
    auto &category = const_cast<QLoggingCategory &>(lcHttp());
    category.setEnabled(QtDebugMsg, true);
    capturedHttpLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureHttpLog);
    // Puts back the handler and the category when a check fails too; otherwise later tests would
    // go on writing into the captured list.
    const auto restore = qScopeGuard([previous, &category] {
        qInstallMessageHandler(previous);
        category.setEnabled(QtDebugMsg, false);
    });

    QNetworkAccessManager network;
    // The query, the header, the request body and the answer each contain the word "secret", so a
    // single search of the log line covers all four places.
    QNetworkRequest request(QUrl(base + "/v1/things?access_token=secret-query&code=secret-code"));
    request.setRawHeader("Authorization", "Bearer secret-bearer");
    if (sentOnce) request = Http::sentOnce(request);
    const HttpResult result = QCoro::waitFor(Http::send(network, request, "POST", "{\"password\":\"secret-body\"}"));
    // Any answer with a status counts as HTTP, the error status 418 included; a refused connection
    // does not.
    QCOMPARE(result.isHttp(), serverUp);

    QCOMPARE(capturedHttpLog.size(), 1);
    const QString line = capturedHttpLog.first();
    // The expected tail is followed by a space and the line ends in " ms", so the time taken is
    // the last thing in it. The time itself varies and is not compared.
    QVERIFY2(line.startsWith("POST /v1/things " + expectedTail + " "), qPrintable(line));
    QVERIFY2(line.endsWith(" ms"), qPrintable(line));
    QVERIFY2(!line.contains("secret"), qPrintable(line));
    QVERIFY2(!line.contains("?"), qPrintable(line));
}

// At quit the network manager goes while requests still wait for their answer: it deletes their replies, and
// the waiting coroutines must end then and there (no event loop runs after), not stay suspended for good.
void SupportTest::requestEndsWhenItsManagerGoesFirst()
{
    QTcpServer silent; // takes the connection and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    auto network = std::make_unique<QNetworkAccessManager>();
    std::optional<HttpResult> outcome;
    const auto request = [](QNetworkAccessManager &network, QUrl url,
                            std::optional<HttpResult> &outcome) -> QCoro::Task<> {
        outcome = co_await Http::send(network, QNetworkRequest(url), "GET");
    };
    request(*network, QUrl(QStringLiteral("http://127.0.0.1:%1/v1/slow").arg(silent.serverPort())), outcome);
    // Waits until the connection has arrived, so the request is truly under way when the manager
    // goes and not still queued.
    QTRY_VERIFY(silent.hasPendingConnections());
    QVERIFY(!outcome);

    network.reset();
    // No events are processed between the two statements. The coroutine must have been resumed
    // while the manager was being destroyed, and a resumption queued for later would leave this
    // empty.
    QVERIFY(outcome);
    QCOMPARE(outcome->error, QNetworkReply::OperationCanceledError);
    QVERIFY(!outcome->isHttp());
}

namespace {

using PdfPage = QList<PdfPageLayout::Line>;

// Lines as a page lays them out: 6 points a character, 12 high, the text column from x 50 to 500.
PdfPageLayout::Line lineAt(double left, double top, const QString &text, double right)
{
    // The rectangle is given by its left edge, top and width, so the right edge passed in becomes
    // a width here.
    return {text, QRectF(left, top, right - left, 12)};
}
// A line that fills the column.
PdfPageLayout::Line fullLine(double top, const QString &text, double left = 50)
{
    return lineAt(left, top, text, 500);
}
// A line as long as its text.
PdfPageLayout::Line shortLine(double top, const QString &text, double left = 50)
{
    // At 6 points a character "Done." runs from 50 to 80, far short of the column's edge at 500.
    // Such a line tells the layout that a paragraph has ended.
    return lineAt(left, top, text, left + 6 * double(text.size()));
}

} // namespace

// Each row gives the lines of its pages and the text expected for each page. A single line break
// joins lines of one paragraph, and an empty line parts two paragraphs.
void SupportTest::pdfParagraphs_data()
{
    QTest::addColumn<QList<PdfPage>>("pages");
    QTest::addColumn<QStringList>("texts");
    const QString a = QStringLiteral("The scheduler places pods onto the nodes of the cluster when");
    const QString b = QStringLiteral("their requests fit, and keeps them there until drained again");
    const QString c = QStringLiteral("Replication ships the write-ahead log to every standby that");
    QTest::newRow("evenly spaced lines stay one paragraph")
        << QList<PdfPage>{{fullLine(100, a), fullLine(114, b), fullLine(128, c)}}
        << QStringList{a + "\n" + b + "\n" + c};
    // The lines are 14 points apart, and the step from 114 to 146 is 32, so a paragraph begins
    // there.
    QTest::newRow("a wider gap than the line spacing")
        << QList<PdfPage>{{fullLine(100, a), fullLine(114, b), fullLine(146, c), fullLine(160, a)}}
        << QStringList{a + "\n" + b + "\n\n" + c + "\n" + a};
    // The third line starts at 80 and the others at 50. The return to 50 after it is the normal
    // course of an indented paragraph and must not start another one.
    QTest::newRow("a first line indented")
        << QList<PdfPage>{{fullLine(100, a), fullLine(114, b), fullLine(128, c, 80), fullLine(142, a)}}
        << QStringList{a + "\n" + b + "\n\n" + c + "\n" + a};
    // The continuation lines at 62 and 68 stand further in than their bullet or number, but they
    // belong to the item. Here the marker opens a paragraph and the indentation does not.
    QTest::newRow("list items, continued under their text")
        << QList<PdfPage>{{fullLine(100, "• " + a), fullLine(114, b, 62), fullLine(128, "• " + c),
                           fullLine(142, "2. " + a), fullLine(156, b, 68)}}
        << QStringList{"• " + a + "\n" + b + "\n\n• " + c + "\n\n2. " + a + "\n" + b};
    // After "Done." 420 points are free and the next word, "Replication", needs about 66. It would
    // have fitted, so the line was ended on purpose.
    QTest::newRow("a line ending where the next word would have fitted")
        << QList<PdfPage>{{fullLine(100, a), shortLine(114, "Done."), fullLine(128, c)}}
        << QStringList{a + "\n" + "Done.\n\n" + c};
    // The second line stops at 470, which leaves 30 points, and "Replicated" needs about 60. The
    // line is short because the word did not fit, so the paragraph goes on.
    QTest::newRow("a line ending where the next word would not have fitted")
        << QList<PdfPage>{{fullLine(100, a), lineAt(50, 114, b, 470), fullLine(128, "Replicated " + c)}}
        << QStringList{a + "\n" + b + "\nReplicated " + c};
    // The next line lies at 100, above the 114 of the line before it. Going upward on a page means
    // a new column, and here also a new paragraph.
    QTest::newRow("the next column starts higher up")
        << QList<PdfPage>{{lineAt(50, 100, a, 270), lineAt(50, 114, b, 270), lineAt(290, 100, c, 500)}}
        << QStringList{a + "\n" + b + "\n\n" + c};
    QTest::newRow("a paragraph running on to the next page")
        << QList<PdfPage>{{fullLine(100, a), fullLine(114, b)}, {fullLine(60, c)}} << QStringList{a + "\n" + b, c};
    // A line break at the end of a page's text marks that its paragraph is finished; the row above
    // lacks it because the sentence runs on. An empty page still has its place in the result, as
    // empty text.
    QTest::newRow("a page ending its paragraph, an empty page, a new one")
        << QList<PdfPage>{{fullLine(100, a), shortLine(114, "Done.")}, {}, {fullLine(60, c)}}
        << QStringList{a + "\nDone.\n", "", c};
    // The first page ends with a full line, which alone would mean that the paragraph runs on. The
    // indented start of the next page settles it the other way, so the first page gets its closing
    // line break.
    QTest::newRow("the next page opening with an indented line")
        << QList<PdfPage>{{fullLine(100, a), fullLine(114, b)}, {fullLine(60, c, 80), fullLine(74, a)}}
        << QStringList{a + "\n" + b + "\n", c + "\n" + a};

    // Page furniture: a running header and footer, page numbers.
    const auto header = [](const QString &text) { return lineAt(500 - 6 * double(text.size()), 40, text, 500); };
    const auto footer = [](const QString &text) { return lineAt(250, 780, text, 250 + 6 * double(text.size())); };
    // The footer differs from page to page in its number and is still recognised as the same. The
    // header is missing on the first page. With both gone, the last real line of page one can be
    // seen to run on to page two.
    QTest::newRow("a running header and footer left out, a sentence running on to the next page kept whole")
        << QList<PdfPage>{{fullLine(100, a), fullLine(114, b), footer("Page 1 of 3")},
                          {header("Field notes"), fullLine(100, c), shortLine(114, "Done."), footer("Page 2 of 3")},
                          {header("Field notes"), fullLine(100, b), shortLine(114, "Over."), footer("Page 3 of 3")}}
        << QStringList{a + "\n" + b, c + "\nDone.\n", b + "\nOver."};
    // The numbers 12 and 13 stand alone at the very top and bottom and are dropped. The 42 is just
    // as bare but lies between lines of text, so it is content.
    QTest::newRow("a lone number at a page's top or bottom left out, one within kept")
        << QList<PdfPage>{{lineAt(494, 40, "12", 506), fullLine(100, a), shortLine(114, "42"), fullLine(146, c),
                           shortLine(160, "Done."), lineAt(270, 780, "13", 282)}}
        << QStringList{a + "\n42\n\n" + c + "\nDone."};
    // "Summary" appears at the top of one page and at the foot of another, and the brace recurs on
    // each page amid the text. Repetition alone must not remove a line.
    QTest::newRow("the same text elsewhere, amid the text, or on few pages, kept")
        << QList<PdfPage>{{shortLine(100, "Summary"), fullLine(114, a), shortLine(128, "}"), shortLine(142, "Done.")},
                          {fullLine(100, b), fullLine(114, c), shortLine(128, "}"), shortLine(142, "Over."),
                           shortLine(300, "Summary")},
                          {fullLine(100, c), shortLine(128, "}"), shortLine(142, "Fine.")}}
        << QStringList{"Summary\n\n" + a + "\n}\n\nDone.\n", b + "\n" + c + "\n}\n\nOver.\n\nSummary\n",
                       c + "\n\n}\n\nFine."};

    // Rows: a list marker set apart from its item, a table's cells.
    QTest::newRow("a list marker set apart from its item")
        << QList<PdfPage>{{shortLine(100, "This proposes:"), shortLine(114, "\u2022"), shortLine(114, a, 62),
                           shortLine(128, "\u2022"), shortLine(128, "A way to read a type.", 62)}}
        << QStringList{"This proposes:\n\n\u2022 " + a + "\n\n\u2022 A way to read a type."};
    // The lines arrive one column after the other, with the tops 146, 160 and 174 recurring for
    // each column. They are regrouped by height into rows, cells are parted by tabs, and the text
    // before and after stays separate.
    QTest::newRow("a table read column by column")
        << QList<PdfPage>{{fullLine(100, a), shortLine(114, "Done."), shortLine(146, "Offset"), shortLine(160, "4"),
                           shortLine(174, "8"), shortLine(146, "Type", 110), shortLine(160, "CARD32", 110),
                           shortLine(174, "CARD32", 110), shortLine(146, "Name", 170), shortLine(160, "length", 170),
                           shortLine(174, "MIME_TYPE_OFFSET", 170), fullLine(206, c)}}
        << QStringList{a + "\nDone.\n\nOffset\tType\tName\n4\tCARD32\tlength\n8\tCARD32\tMIME_TYPE_OFFSET\n\n" + c};
    // The first two columns arrive row by row and the third follows on its own, so its cells must
    // be sorted back into rows that already exist.
    QTest::newRow("a table read row by row, its last column on its own")
        << QList<PdfPage>{{shortLine(100, "Header:"), shortLine(114, "2"), shortLine(114, "CARD16", 80),
                           shortLine(128, "4"), shortLine(128, "CARD32", 80), shortLine(114, "MAJOR_VERSION", 130),
                           shortLine(128, "ALIAS_LIST_OFFSET", 130)}}
        << QStringList{"Header:\n\n2\tCARD16\tMAJOR_VERSION\n4\tCARD32\tALIAS_LIST_OFFSET"};
    // The lines of both columns share their heights just as table cells do, but they are long
    // prose. Joining them by height would mix two texts, so the left column is read to its end
    // first.
    QTest::newRow("two columns of prose on one line grid stay apart")
        << QList<PdfPage>{{lineAt(50, 100, a, 270), lineAt(50, 114, b, 270), lineAt(290, 100, c, 500),
                           lineAt(290, 114, a, 500)}}
        << QStringList{a + "\n" + b + "\n\n" + c + "\n" + a};
    // One line of the main column happens to lie level with "Python" at 114. It must not be pulled
    // into the sidebar's list as if the two were cells of a row.
    QTest::newRow("a sidebar's line sharing a baseline with the main column's stays apart")
        << QList<PdfPage>{{shortLine(100, "Skills"), shortLine(114, "Python"), shortLine(128, "Go"),
                           shortLine(142, "SQL"), shortLine(114, "Senior Engineer", 200), fullLine(160, c, 200)}}
        << QStringList{"Skills\nPython\nGo\nSQL\n\nSenior Engineer\n\n" + c};
}

void SupportTest::pdfParagraphs()
{
    QFETCH(QList<PdfPage>, pages);
    QFETCH(QStringList, texts);
    QCOMPARE(PdfPageLayout::pageTexts(pages), texts);
}

void SupportTest::programFilesRoot_data()
{
    QTest::addColumn<QString>("program");   // in a temporary folder
    QTest::addColumn<QStringList>("files"); // made there beside it (a name ending in / is a folder)
    QTest::addColumn<QString>("prefix");    // none when empty
    QTest::addColumn<QString>("root");      // none when empty
    // An installed program is known by its place in a bin folder with share/quillet beside that
    // folder. The prefix is the folder above both, and it is the root as well.
    QTest::newRow("a package's") << "usr/bin/quillet" << QStringList{"usr/share/quillet/", "usr/lib/quillet/"} << "usr"
                                 << "usr";
    QTest::newRow("another prefix") << "opt/q/bin/quillet" << QStringList{"opt/q/share/quillet/"} << "opt/q"
                                    << "opt/q";
    // Installed into a folder of a build tree: its own prefix, never the build tree around it.
    QTest::newRow("installed inside a build tree")
        << "build/stage/bin/quillet" << QStringList{"build/CMakeCache.txt", "build/stage/share/quillet/"}
        << "build/stage"
        << "build/stage";
    QTest::newRow("the build tree's") << "build/quillet" << QStringList{"build/CMakeCache.txt", "build/share/quillet/"}
                                      << ""
                                      << "build";
    // There is a share/quillet beside the program, but the program's folder is not called bin, so
    // this is no installation. The root is the folder above that holds CMakeCache.txt.
    QTest::newRow("the build's release program")
        << "build/release/quillet" << QStringList{"build/CMakeCache.txt", "build/release/share/quillet/"} << ""
        << "build";
    // The program lies two folders below the top of the build, so the search has to climb until it
    // meets CMakeCache.txt and must not stop at the nearer share/quillet.
    QTest::newRow("a test program") << "build/tests/app/tst_app"
                                    << QStringList{"build/CMakeCache.txt", "build/tests/share/quillet/"} << ""
                                    << "build";
    // A bin folder alone does not make an installation: share/quillet is missing beside it, so the
    // build tree counts.
    QTest::newRow("a bin folder of a build tree") << "build/bin/quillet" << QStringList{"build/CMakeCache.txt"} << ""
                                                  << "build";
    // The share folder exists but has no quillet in it, and no build tree lies above. Both answers
    // are then empty, and no nearby folder is guessed.
    QTest::newRow("copied out of any tree") << "home/bin/quillet" << QStringList{"home/share/"} << ""
                                            << "";
}

void SupportTest::programFilesRoot()
{
    QFETCH(QString, program);
    QFETCH(QStringList, files);
    QFETCH(QString, prefix);
    QFETCH(QString, root);
    QTemporaryDir top;
    QDir dir(top.path());
    // Just the program's folder is made, not the program, so the answers have to come from the
    // path and the marker files around it.
    QVERIFY(dir.mkpath(QFileInfo(program).path()));
    for (const QString &file : files) {
        if (file.endsWith('/')) {
            QVERIFY(dir.mkpath(file));
            continue;
        }
        QVERIFY(dir.mkpath(QFileInfo(file).path()));
        QFile marker(dir.filePath(file));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    // An empty expectation has to stay empty. Joined to the temporary folder it would turn into a
    // real path and no longer equal the missing answer.
    const auto inTop = [&dir](const QString &path) { return path.isEmpty() ? QString() : dir.filePath(path); };
    QCOMPARE(ProgramFiles::installPrefix(dir.filePath(program)).value_or(QString()), inTop(prefix));
    QCOMPARE(ProgramFiles::root(dir.filePath(program)).value_or(QString()), inTop(root));
}

// This test program lies in the build tree: its files are the build's, where the build put them.
void SupportTest::programFilesOfThisTest()
{
    QVERIFY(QFile::exists(ProgramFiles::libraryFile(QStringLiteral("libquillet-pdf.so"))));
    QVERIFY(QFile::exists(ProgramFiles::dataFile(QStringLiteral("silero_vad_v5.weights"))));
    // Run from the build tree the program has no installation prefix. That is a regular state,
    // told by an empty optional, and not an error.
    QCOMPARE(ProgramFiles::installPrefix(ProgramFiles::executablePath()), std::nullopt);
}

// This main makes a QCoreApplication, which supplies the event loop that timers, coroutines and
// the network need without requiring a display. The moc output is included after it because the
// test class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SupportTest)
#include "tst_support.moc"
