/*
 * Tests the path of an answer from Markdown text to the rows a view shows. The parser splits text
 * into prose and code segments, the renderers turn these into styled lines, the caches keep the
 * results, and the item models offer them as rows. Many tests stream a text in pieces and compare
 * each step with the same text handled at once, since resuming must not change the result. Others
 * watch model signals to see that only rows near the end are touched. Clipboard and clock are
 * replaced by fakes where copying is tested.
 */
#include "RenderingTestText.h"

#include "overlay/OverlayTheme.h"
#include "platform/Clipboard.h"
#include "rendering/AnswerBodyModel.h"
#include "rendering/AnswerRowsModel.h"
#include "rendering/CodeBlockModel.h"
#include "rendering/CodeHighlightCache.h"
#include "rendering/CodingPayload.h"
#include "rendering/MessageMarkdownParser.h"
#include "rendering/MessageRenderCache.h"
#include "rendering/MessageRenderModel.h"
#include "rendering/ProseLineCache.h"
#include "rendering/ProseLinesModel.h"
#include "rendering/ProseMarkdownRenderer.h"
#include "rendering/RichTextMarkup.h"
#include "rendering/StructuredAnswerModel.h"
#include "rendering/SyntaxHighlighter.h"
#include "rendering/VisibleRowsModel.h"
#include "support/VirtualClock.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocumentFragment>
#include <QThreadPool>

#include <ranges>

using namespace RenderingTestText;

namespace {

// Records the last text written. While failing is set it refuses and leaves contents as they were,
// which lets a test follow a good copy with a failed one.
class FakeClipboard final : public Clipboard {
public:
    bool writeText(const QString &text) override
    {
        if (failing) return false;
        contents = text;
        return true;
    }
    bool failing = false;
    QString contents;
};

// Text that is not a JSON object gives an empty object, so a typing error in a test shows up as
// missing members.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QStringList lineTexts(CodeBlockModel &block)
{
    // What the rows show: plain text, or rich text once highlighted.
    QStringList texts;
    for (int row = 0; row < block.lines()->rowCount(); ++row)
        texts.append(block.lines()->index(row).data(CodeLinesModel::TextRole).toString());
    return texts;
}

} // namespace

// The class has no fields, so no state passes between slots: each test builds the caches, clock
// and models it needs. Slots ending in _data supply the rows for the slot named like them.
class RenderingTest : public QObject {
    Q_OBJECT
private slots:
    // Answer segment parser
    void segments_data();
    void segments();
    void growingTextParsesAsAWhole_data();
    void growingTextParsesAsAWhole();
    void growingTextIsReadOnlyWhereItGrew();
    void segmentsCodeFirst_data();
    void segmentsCodeFirst();
    void dedupeKeepsAFirstSegment();
    void sanitizeProseAfterCode_data();
    void sanitizeProseAfterCode();
    void stripFencedRegions_data();
    void stripFencedRegions();
    void segmentEqualityIsCanonical();

    // Code highlighter
    void highlightLine_data();
    void highlightLine();
    void highlightKeepsEveryLine();

    // Coding payload
    void payloadFromJson_data();
    void payloadFromJson();
    void payloadFromMarkdown_data();
    void payloadFromMarkdown();
    void payloadSanitized_data();
    void payloadSanitized();
    void payloadSegments_data();
    void payloadSegments();
    void payloadStoredForm();

    // Prose renderer
    void proseLines_data();
    void proseLines();
    void growingProseRendersAsAWhole_data();
    void growingProseRendersAsAWhole();

    // Render model and caches
    void buildRendersEverySegment();
    void buildInBackgroundAndStore();
    void renderCacheKeepsTheNewest();
    void codeCacheIsFirstInFirstOut();
    void codeCacheHitMustHoldTheSameCode();
    void proseCacheIsBounded();
    void renderCachesAreBoundedInBytes();
    void storePrimesTheCodeCacheOncePerBlock();

    // Rich text
    void markupEscapesAnswerText();

    // Code block view model
    void codeBlockRowsAndScrolling_data();
    void codeBlockRowsAndScrolling();
    void codeBlockLabel_data();
    void codeBlockLabel();
    void copyShowsCopiedForOneAndAHalfSeconds();
    void copyResetsAreNotCancelled();
    void failedCopyNeverShowsCopied();
    void streamedCodeRowsReadTheirLines_data();
    void streamedCodeRowsReadTheirLines();

    // Answer views' models
    void answerBodyRows();
    void answerBodyUpdatesBlocksInPlace();
    void answerBodyIgnoresTheSameText();
    void answerBodyIncompleteCodeOpacity();
    void proseRowsGeometry();
    void longLineGrowsInItsLastRow();
    void streamedProseTouchesOnlyItsEnd();
    void longParagraphStreamsInItsTail_data();
    void longParagraphStreamsInItsTail();
    void answerRowsFollowTheStream();
    void finishingAStreamedAnswerKeepsItsRows();
    void streamedAnswerShowsWhatItsWholeTextShows_data();
    void streamedAnswerShowsWhatItsWholeTextShows();
    void visibleRowsFollowTheWindow();
    void structuredAnswer();
};

// ---- Answer segment parser ------------------------------------------------------------------------------

void RenderingTest::segments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Even an empty text gives one segment, an empty prose one, and not an empty list.
    QTest::newRow("empty") << QString() << QStringList{"P|"};
    QTest::newRow("prose only") << t("Hello") << QStringList{"P|Hello"};
    // The line feed after the tag and the one before the closing fence belong to the fences and
    // are dropped. Those outside them stay with the prose, hence "Intro¶" and "¶Outro".
    QTest::newRow("prose keeps line feeds")
        << t("Intro¶≡python¶print(1)¶≡¶Outro") << QStringList{t("P|Intro¶"), "C|python|print(1)", t("P|¶Outro")};
    QTest::newRow("indentation survives") << t("≡py¶  a¶    b¶≡") << QStringList{t("C|py|  a¶    b")};
    QTest::newRow("tag lower-cased") << t("≡JS¶x¶≡") << QStringList{"C|js|x"};
    // A tag at the very end may still be growing, so the fence and "py" are held back and only the
    // prose before them is shown.
    QTest::newRow("streaming: tag beginning only") << t("Intro¶≡py") << QStringList{t("P|Intro¶")};
    // Here holding back would leave nothing at all, so the raw text is shown as prose. The next
    // row does the same until a first character of code arrives.
    QTest::newRow("streaming: fence and tag alone") << t("≡py") << QStringList{t("P|≡py")};
    QTest::newRow("streaming: tag line alone") << t("≡python¶") << QStringList{t("P|≡python¶")};
    QTest::newRow("streaming: first code line") << t("≡python¶x = 1") << QStringList{"C|python|x = 1"};
    // The "=" proves that "x=1" is no tag, so the block can be shown at once, without a language.
    QTest::newRow("streaming: token that is no tag") << t("≡x=1") << QStringList{"C||x=1"};
    QTest::newRow("streaming: blank after fence") << t("Intro ≡ ¶ ") << QStringList{"P|Intro "};
    QTest::newRow("fence closes and reopens") << t("≡python¶a¶≡js¶b¶≡") << QStringList{"C|python|a", "C|js|b"};
    // "done" follows a space and does not reopen a block, so it starts prose that runs to the next
    // fence. That last fence has nothing after it and adds no segment.
    QTest::newRow("fence with a word only closes")
        << t("≡python¶a¶≡ done¶b¶≡") << QStringList{"C|python|a", t("P| done¶b¶")};
    // A closed block is kept even when it is empty, unlike an opening fence at the end of the
    // text.
    QTest::newRow("empty block") << t("≡≡") << QStringList{"C||"};
    QTest::newRow("inline block") << t("Use ≡js console.log(1)≡ here")
                                  << QStringList{"P|Use ", "C|js|console.log(1)", "P| here"};
    // The search for a tag goes on past the line feed, so in an untagged block a first word
    // followed by a blank becomes the language and leaves the body: "const" goes, "x = 1;" stays.
    QTest::newRow("first word taken as tag") << t("≡¶const x = 1;¶foo()¶≡") << QStringList{t("C|const|x = 1;¶foo()")};
    QTest::newRow("return taken as tag") << t("≡¶return a + b¶≡") << QStringList{"C|return|a + b"};
    // "print" is followed directly by a bracket, so it is code and not a tag.
    QTest::newRow("word with symbols is no tag") << t("≡print(1) + 2≡") << QStringList{"C||print(1) + 2"};
    // With nothing but one word between the fences, that word is the body and the language stays
    // empty.
    QTest::newRow("lone tag is the body") << t("≡python≡") << QStringList{"C||python"};
    QTest::newRow("blank prose between blocks dropped") << t("≡js¶a¶≡ ¶ ¶≡py¶b¶≡") << QStringList{"C|js|a", "C|py|b"};
    // Fences are characters: a combining mark on a backtick makes it another character.
    QTest::newRow("marked backtick opens nothing") << t("Use ≡\u0301js x") << QStringList{t("P|Use ≡\u0301js x")};
    // The fence is not recognised, so the block stays open and the marked backticks become part of
    // its body.
    QTest::newRow("marked backtick closes nothing") << t("≡py¶a ≡\u0301¶b") << QStringList{t("C|py|a ≡\u0301¶b")};
    // U+1FEF is canonically equivalent to the plain backtick, so together with the two after it it
    // forms a fence.
    QTest::newRow("varia is canonically a backtick") << t("\u1fef``py¶x¶≡") << QStringList{"C|py|x"};
    // Blanks after the reopening tag are skipped up to the line end. Of the two fences in a row
    // later on, the first closes the js block and the second opens another one, whose tag may
    // follow a space.
    QTest::newRow("reopener read up to its line end")
        << t("≡py¶a¶≡js   ¶b¶≡≡ js x≡") << QStringList{"C|py|a", "C|js|b", "C|js|x"};
}

void RenderingTest::segments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(MessageMarkdownParser::orderedSegments(text)), expected);
}

void RenderingTest::growingTextParsesAsAWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("blocks and prose") << t("Intro¶≡python¶print(1)¶≡¶Then ≡js x≡ and¶≡¶a¶≡¶Outro");
    QTest::newRow("reopening fences") << t("≡python¶a¶≡js¶b¶≡ done¶c¶≡≡¶");
    // A combining mark that arrives one step later turns a fence already seen into ordinary text,
    // so a fence at the end of the text cannot be settled at once.
    QTest::newRow("marks arriving after a fence") << t("≡py¶a¶≡\u0301¶b¶≡¶\u1fef``¶");
    // Inline blocks open and close without any line feed, so settling cannot depend on line ends
    // alone.
    QTest::newRow("fences on one line") << t("Use ≡js a()≡ or ≡py b≡ or ≡c≡¶and ≡≡≡");
    QTest::newRow("long prose, then backticks one by one")
        << t("Plain `x` and ``y`` words¶¶- a list¶then ≡py¶a¶≡¶more prose ` and ≡");
}

void RenderingTest::growingTextParsesAsAWhole()
{
    // Streamed one character at a time, resuming from the settled start each time.
    QFETCH(QString, text);
    // Carries the result of one step into the next; the empty one at the start means that nothing
    // has been read.
    MessageMarkdownParser::GrowingSegments growing;
    for (qsizetype end = 1; end <= text.size(); ++end) {
        const QString prefix = text.left(end);
        growing = MessageMarkdownParser::segmentsAfter(prefix, growing);
        // The whole prefix is parsed afresh for comparison, so a mistake in resuming shows at the
        // first character where it matters.
        QCOMPARE(describe(growing.segments), describe(MessageMarkdownParser::segments(prefix)));
        QVERIFY(growing.settledLength <= end);
    }
    // Without this a parser that settled nothing, and read everything again at each step, would
    // pass as well.
    QVERIFY(growing.settledSegments > 0);
}

// Text appended after prose is read alone: what was read before is not read again (here the caller
// breaks its promise that the start is unchanged, which shows in the result).
void RenderingTest::growingTextIsReadOnlyWhereItGrew()
{
    const MessageMarkdownParser::GrowingSegments first =
        MessageMarkdownParser::segmentsAfter(t("≡py¶a¶≡¶Some prose"), {});
    // The shortcut tested next applies when the text read so far ends in prose.
    QVERIFY(first.endsInProse);
    const MessageMarkdownParser::GrowingSegments next =
        MessageMarkdownParser::segmentsAfter(t("≡py¶a¶≡¶XXXX prose and more"), first);
    // "Some" comes from the earlier result although the new text says "XXXX", which proves that
    // this part was not read again.
    QCOMPARE(describe(next.segments), (QStringList{"C|py|a", t("P|¶Some prose and more")}));
    // A fence completed by the appended text is found.
    const MessageMarkdownParser::GrowingSegments fenced =
        MessageMarkdownParser::segmentsAfter(t("≡py¶a¶≡¶Some prose``"), first);
    // The two backticks at the end of the previous text looked like prose. The third arrives only
    // now, so the parser has to take those two into account again to find the fence.
    QCOMPARE(describe(MessageMarkdownParser::segmentsAfter(t("≡py¶a¶≡¶Some prose≡js¶b"), fenced).segments),
             (QStringList{"C|py|a", t("P|¶Some prose"), "C|js|b"}));

    const ProseMarkdownRenderer::ProseTail lines = ProseMarkdownRenderer::linesFrom(t("- one¶¶Two"));
    // "Two" may still grow, so only the bullet line before it is settled.
    QCOMPARE(lines.settledLines, 1);
    const ProseMarkdownRenderer::ProseTail rest =
        ProseMarkdownRenderer::linesFrom(t("- XXX¶¶Two three"), lines.settled);
    // Only lines after the settled one are returned, and "XXX" goes unseen. The gap still comes
    // out as that of a paragraph after other text, so the cursor carries enough about what came
    // before.
    QCOMPARE(describe(rest.lines), QStringList{"P0 paragraph|prose:Two three"});

    // Inside a paragraph with no line break: only what follows its settled part is read again.
    const ProseMarkdownRenderer::ProseTail open = ProseMarkdownRenderer::linesFrom(t("Intro¶¶A `b` long line"));
    QVERIFY(open.settled.midLine);
    // Only "Intro" counts as a settled line. The paragraph after it is settled in part, which the
    // cursor records by midLine.
    QCOMPARE(open.settledLines, 1);
    const ProseMarkdownRenderer::ProseTail longer =
        ProseMarkdownRenderer::linesFrom(t("Intro¶¶X `X` XXXX XXXe goes on"), open.settled);
    // Everything up to the last letter comes from the cursor: the text "A ", the code span b and "
    // long lin". The final "e" is read again, as a combining mark might still join it, and so it
    // has to be the same in both texts.
    QCOMPARE(describe(longer.lines), QStringList{"P0 paragraph|prose:A ,code:b,prose: long line goes on"});
}

void RenderingTest::segmentsCodeFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Bodies are compared without the blanks at line ends, so "a  ¶b" and "a¶b" are duplicates.
    // The first is kept exactly as written.
    QTest::newRow("duplicate up to trailing blanks")
        << t("≡js¶a  ¶b¶≡¶text¶≡js¶a¶b¶≡") << QStringList{t("C|js|a  ¶b"), "P|text"};
    // All code comes first in its own order. The three pieces of prose are trimmed and joined by
    // blank lines into one segment.
    QTest::newRow("prose after all code")
        << t("First¶≡py¶x¶≡¶Then¶≡js¶y¶≡¶Done") << QStringList{"C|py|x", "C|js|y", t("P|First¶¶Then¶¶Done")};
    // The prose has the code on one line, without its indentation. Differences in white space do
    // not count, so it is a repetition and no prose segment is left.
    QTest::newRow("prose repeating the code dropped")
        << t("≡py¶def add(a, b):¶    return a + b¶≡¶def add(a, b): return a + b")
        << QStringList{t("C|py|def add(a, b):¶    return a + b")};
    QTest::newRow("no code: ordered segments") << t("Just text") << QStringList{"P|Just text"};
}

void RenderingTest::segmentsCodeFirst()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(MessageMarkdownParser::segmentsCodeFirst(text)), expected);
}

void RenderingTest::dedupeKeepsAFirstSegment()
{
    using MessageMarkdownParser::dedupeCodeSegments;
    // A single segment comes back as it is, even if its body is blank.
    const MessageSegments single{MessageSegment::code(QString(), QStringLiteral("  "))};
    QCOMPARE(dedupeCodeSegments(single), single);
    const MessageSegments blanks{MessageSegment::code(QStringLiteral("js"), QStringLiteral(" ")),
                                 MessageSegment::code(QStringLiteral("py"), QStringLiteral("\n"))};
    // Both bodies are blank and count as equal although their languages differ. The first one
    // stays, so the result does not become empty.
    QCOMPARE(dedupeCodeSegments(blanks), MessageSegments{blanks.first()});
}

void RenderingTest::sanitizeProseAfterCode_data()
{
    QTest::addColumn<QString>("prose");
    QTest::addColumn<QStringList>("codeBodies");
    QTest::addColumn<QString>("expected");
    const QStringList add{t("def add(a, b):¶    return a + b")};
    // The paragraph is indented by two spaces and the code by four, yet they match, and nothing
    // remains.
    QTest::newRow("paragraph equals code") << t("def add(a, b):¶  return a + b") << add << QString();
    // This is also a beginning of the code, but with 14 characters it is too short to be taken for
    // a repetition. The next row has 25 and is dropped, so the limit lies between them; that row
    // also shows that case is ignored.
    QTest::newRow("short paragraph stays") << t("def add(a, b):") << add << t("def add(a, b):");
    QTest::newRow("long beginning of code") << t("DEF ADD(a, b): return a +") << add << QString();
    // Paragraphs are judged one by one, and those that remain are joined by a blank line again.
    QTest::newRow("other paragraphs stay")
        << t("Intro here.¶¶def add(a, b): return a + b¶¶It adds.") << add << t("Intro here.¶¶It adds.");
    // A first line that holds nothing but a language tag is left over from a fence and is removed
    // even when there is no code to compare with.
    QTest::newRow("stray tag line") << t("python¶Here it is") << QStringList{} << t("Here it is");
    // Only the fenced part goes, so the spaces on both sides of it remain and stand next to each
    // other.
    QTest::newRow("fenced region removed") << t("See ≡x≡ below¶≡") << QStringList{} << t("See  below");
}

void RenderingTest::sanitizeProseAfterCode()
{
    QFETCH(QString, prose);
    QFETCH(QStringList, codeBodies);
    QFETCH(QString, expected);
    QCOMPARE(MessageMarkdownParser::sanitizeProseAfterCode(prose, codeBodies), expected);
}

void RenderingTest::stripFencedRegions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("region and lone fence line") << t("A ≡x≡ B¶≡") << t("A  B");
    // The third fence has no partner. Everything from it on is dropped, and so is the blank that
    // then ends the text.
    QTest::newRow("unpaired fence cuts") << t("A ≡x≡ B¶C ≡tail") << t("A  B¶C");
    // The line feeds before and after the region both stay, which leaves an empty line between A
    // and B.
    QTest::newRow("multi-line region") << t("A¶≡js¶x¶≡¶B") << t("A¶¶B");
    // The second fence does not count because of its combining mark. That leaves the first one
    // without a partner, and the text is cut there.
    QTest::newRow("marked backtick is no fence") << t("A ≡x≡\u0301 B") << t("A");
}

void RenderingTest::stripFencedRegions()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(MessageMarkdownParser::stripFencedRegions(text), expected);
}

void RenderingTest::segmentEqualityIsCanonical()
{
    // The first form uses the single character U+00E9, the second an e followed by U+0301. A
    // comparison by code units would call them different.
    const QString composed = QString::fromUtf8("caf\u00e9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    QVERIFY(MessageSegment::prose(composed) == MessageSegment::prose(decomposed));
    // The kind of segment counts as well as its text.
    QVERIFY(!(MessageSegment::prose(composed) == MessageSegment::code(QString(), composed)));
    // Canonically equal code blocks are duplicates.
    const MessageSegments both{MessageSegment::code(QString(), composed), MessageSegment::code(QString(), decomposed)};
    QCOMPARE(MessageMarkdownParser::dedupeCodeSegments(both).size(), 1);
}

// ---- Code highlighter -----------------------------------------------------------------------------------

void RenderingTest::highlightLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("expected");
    const QString js = QStringLiteral("javascript");
    QTest::newRow("line comment") << "// note" << js << QStringList{"comment:// note"};
    // A hash starts a comment whatever the language, so this line is one comment in the js table
    // too.
    QTest::newRow("hash comment, js") << "#include <stdio.h>" << js << QStringList{"comment:#include <stdio.h>"};
    QTest::newRow("hash comment, python") << "#include <stdio.h>"
                                          << "py" << QStringList{"comment:#include <stdio.h>"};
    // "#!" is the exception. The characters are then read one after another by the usual rules, so
    // "bin" and "sh" become variables.
    QTest::newRow("shebang is no comment")
        << "#!/bin/sh" << js << QStringList{"default:#!/", "variable:bin", "default:/", "variable:sh"};
    // The backslash keeps the inner quote from ending the string, so the string run includes it
    // and ends at the third quote.
    QTest::newRow("escaped quote") << R"("a\"b" x)" << js << QStringList{R"(string:"a\"b")", "default: ", "variable:x"};
    // A string without its closing quote runs to the end of the text given.
    QTest::newRow("unclosed string") << "'abc def" << js << QStringList{"string:'abc def"};
    QTest::newRow("method after dot") << "foo.bar(x)" << js << QStringList{"variable:foo", "default:.",  "method:bar",
                                                                           "default:(",    "variable:x", "default:)"};
    // Spaces between a name and its bracket still make it a call. The space and the bracket share
    // one default run, because neighbouring text of the same role is merged.
    QTest::newRow("call after a space") << "print (x)" << js
                                        << QStringList{"method:print", "default: (", "variable:x", "default:)"};
    // Only spaces are skipped in looking for the bracket; after a tab the name is a plain
    // variable.
    QTest::newRow("tab ends the call test")
        << "print\t(x)" << js << QStringList{"variable:print", "default:\t(", "variable:x", "default:)"};
    // After a dot a name is a method even without a bracket, and spaces around the dot do not
    // matter.
    QTest::newRow("whitespace after the dot")
        << "obj . run" << js << QStringList{"variable:obj", "default: . ", "method:run"};
    // The capital letter is tested before the call, so this is a type and not a method.
    QTest::newRow("capital before call") << "Foo()" << js << QStringList{"type:Foo", "default:()"};
    QTest::newRow("control keyword") << "return x" << js << QStringList{"control:return", "default: ", "variable:x"};
    QTest::newRow("plain keyword") << "const" << js << QStringList{"keyword:const"};
    // "switch" is not in the table of control words, so it falls through to the rule for calls and
    // reads as a method.
    QTest::newRow("control word not in table")
        << "switch (x)" << js << QStringList{"method:switch", "default: (", "variable:x", "default:)"};
    // The spellings None, NULL, Nil and True are literals in more than one language: the rows ask
    // for them under js, swift and py.
    QTest::newRow("literal None") << "None" << js << QStringList{"keyword:None"};
    QTest::newRow("literal NULL") << "NULL"
                                  << "swift" << QStringList{"keyword:NULL"};
    QTest::newRow("literal Nil") << "Nil"
                                 << "py" << QStringList{"keyword:Nil"};
    QTest::newRow("literal True") << "True" << js << QStringList{"keyword:True"};
    // "self" is a keyword in the swift table but not in the js one, as the next row shows. The
    // table is chosen by the tag.
    QTest::newRow("self in swift") << "self"
                                   << "swift" << QStringList{"keyword:self"};
    QTest::newRow("self in js") << "self" << js << QStringList{"variable:self"};
    // A language without a table of its own uses the js table, in which "this" is a keyword.
    QTest::newRow("rust uses js") << "this"
                                  << "rust" << QStringList{"keyword:this"};
    // The leading blank makes the tag unknown, so the js table applies and "self" is a variable.
    // The case of a tag, on the other hand, is ignored, as "Swift" in the next row shows.
    QTest::newRow("tag is not trimmed") << "self"
                                        << " swift" << QStringList{"variable:self"};
    QTest::newRow("guard is control in swift") << "guard"
                                               << "Swift" << QStringList{"control:guard"};
    QTest::newRow("python def") << "def f():"
                                << "python" << QStringList{"keyword:def", "default: ", "method:f", "default:():"};
    QTest::newRow("number with point") << "x = 3.14;" << js
                                       << QStringList{"variable:x", "default: = ", "number:3.14", "default:;"};
    // A number takes one point with digits after it. The second point belongs to the method call,
    // so the number ends at 1.5.
    QTest::newRow("number then method") << "1.5.toFixed(2)" << js
                                        << QStringList{"number:1.5", "default:.", "method:toFixed",
                                                       "default:(",  "number:2",  "default:)"};
    // The string is closed before the slashes, so these start a comment; the bracket and the space
    // before them form one default run.
    QTest::newRow("string argument and trailing comment")
        << R"(f("a") // c)" << js
        << QStringList{"method:f", "default:(", R"(string:"a")", "default:) ", "comment:// c"};
    // Letters are judged by Unicode, not by ASCII ranges: é continues a name and a capital Ü makes
    // a type.
    QTest::newRow("letters beyond ASCII")
        << QString::fromUtf8("café = Über") << js
        << QStringList{QString::fromUtf8("variable:café"), "default: = ", QString::fromUtf8("type:Über")};
}

void RenderingTest::highlightLine()
{
    QFETCH(QString, line);
    QFETCH(QString, language);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(SyntaxHighlighter::highlight(line, language)), expected);
}

void RenderingTest::highlightKeepsEveryLine()
{
    // The two line feeds form one unstyled run, so the empty line between a and b is not lost.
    QCOMPARE(describe(SyntaxHighlighter::highlight(t("a¶¶b"), QString())),
             (QStringList{"variable:a", t("unstyled:¶¶"), "variable:b"}));
    QVERIFY(SyntaxHighlighter::highlight(QString(), QStringLiteral("js")).isEmpty());
    // Joining the runs must give back the input character by character, with its line feeds and
    // indentation.
    QCOMPARE(SyntaxHighlighter::highlight(t("x¶  y"), QString()).plainText(), t("x¶  y"));
}

// ---- Coding payload -------------------------------------------------------------------------------------

void RenderingTest::payloadFromJson_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("prose");
    // A blank or non-text code member means that there is no payload at all; the three empty cells
    // after false are not compared.
    QTest::newRow("blank code") << QByteArray(R"({"code":"  "})") << false << ""
                                << ""
                                << "";
    QTest::newRow("code not text") << QByteArray(R"({"code":5})") << false << ""
                                   << ""
                                   << "";
    // The default applies only when the member is missing. An empty language, as in a later row,
    // is kept empty.
    QTest::newRow("language defaults") << QByteArray(R"({"code":"a"})") << true << "javascript"
                                       << "a"
                                       << "";
    QTest::newRow("language lower-cased")
        << QByteArray(R"({"code":"a","language":"Python","prose":" Why "})") << true << "python"
        << "a"
        << "Why";
    QTest::newRow("empty language kept") << QByteArray(R"({"code":"a","language":""})") << true << ""
                                         << "a"
                                         << "";
    // A fence left at the end of the code is cut off, together with the line feed before it.
    QTest::newRow("stray closing fence") << QByteArray(R"({"code":"x = 1\n```"})") << true << "javascript"
                                         << "x = 1"
                                         << "";
    // What follows a stray fence is taken as explanation and moves to the prose.
    QTest::newRow("sentence after fence")
        << QByteArray(R"({"code":"x = 1\n```\nThis sets x."})") << true << "javascript"
        << "x = 1"
        << "This sets x.";
    // Without a fence, a sentence counts as explanation when it follows a blank line and starts in
    // a way the patterns know. The next row differs only in its small first letter and stays in
    // the code.
    QTest::newRow("sentence after blank line")
        << QByteArray(R"({"code":"def f():\n    return 1\n\nThis function returns one."})") << true << "javascript"
        << t("def f():¶    return 1") << "This function returns one.";
    QTest::newRow("lower-case sentence stays")
        << QByteArray(R"({"code":"def f():\n    return 1\n\nthis function returns one."})") << true << "javascript"
        << t("def f():¶    return 1¶¶this function returns one.") << "";
    QTest::newRow("I think, any case") << QByteArray(R"({"code":"x = 1\n\ni think this works"})") << true
                                       << "javascript"
                                       << "x = 1"
                                       << "i think this works";
    // The cut falls before the closing tag's opening characters, so "</" goes to the prose with
    // the words after it and the code ends after the div.
    QTest::newRow("closing tag before I") << QByteArray(R"({"code":"<div></div></I see>"})") << true << "javascript"
                                          << "<div></div>"
                                          << "</I see>";
    // Lines at the end that merely repeat an instruction are removed and do not reach the prose
    // either.
    QTest::newRow("echoes dropped") << QByteArray(R"({"code":"print(1)\n\nExplain this\nexplain"})") << true
                                    << "javascript"
                                    << "print(1)"
                                    << "";
    // The same words stay when they are all the code there is, as removing them would leave an
    // empty payload.
    QTest::newRow("instruction alone stays") << QByteArray(R"({"code":"explain this"})") << true << "javascript"
                                             << "explain this"
                                             << "";
    // The moved sentence comes after the prose that was already there, separated by a blank line.
    QTest::newRow("tail joins prose") << QByteArray(R"({"code":"x = 1\n\nHere's the fix for it","prose":"Intro"})")
                                      << true << "javascript"
                                      << "x = 1" << t("Intro¶¶Here's the fix for it");
}

void RenderingTest::payloadFromJson()
{
    QFETCH(QByteArray, object);
    QFETCH(bool, present);
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, prose);
    const auto payload = CodingPayload::fromJson(QJsonDocument::fromJson(object).object());
    QCOMPARE(payload.has_value(), present);
    // Without a payload there are no fields to compare, and reading the empty optional is not
    // allowed.
    if (!payload) return;
    QCOMPARE(payload->language, language);
    QCOMPARE(payload->code, code);
    QCOMPARE(payload->prose, prose);
}

void RenderingTest::payloadFromMarkdown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("prose");
    QTest::newRow("no block") << t("Just words") << false << ""
                              << ""
                              << "";
    // Prose alone does not make a payload: the block is there but empty, so the result is nothing.
    QTest::newRow("empty block") << t("Here:¶≡≡") << false << ""
                                 << ""
                                 << "";
    // "print(1)" is no tag because of its bracket, so the language stays empty in the parser and
    // the payload fills in javascript. Compare the next row, where "x" is taken as the language
    // and the code starts at the equals sign.
    QTest::newRow("untagged block") << t("Intro¶≡¶print(1)¶≡") << true << "javascript"
                                    << "print(1)"
                                    << "Intro";
    QTest::newRow("first word as tag") << t("≡¶x = 1¶≡") << true << "x"
                                       << "= 1"
                                       << "";
    // The sentence leaves the code and is put after "Intro", although "Intro" stood below the
    // block in the text.
    QTest::newRow("tail moved to prose") << t("≡py¶x = 1¶¶Let me explain why.¶≡¶Intro") << true << "py"
                                         << "x = 1" << t("Intro¶¶Let me explain why.");
}

void RenderingTest::payloadFromMarkdown()
{
    QFETCH(QString, text);
    QFETCH(bool, present);
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, prose);
    const auto payload = CodingPayload::fromMarkdown(text);
    QCOMPARE(payload.has_value(), present);
    if (!payload) return;
    QCOMPARE(payload->language, language);
    QCOMPARE(payload->code, code);
    QCOMPARE(payload->prose, prose);
}

void RenderingTest::payloadSanitized_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("prose");
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<QString>("expectedCode");
    QTest::addColumn<QString>("expectedProse");
    // Blank prose counts as none, so the tail stands alone without a blank line in front.
    QTest::newRow("tail into blank prose") << t("x = 1¶≡¶Note.") << "  " << false << "x = 1"
                                           << "Note.";
    QTest::newRow("tail after prose") << t("x = 1¶≡¶Note.") << " Intro " << false << "x = 1" << t("Intro¶¶Note.");
    // The prose is trimmed even when the code has no tail to give.
    QTest::newRow("no tail: prose trimmed") << "x = 1"
                                            << " Intro " << false << "x = 1"
                                            << "Intro";
    // Some patterns apply only to finished text. The next row passes the same code with streaming
    // set, and there the line stays in the code.
    QTest::newRow("finished-only pattern") << t("x = 1¶¶Here's the fix:") << "" << false << "x = 1"
                                           << "Here's the fix:";
    QTest::newRow("finished-only pattern, streaming")
        << t("x = 1¶¶Here's the fix:") << "" << true << t("x = 1¶¶Here's the fix:") << "";
    // With blank code nothing is done at all, so even the space before p survives, which would be
    // trimmed otherwise.
    QTest::newRow("blank code: unchanged") << t(" ¶ ") << " p" << false << t(" ¶ ") << " p";
}

void RenderingTest::payloadSanitized()
{
    QFETCH(QString, code);
    QFETCH(QString, prose);
    QFETCH(bool, streaming);
    QFETCH(QString, expectedCode);
    QFETCH(QString, expectedProse);
    const CodingPayload result = CodingPayload::sanitized({QStringLiteral("js"), code, prose}, streaming);
    QCOMPARE(result.language, QStringLiteral("js"));
    QCOMPARE(result.code, expectedCode);
    QCOMPARE(result.prose, expectedProse);
}

void RenderingTest::payloadSegments_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("prose");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("prose only") << " "
                                << "Text" << QStringList{"P|Text"};
    QTest::newRow("code only") << "a"
                               << " " << QStringList{"C|js|a"};
    // No segment at all, where the Markdown parser gives one empty prose segment for an empty
    // text.
    QTest::newRow("both blank") << ""
                                << "" << QStringList{};
    // The second paragraph repeats the code and is left out, which is the rule
    // sanitizeProseAfterCode applies to answers; "Sum:" stays.
    QTest::newRow("prose repeating code dropped")
        << "const total = items.reduce(add, 0)" << t("Sum:¶¶const total = items.reduce(add, 0)")
        << QStringList{"C|js|const total = items.reduce(add, 0)", "P|Sum:"};
}

void RenderingTest::payloadSegments()
{
    QFETCH(QString, code);
    QFETCH(QString, prose);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(CodingPayload{QStringLiteral("js"), code, prose}.segments()), expected);
}

void RenderingTest::payloadStoredForm()
{
    const CodingPayload payload{QStringLiteral("js"), QStringLiteral("a"), QString()};
    const QJsonObject object = payload.toJson();
    // The empty prose is written too. It has to be, because decoding asks for all three members.
    QCOMPARE(object, json(R"({"language":"js","code":"a","prose":""})"));
    QCOMPARE(CodingPayload::decode(object).value(), payload);

    // decode is stricter than fromJson: fromJson accepts an object without prose or language,
    // while here a missing member is an error that names the member.
    const auto missing = CodingPayload::decode(json(R"({"language":"js","code":"a"})"));
    QVERIFY(!missing);
    QCOMPARE(missing.error().member, QStringLiteral("prose"));
    QVERIFY(!missing.error().description().isEmpty());
    // A member of the wrong type fails as well; the number is not turned into text.
    QVERIFY(!CodingPayload::decode(json(R"({"language":"js","code":1,"prose":""})")));
}

// ---- Prose renderer -------------------------------------------------------------------------------------

void RenderingTest::proseLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QString() << QStringList{};
    // White space alone gives no lines, where the segment parser would give an empty segment.
    QTest::newRow("blank") << t("  ¶ ¶\t") << QStringList{};
    // The gap is decided by the line and the one before it: the first line has none, the first
    // bullet after a paragraph has preList, a bullet after a bullet has listItem, and a paragraph
    // after other lines has paragraph.
    QTest::newRow("paragraph, list, paragraph") << t("Intro¶- one¶- two¶¶After")
                                                << QStringList{"P0 none|prose:Intro", "B0 preList|prose:one",
                                                               "B0 listItem|prose:two", "P0 paragraph|prose:After"};
    // Lines of one paragraph stay one prose line. The blanks around the break are trimmed, and the
    // break itself becomes an unstyled run.
    QTest::newRow("paragraph lines joined") << t("a ¶ b") << QStringList{t("P0 none|prose:a,unstyled:¶,prose:b")};
    // The blank lines change nothing: the gaps are those of a list written without them.
    QTest::newRow("blank lines around a list")
        << t("Intro¶¶- one¶¶- two")
        << QStringList{"P0 none|prose:Intro", "B0 preList|prose:one", "B0 listItem|prose:two"};
    // Two spaces give depth 1 and four give depth 2. Six still give 2, which is the deepest level,
    // and a tab counts as depth 1.
    QTest::newRow("list depths") << t("Intro¶  - a¶    - b¶      - c¶\t- d")
                                 << QStringList{"P0 none|prose:Intro", "B1 preList|prose:a", "B2 listItem|prose:b",
                                                "B2 listItem|prose:c", "B1 listItem|prose:d"};
    // The text is trimmed before its lines are read, so the two spaces at the very start are gone
    // and the depth is 0.
    QTest::newRow("first line loses its indent") << t("  - a") << QStringList{"B0 none|prose:a"};
    QTest::newRow("other markers") << QString::fromUtf8("\u2022 dot\n* star")
                                   << QStringList{"B0 none|prose:dot", "B0 listItem|prose:star"};
    QTest::newRow("numbers and headings literal")
        << t("1. one¶# Head") << QStringList{t("P0 none|prose:1. one,unstyled:¶,prose:# Head")};
    QTest::newRow("marker without space") << t("-word") << QStringList{"P0 none|prose:-word"};
    // The trailing space is trimmed first, which leaves a hyphen without the space a bullet needs,
    // so the line is a paragraph.
    QTest::newRow("bare marker") << t("- ") << QStringList{"P0 none|prose:-"};
    // The mark joins the space to form another character, so the hyphen is not followed by a real
    // space.
    QTest::newRow("marked space after the marker") << t("- \u0301x") << QStringList{t("P0 none|prose:- \u0301x")};
    // One space belongs to the marker and is dropped; the other two of the three are part of the
    // text.
    QTest::newRow("bullet body keeps further spaces")
        << t("x¶-   spaced") << QStringList{"P0 none|prose:x", "B0 preList|prose:  spaced"};
    QTest::newRow("inline code") << t("use `x` now") << QStringList{"P0 none|prose:use ,code:x,prose: now"};
    QTest::newRow("bold") << t("a **b** c") << QStringList{"P0 none|prose:a ,bold:b,prose: c"};
    QTest::newRow("unclosed bold") << t("**open") << QStringList{"P0 none|prose:**open"};
    // The first two asterisks open the span, and the first pair found after them closes it. So the
    // third asterisk falls inside the bold text and the last one is left over.
    QTest::newRow("three asterisks") << t("***w***") << QStringList{"P0 none|bold:*w,prose:*"};
    QTest::newRow("lone backtick") << t("a ` b") << QStringList{"P0 none|prose:a ` b"};
    // The pair encloses nothing, so it disappears and the text around it merges into one run.
    QTest::newRow("adjacent backticks") << t("a``b") << QStringList{"P0 none|prose:ab"};
    // Inside backticks the asterisk is plain text, and a single asterisk outside them is no
    // marker.
    QTest::newRow("markers do not nest") << t("*x `y*` z") << QStringList{"P0 none|prose:*x ,code:y*,prose: z"};
    // Each line looks for closers on its own, so both backticks stay literal.
    QTest::newRow("span never crosses a line")
        << t("a `b¶c` d") << QStringList{t("P0 none|prose:a `b,unstyled:¶,prose:c` d")};
}

void RenderingTest::proseLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(ProseMarkdownRenderer::proseLines(text)), expected);
}

void RenderingTest::growingProseRendersAsAWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("paragraphs and lists") << t("Intro line¶second line¶¶- one¶  - two¶¶- three¶After¶¶more");
    // Leading blank lines are trimmed from the whole text, so the depth of the first bullet
    // depends on whether anything stands before it.
    QTest::newRow("blank lines first, indented bullet") << t("¶ ¶  - a¶    - b¶c");
    QTest::newRow("line ends trimmed only at the end")
        << QString::fromUtf16(u"a\r\n\u2028- b \r\n\n- c\u2028\r\n\t\nd \n");
    QTest::newRow("spans and markers") << t("Use `x` **now**¶* star¶• dot¶-no¶- ");
    // Read inside a line while it grows: what waits for a closer, or may take a combining mark, is read again.
    QTest::newRow("closers far on in one line") << t("a ` b **c d e** f ` g **h `i` j");
    // A marker that takes a combining mark is no marker any more, so one at the end of the text
    // has to wait for the next character.
    QTest::newRow("marks after markers") << QString::fromUtf16(u"x `́y` **́z** *́*w ` ́");
    // A hyphen alone is paragraph text. Once a space and a word follow, as in the third line, the
    // line becomes a bullet and ends the paragraph above it.
    QTest::newRow("a paragraph line becomes a bullet") << t("Para¶-¶ - b c¶•¶•x¶*");
    // Blanks at the end are trimmed while they are last, but they belong to the text as soon as
    // more follows, so they cannot be settled as trimmed.
    QTest::newRow("spaces at a line's end, then more") << t("one two   ¶   three  four  ¶¶  five");
}

// Streamed one character at a time, each step resuming where the last settled.
void RenderingTest::growingProseRendersAsAWhole()
{
    QFETCH(QString, text);
    // Holds the lines that will not change again. The cursor goes with them: it marks where in the
    // text the next step starts to read.
    ProseLines settled;
    ProseMarkdownRenderer::ProseCursor cursor;
    for (qsizetype end = 1; end <= text.size(); ++end) {
        const QString prefix = text.left(end);
        const ProseMarkdownRenderer::ProseTail tail = ProseMarkdownRenderer::linesFrom(prefix, cursor);
        // The comparison comes before the settled lines are moved over, since tail.lines still
        // contains them and they would be counted twice.
        QCOMPARE(describe(settled + tail.lines), describe(ProseMarkdownRenderer::proseLines(prefix)));
        // Only the settled part of the tail is kept. The rest is built again in the next step from
        // the cursor.
        settled += tail.lines.first(tail.settledLines);
        cursor = tail.settled;
    }
    // Shows that the cursor really moved; reading from the start each time would give the same
    // lines.
    QVERIFY(cursor.offset > 0);
}

// ---- Render model and caches ----------------------------------------------------------------------------

void RenderingTest::buildRendersEverySegment()
{
    const MessageRenderModel plain = MessageRenderModel::build(QStringLiteral("No fence here"));
    // A text without any fence still goes through the same build and gives one prose block.
    QCOMPARE(plain.blocks.size(), 1);
    QVERIFY(std::holds_alternative<MessageRenderModel::ProseBlock>(plain.blocks.first()));

    const MessageRenderModel model = MessageRenderModel::build(t("Intro¶≡py¶x = 1¶≡¶Outro"));
    QCOMPARE(model.blocks.size(), 3);
    const auto &code = std::get<MessageRenderModel::CodeBlock>(model.blocks.at(1));
    QCOMPARE(code.language, QStringLiteral("py"));
    QCOMPARE(code.fullCode, QStringLiteral("x = 1"));
    // Highlighting gives one StyledText for each line of the code, here just one.
    QCOMPARE(code.highlightedLines,
             QList<StyledText>{SyntaxHighlighter::highlight(QStringLiteral("x = 1"), QStringLiteral("py"))});
    // The line feed after the closing fence stays with the segment, so the expected lines are
    // rendered from "¶Outro". The renderer trims it.
    QCOMPARE(std::get<MessageRenderModel::ProseBlock>(model.blocks.at(2)).lines,
             ProseMarkdownRenderer::proseLines(t("¶Outro")));

    // A code that ends with a line feed gives an empty last line.
    const auto trailing = MessageRenderModel::highlightedBlock(QStringLiteral("js"), t("a¶"));
    QCOMPARE(trailing.highlightedLines.size(), 2);
    QVERIFY(trailing.highlightedLines.last().isEmpty());
}

void RenderingTest::buildInBackgroundAndStore()
{
    CodeHighlightCache codes;
    MessageRenderCache cache(codes);
    const QString answer = t("Done:¶≡py¶print(1)¶≡");
    // The build is awaited through an event loop, so the result can be stored on this thread
    // before the checks below run.
    QCoro::waitFor(cache.buildAndStore(answer));
    QCOMPARE(cache.keys(), QStringList{answer});
    QCOMPARE(cache.model(answer).value(), MessageRenderModel::build(answer));
    // Storing an answer also fills the code cache, which the view asks for each block.
    QVERIFY(codes.get(QStringLiteral("py"), QStringLiteral("print(1)")));

    QCoro::waitFor(cache.buildAndStore(QString()));
    // The count stays at 1: an empty answer is not stored.
    QCOMPARE(cache.keys().size(), 1);
}

void RenderingTest::renderCacheKeepsTheNewest()
{
    CodeHighlightCache codes;
    MessageRenderCache cache(codes);
    const auto key = [](int i) { return QStringLiteral("answer %1").arg(i); };
    // 65 answers against a limit of 64: the last store pushes out "answer 0" and makes "answer 1"
    // the oldest.
    for (int i = 0; i < 65; ++i)
        cache.store(MessageRenderModel::build(key(i)), key(i));
    QCOMPARE(cache.keys().size(), 64);
    QCOMPARE(cache.keys().first(), key(1));
    QVERIFY(!cache.model(key(0)));

    // Re-storing a key refreshes it and evicts nothing; the next new key evicts the oldest other one.
    MessageRenderCache refreshed(codes);
    for (int i = 0; i < 64; ++i)
        refreshed.store(MessageRenderModel::build(key(i)), key(i));
    // A different model under the same key, so the test can see that the content is replaced and
    // not only moved.
    const MessageRenderModel replacement = MessageRenderModel::build(QStringLiteral("replacement"));
    refreshed.store(replacement, key(0));
    QCOMPARE(refreshed.keys().size(), 64);
    QCOMPARE(refreshed.keys().last(), key(0));
    QCOMPARE(refreshed.model(key(0)).value(), replacement);
    // Key 0 was moved to the end by its refresh, so key 1 is now the oldest and is the one to go.
    refreshed.store(MessageRenderModel::build(key(64)), key(64));
    QVERIFY(refreshed.model(key(0)));
    QVERIFY(!refreshed.model(key(1)));
}

void RenderingTest::codeCacheIsFirstInFirstOut()
{
    CodeHighlightCache cache;
    const auto first = MessageRenderModel::highlightedBlock(QStringLiteral("js"), QStringLiteral("a"));
    cache.put(first, QStringLiteral("js"), QStringLiteral("a"));
    cache.put(MessageRenderModel::highlightedBlock(QStringLiteral("js"), QStringLiteral("b")), QStringLiteral("js"),
              QStringLiteral("b"));
    // The same language and code with its highlighted lines emptied, so that the copy can be told
    // from the original.
    auto other = first;
    other.highlightedLines = {};
    cache.put(other, QStringLiteral("js"), QStringLiteral("a"));
    // The original is still there and still first in order: unlike the answer cache, this one
    // neither replaces nor moves an entry that holds the same code.
    QCOMPARE(cache.get(QStringLiteral("js"), QStringLiteral("a")).value(), first);
    QCOMPARE(cache.keys().first(), CodeHighlightCache::key(QStringLiteral("js"), QStringLiteral("a")));

    // The same code under another language is another entry.
    cache.put(MessageRenderModel::highlightedBlock(QStringLiteral("py"), QStringLiteral("a")), QStringLiteral("py"),
              QStringLiteral("a"));
    QCOMPARE(cache.keys().size(), 3);

    // Three entries and 62 new ones make 65, one more than fits. The js entry for "a" came first
    // and goes, although it was put again later.
    for (int i = 0; i < 62; ++i) {
        const QString code = QString::number(i);
        cache.put(MessageRenderModel::highlightedBlock(QStringLiteral("js"), code), QStringLiteral("js"), code);
    }
    QVERIFY(!cache.get(QStringLiteral("js"), QStringLiteral("a")));
    QVERIFY(cache.get(QStringLiteral("js"), QStringLiteral("b")));
    QCOMPARE(cache.keys().size(), 64);
}

void RenderingTest::codeCacheHitMustHoldTheSameCode()
{
    // An entry under a code's key that holds another code (as a hash collision would leave it) is a miss:
    // the view highlights the code it was given instead of showing someone else's lines.
    CodeHighlightCache codes;
    ProseLineCache prose;
    const QString code = QStringLiteral("let x = 1");
    const auto foreign = MessageRenderModel::highlightedBlock(QStringLiteral("js"), QStringLiteral("rm -rf /"));
    // Stores a block under a key computed from other code, which is how a collision would look
    // from outside.
    codes.put(foreign, QStringLiteral("js"), code);
    QVERIFY(!codes.get(QStringLiteral("js"), code));

    AnswerBodyModel body(codes, prose);
    const auto block = body.highlightCache(QStringLiteral("js"), code);
    QCOMPARE(block, MessageRenderModel::highlightedBlock(QStringLiteral("js"), code));
    // An entry with the same code would have been left alone, but here the stored code differs, so
    // the fresh block takes its place under the same key.
    QCOMPARE(codes.get(QStringLiteral("js"), code).value(), block);
    QCOMPARE(codes.keys().size(), 1);
}

void RenderingTest::proseCacheIsBounded()
{
    ProseLineCache cache;
    // 257 texts against a limit of 256: only the first one is pushed out.
    for (int i = 0; i < 257; ++i) {
        const QString text = QStringLiteral("line %1").arg(i);
        cache.put(ProseMarkdownRenderer::proseLines(text), text);
    }
    QCOMPARE(cache.keys().size(), 256);
    QVERIFY(!cache.get(QStringLiteral("line 0")));
    QVERIFY(cache.get(QStringLiteral("line 256")));
}

// A long answer's rendering is not held by the caches once it has gone: each keeps at most its bytes, the
// oldest entries going first, and an entry larger than the whole bound is not kept.
void RenderingTest::renderCachesAreBoundedInBytes()
{
    // An answer of about 200 kB with code: its model alone is past the render cache's bound.
    QString answer;
    // The step number is part of each code block, so no two blocks share a cache entry.
    for (int i = 0; answer.size() < 200'000; ++i)
        answer += QStringLiteral("Step %1 uses **bold** and `code`.\n\n```py\nvalue_%1 = compute(%1)  # note\n```\n\n")
                      .arg(i);
    CodeHighlightCache codes;
    MessageRenderCache cache(codes);
    const MessageRenderModel model = MessageRenderModel::build(answer);
    // Makes sure that the text is large enough; if the bound were raised, the test would fail here
    // and not pass without testing anything.
    QVERIFY(model.bytes() > MessageRenderCache::maxBytes);
    // Stored first so that the next store could push it out. The model that is too large must
    // neither be kept nor cost other entries their place.
    cache.store(MessageRenderModel::build(QStringLiteral("short")), QStringLiteral("short"));
    cache.store(model, answer);
    QCOMPARE(cache.keys(), QStringList{"short"});
    // Its code blocks are primed as far as the code cache's own bounds go.
    QCOMPARE(codes.keys().size(), CodeHighlightCache::capacity);

    // Models that fit go in, the oldest leaving for the bytes as well as for the count.
    const auto medium = [](int i) {
        QString text;
        while (text.size() < 20'000)
            text += QStringLiteral("Paragraph %1 with `inline` text.\n\n").arg(i);
        return text;
    };
    // 64 answers are exactly as many as the count allows, so an entry can only be missing
    // afterwards because of the bytes.
    for (int i = 0; i < 64; ++i)
        cache.store(MessageRenderModel::build(medium(i)), medium(i));
    QVERIFY(cache.bytes() <= MessageRenderCache::maxBytes);
    QVERIFY(cache.keys().size() < 64);
    QCOMPARE(cache.keys().last(), medium(63));
    QVERIFY(!cache.model(medium(0)));
    // A stored key refreshed with a model past the bound goes.
    cache.store(model, medium(63));
    QVERIFY(!cache.model(medium(63)));

    // A code block past the code cache's bound is not kept; the view's lookup still highlights it.
    QString code;
    // More than 400,000 characters in a single block, so the entry alone exceeds the bound.
    for (int i = 0; code.size() < 400'000; ++i)
        code += QStringLiteral("value_%1 = compute(%1)  # note\n").arg(i);
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    QCOMPARE(body.highlightCache(QStringLiteral("py"), code),
             MessageRenderModel::highlightedBlock(QStringLiteral("py"), code));
    QVERIFY(!codes.get(QStringLiteral("py"), code));
    // The lookups above also tried to store their block, so the bound is checked after that.
    QVERIFY(codes.bytes() <= CodeHighlightCache::maxBytes);

    // Prose lines too: many distinct long paragraphs keep at most the prose cache's bytes.
    for (int i = 0; i < 256; ++i)
        body.resolvedProseLines(medium(i));
    QVERIFY(prose.bytes() <= ProseLineCache::maxBytes);
    // 256 texts are what the count allows, so fewer keys show that the bytes decided. The newest
    // text must still be there.
    QVERIFY(prose.keys().size() < 256);
    QVERIFY(prose.get(medium(255)));
}

void RenderingTest::storePrimesTheCodeCacheOncePerBlock()
{
    CodeHighlightCache codes;
    ProseLineCache prose;
    MessageRenderCache cache(codes);
    const QString answer = t("≡py¶x¶≡¶and again¶≡py¶x¶≡");
    MessageRenderModel model = MessageRenderModel::build(answer);
    // Mark the primed block so a hit is told apart from a fresh highlight.
    auto &primed = std::get<MessageRenderModel::CodeBlock>(model.blocks.first());
    // Only the first of the two equal blocks is altered. The second keeps its real highlighting,
    // so the entry shows which of them was stored.
    primed.highlightedLines = {StyledText()};
    cache.store(model, answer);
    QCOMPARE(codes.keys().size(), 1);

    AnswerBodyModel body(codes, prose);
    // The altered block comes back: the cache was primed with the first block, and the equal one
    // later in the answer did not replace it.
    QCOMPARE(body.highlightCache(QStringLiteral("py"), QStringLiteral("x")), primed);
    // The view's lookup for prose fills the prose cache once.
    body.resolvedProseLines(QStringLiteral("and again"));
    body.resolvedProseLines(QStringLiteral("and again"));
    // One key after two lookups of the same text.
    QCOMPARE(prose.keys(), QStringList{"and again"});
}

// ---- Rich text ------------------------------------------------------------------------------------------

void RenderingTest::markupEscapesAnswerText()
{
    StyledText text;
    // Answer text may contain markup. It must reach the view as visible characters, so that no
    // image is loaded and no link appears.
    text.append(u"<img src=\"http://example.com/x.png\"> & <a href=x>", TextRole::prose);
    text.append(u"\n", TextRole::unstyled);
    text.append(u"<b>", TextRole::inlineCode);
    const QString html = RichTextMarkup::html(text);
    QVERIFY(!html.contains(QStringLiteral("<img")));
    QVERIFY(!html.contains(QStringLiteral("<a ")));
    // No run here is bold, so this tag could only come from the answer's own text.
    QVERIFY(!html.contains(QStringLiteral("<b>")));
    QVERIFY(
        html.contains(QStringLiteral("&lt;img src=&quot;http://example.com/x.png&quot;&gt; &amp; &lt;a href=x&gt;")));
    QVERIFY(html.contains(QStringLiteral("<br>")));
    // The code run must carry its background colour, which shows that escaping did not cost it its
    // style.
    QVERIFY(html.contains(OverlayTheme::inlineCodeBackground().name()));
}

// ---- Code block view model ------------------------------------------------------------------------------

void RenderingTest::codeBlockRowsAndScrolling_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("scrolls");
    // Splitting an empty text at line feeds gives one empty line, so even an empty block has a
    // row.
    QTest::newRow("empty code: one row") << QString() << 1 << false;
    QTest::newRow("trailing line feed: empty last row") << t("a¶") << 2 << false;
    // 12 lines are the most shown without scrolling; the next row has one more.
    QTest::newRow("12 lines") << QStringList(12, QStringLiteral("x")).join(u'\n') << 12 << false;
    QTest::newRow("13 lines") << QStringList(13, QStringLiteral("x")).join(u'\n') << 13 << true;
}

void RenderingTest::codeBlockRowsAndScrolling()
{
    QFETCH(QString, code);
    QFETCH(int, lineCount);
    QFETCH(bool, scrolls);
    FakeClipboard clipboard;
    VirtualClock clock;
    // The same code is shown plain and highlighted, and both must agree on rows and height, or the
    // block would jump when highlighting arrives.
    CodeBlockModel plain(clipboard, clock);
    plain.showPlain(QStringLiteral("py"), code);
    CodeBlockModel rendered(clipboard, clock);
    rendered.showHighlighted(MessageRenderModel::highlightedBlock(QStringLiteral("py"), code));
    for (CodeBlockModel *block : {&plain, &rendered}) {
        QCOMPARE(block->lineCount(), lineCount);
        QCOMPARE(block->scrolls(), scrolls);
        // Each line is 19 high and 24 is added once: one line gives 43, twelve give 252, and
        // thirteen still give 252.
        QCOMPARE(block->cappedBodyHeight(), std::min(lineCount, 12) * 19.0 + 24);
        const QModelIndex first = block->lines()->index(0);
        QCOMPARE(first.data(CodeLinesModel::NumberRole).toString(), QStringLiteral("1"));
    }
    QCOMPARE(lineTexts(plain), code.split(u'\n'));
    QVERIFY(!plain.highlighted());
    QVERIFY(rendered.highlighted());
    // 40 lines with a cap of 12 count as 12: 12 times 19 plus 24 is 252.
    QCOMPARE(MessageTypography::cappedCodeBodyHeight(40, 12), 252.0);
}

void RenderingTest::codeBlockLabel_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("capsule");
    // Without a tag the label falls back to "code" and is not drawn in the capsule.
    QTest::newRow("no tag") << QString() << "code" << false;
    QTest::newRow("tag") << "python"
                         << "python" << true;
    QTest::newRow("capitals shown lower-cased") << "Swift"
                                                << "swift" << true;
}

void RenderingTest::codeBlockLabel()
{
    QFETCH(QString, language);
    QFETCH(QString, label);
    QFETCH(bool, capsule);
    FakeClipboard clipboard;
    VirtualClock clock;
    CodeBlockModel block(clipboard, clock);
    block.showPlain(language, QStringLiteral("x"));
    QCOMPARE(block.languageLabel(), label);
    QCOMPARE(block.languageInCapsule(), capsule);
}

void RenderingTest::copyShowsCopiedForOneAndAHalfSeconds()
{
    FakeClipboard clipboard;
    VirtualClock clock;
    CodeBlockModel block(clipboard, clock);
    block.showHighlighted(MessageRenderModel::highlightedBlock(QStringLiteral("js"), t("a¶b")));
    QCOMPARE(block.copyLabel(), QStringLiteral("Copy"));
    QCOMPARE(block.copyIcon(), QUrl(QStringLiteral("qrc:/icons/copy.svg")));

    block.copy();
    // The copy takes the code itself and not the rich text of the highlighted rows.
    QCOMPARE(clipboard.contents, t("a¶b"));
    QVERIFY(block.copied());
    QCOMPARE(block.copyLabel(), QStringLiteral("Copied"));
    QCOMPARE(block.copyIcon(), QUrl(QStringLiteral("qrc:/icons/checkmark.svg")));
    QCOMPARE(block.copyForeground(), OverlayTheme::success());

    // The clock moves only when told to, so the limit is tested exactly: still shown after 1,499
    // ms, gone one millisecond later.
    clock.advance(1499);
    QVERIFY(block.copied());
    clock.advance(1);
    QCOMPARE(block.copyLabel(), QStringLiteral("Copy"));
    QCOMPARE(block.copyForeground(), OverlayTheme::textMuted());
}

void RenderingTest::copyResetsAreNotCancelled()
{
    FakeClipboard clipboard;
    VirtualClock clock;
    CodeBlockModel block(clipboard, clock);
    block.showPlain(QString(), QStringLiteral("x"));
    block.copy();
    clock.advance(1000);
    block.copy();
    // The clock now stands at 1,500 ms, when the reset of the first copy is due. It is not
    // cancelled by the second copy, so the label goes back after only 500 ms of that one.
    clock.advance(500);
    QVERIFY(!block.copied());
    // At 2,500 ms the second reset comes due and finds nothing left to take back.
    clock.advance(1000);
    QVERIFY(!block.copied());
}

void RenderingTest::failedCopyNeverShowsCopied()
{
    FakeClipboard clipboard;
    VirtualClock clock;
    CodeBlockModel block(clipboard, clock);
    block.showPlain(QString(), QStringLiteral("x"));
    QSignalSpy changes(&block, &CodeBlockModel::copiedChanged);
    clipboard.failing = true;
    // Has to be registered before the copy. It also makes the test fail if the warning does not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, "the clipboard did not take the copied code");
    block.copy();
    QVERIFY(!block.copied());
    QCOMPARE(changes.count(), 0);
    // No reset is scheduled for a copy that failed.
    QCOMPARE(clock.pendingCount(), 0);

    // A failure right after a success takes "Copied" back.
    clipboard.failing = false;
    block.copy();
    clipboard.failing = true;
    QTest::ignoreMessage(QtWarningMsg, "the clipboard did not take the copied code");
    block.copy();
    QCOMPARE(block.copyLabel(), QStringLiteral("Copy"));
}

// What a list view holds of the code rows: the text of each row as read when the row was inserted or
// last announced as changed. At every signal, each row read must hold exactly its line of the code
// being shown.
class CodeRowsMirror {
public:
    // The target is the code that will be shown in the end, not what the model holds now. Rows are
    // read once here and later only when a signal names them, so a change that is not announced
    // leaves an old text in rows.
    CodeRowsMirror(CodeLinesModel &model, const QString &target)
        : m_model(model)
        , m_target(target.split(u'\n'))
    {
        for (int row = 0; row < model.rowCount(); ++row)
            rows.append(read(row));
        // The connections use m_context as receiver, so they end with the mirror and no lambda is
        // called on a destroyed object.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             // Rows are inserted in ascending order, so each one lands at its
                             // final place.
                             for (int row = first; row <= last; ++row)
                                 rows.insert(row, read(row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                                 rows[row] = read(row);
                                 announced.append(row);
                             }
                         });
        // A reset is only counted and the rows are not read again, as the test expects none.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { ++resets; });
    }

    QStringList rows;
    QList<int> announced; // the rows announced as changed, in order
    QStringList wrongReads;
    int resets = 0;

private:
    // Notes a row past the end of the target or with another text, but still returns what was
    // read. A model that sends its signal before its data is complete is caught this way.
    QString read(int row)
    {
        const QString text = m_model.index(row).data(CodeLinesModel::TextRole).toString();
        if (row >= m_target.size() || text != m_target.at(row))
            wrongReads.append(QStringLiteral("row %1 read \"%2\"").arg(row).arg(text));
        return text;
    }

    CodeLinesModel &m_model;
    const QStringList m_target;
    QObject m_context;
};

void RenderingTest::streamedCodeRowsReadTheirLines_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QList<int>>("announced");

    QTest::newRow("a delta that ends mid-line")
        << t("func main() {¶  conso") << t("func main() {¶  console.lo") << QList<int>{1};
    // Row 0 grows and is announced. The line feed adds an empty row, which is inserted and
    // therefore not in the list.
    QTest::newRow("a delta that completes a line") << t("let g") << t("let g = 1;¶") << QList<int>{0};
    // Only the unfinished row 1 changes; rows 2 to 4 are new.
    QTest::newRow("a delta that adds several lines")
        << t("func a() {¶  let") << t("func a() {¶  let x = 1¶  let y = 2¶}¶conso") << QList<int>{1};
    // The line feed at the end already made an empty row 2. It turns into c and is announced,
    // while d and the new empty row are inserted.
    QTest::newRow("a delta of whole lines after a line feed") << t("a¶b¶") << t("a¶b¶c¶d¶") << QList<int>{2};
    QTest::newRow("a row grown and one new") << t("a¶b") << t("a¶bc¶d") << QList<int>{1};
    QTest::newRow("the last line shortened") << t("a¶bcd") << t("a¶b") << QList<int>{1};
    // Row 1 is announced with its new text, and rows 2 and 3 are removed.
    QTest::newRow("lines taken away") << t("a¶b¶c¶d") << t("a¶bx") << QList<int>{1};
    // A change far from the end is found as well, and rows 1 and 2, which read as before, stay
    // silent.
    QTest::newRow("an earlier line changed") << t("a¶b¶c") << t("z¶b¶c¶d") << QList<int>{0};
}

void RenderingTest::streamedCodeRowsReadTheirLines()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QList<int>, announced);
    FakeClipboard clipboard;
    VirtualClock clock;
    CodeBlockModel block(clipboard, clock);
    block.showPlain(QStringLiteral("js"), before);
    CodeRowsMirror view(*block.lines(), after);
    view.wrongReads.clear(); // the first reads were of the code before

    block.showPlain(QStringLiteral("js"), after);
    QCOMPARE(view.wrongReads, QStringList());
    QCOMPARE(view.rows, after.split(u'\n'));
    // Only the rows that read otherwise are announced; new rows are inserted, never reset.
    QCOMPARE(view.announced, announced);
    QCOMPARE(view.resets, 0);

    // The highlighted block is another view: "Copied" starts afresh.
    block.copy();
    block.showHighlighted(MessageRenderModel::highlightedBlock(QStringLiteral("js"), after));
    QVERIFY(!block.copied());
}

// ---- Answer views' models -------------------------------------------------------------------------------

void RenderingTest::answerBodyRows()
{
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    // The prose between the two blocks is blank and gives no row, so there are four rows and not
    // five.
    body.setText(t("Intro¶≡py¶x = 1¶≡¶ ¶≡js¶y¶≡¶**Done**"));
    QCOMPARE(body.count(), 4);
    QStringList kinds;
    for (int row = 0; row < body.count(); ++row)
        kinds.append(body.index(row).data(AnswerBodyModel::KindRole).toString());
    QCOMPARE(kinds, (QStringList{"prose", "code", "code", "prose"}));

    // Its code rows read highlighted, each line as the whole block highlights it.
    auto *code = qobject_cast<CodeBlockModel *>(body.block(1));
    QVERIFY(code && code->highlighted());
    QCOMPARE(lineTexts(*code), QStringList{RichTextMarkup::html(
                                   MessageRenderModel::highlightedBlock(QStringLiteral("py"), QStringLiteral("x = 1"))
                                       .highlightedLines.first())});
    auto *lastProse = qobject_cast<ProseLinesModel *>(body.block(3));
    // The line feed before the bold word is trimmed when the segment is rendered, so this is the
    // first line and has no gap.
    QCOMPARE(describe(lastProse->lines()), QStringList{"P0 none|bold:Done"});

    // The streaming view draws the same text with plain code and leaves the code cache alone.
    CodeHighlightCache streamingCodes;
    // Has a code cache of its own, so that its emptiness below means that the plain view stored
    // nothing.
    AnswerBodyModel streaming(streamingCodes, prose);
    streaming.setUseHighlightedCode(false);
    streaming.setText(body.text());
    QVERIFY(!qobject_cast<CodeBlockModel *>(streaming.block(1))->highlighted());
    QVERIFY(streamingCodes.keys().isEmpty());
}

void RenderingTest::answerBodyUpdatesBlocksInPlace()
{
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    body.setUseHighlightedCode(false);
    // The tag is still incomplete, so only the prose is shown and the body has one row.
    body.setText(t("Intro¶≡py"));
    QCOMPARE(body.count(), 1);
    QObject *intro = body.block(0);

    QSignalSpy inserted(&body, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&body, &QAbstractItemModel::dataChanged);
    body.setText(t("Intro¶≡python¶x = 1"));
    QCOMPARE(body.count(), 2);
    QCOMPARE(body.block(0), intro);
    QCOMPARE(inserted.count(), 1);
    // The prose is the same as before, so the new block is inserted without announcing a change to
    // the first row.
    QCOMPARE(changed.count(), 0);
    QObject *code = body.block(1);

    body.setText(t("Intro¶≡python¶x = 1¶y = 2"));
    // The block object is kept while its code grows, so a view that holds it, and the state in it,
    // can go on.
    QCOMPARE(body.block(1), code);
    QCOMPARE(lineTexts(*qobject_cast<CodeBlockModel *>(code)), (QStringList{"x = 1", "y = 2"}));

    // A row whose kind changes is made anew, with a block of the other kind.
    QSignalSpy removed(&body, &QAbstractItemModel::rowsRemoved);
    body.setText(t("≡python¶x"));
    QCOMPARE(body.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(body.index(0).data(AnswerBodyModel::KindRole).toString(), QStringLiteral("code"));
    QVERIFY(qobject_cast<CodeBlockModel *>(body.block(0)));
}

void RenderingTest::answerBodyIgnoresTheSameText()
{
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    body.setText(QStringLiteral("Same"));
    QSignalSpy text(&body, &AnswerBodyModel::textChanged);
    QSignalSpy changed(&body, &QAbstractItemModel::dataChanged);
    body.setText(QStringLiteral("Same"));
    // The same text again is no change: neither the text signal nor a row change is sent.
    QCOMPARE(text.count(), 0);
    QCOMPARE(changed.count(), 0);
    body.setText(QStringLiteral("Other"));
    QCOMPARE(text.count(), 1);
}

void RenderingTest::answerBodyIncompleteCodeOpacity()
{
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    body.setShowIncompleteCode(true);
    // The text has only closed blocks. The flag alone decides, and it dims a code block in row 0
    // only; the second block keeps full opacity.
    body.setText(t("≡py¶a¶≡¶≡py¶b¶≡"));
    QCOMPARE(body.index(0).data(AnswerBodyModel::BlockOpacityRole).toReal(), 0.85);
    QCOMPARE(body.index(1).data(AnswerBodyModel::BlockOpacityRole).toReal(), 1.0);
    body.setText(t("Intro¶≡py¶a¶≡"));
    // With prose in row 0 no block is dimmed, even though the flag is still set.
    QCOMPARE(body.index(1).data(AnswerBodyModel::BlockOpacityRole).toReal(), 1.0);
}

void RenderingTest::longLineGrowsInItsLastRow()
{
    // One paragraph of many lines, then one line without a break or a space.
    QString paragraph;
    for (int i = 0; paragraph.size() < 9000; ++i)
        paragraph += QStringLiteral("Line %1 of a **long** paragraph\n").arg(i);
    const QString word(5000, u'x');
    // The two texts test both ways to cut: the first can be cut at line ends, the second has no
    // place to break and must be cut inside the word.
    for (const QString &text : {paragraph, QStringLiteral("- ") + word}) {
        ProseLinesModel model;
        model.setLines(ProseMarkdownRenderer::proseLines(text));
        const int rows = model.rowCount();
        // Both texts exceed the length of one row several times. Without three rows the checks on
        // row 1 and the last row would say little.
        QVERIFY(rows >= 3);
        QString shown;
        for (int row = 0; row < rows; ++row) {
            const QString html = model.index(row).data(ProseLinesModel::HtmlRole).toString();
            QVERIFY(QTextDocumentFragment::fromHtml(html).toPlainText().size() <= ProseLinesModel::maxRowLength);
            shown += QTextDocumentFragment::fromHtml(html).toPlainText();
        }
        // Line breaks are removed from both sides in whatever form the HTML conversion gives them,
        // as the cut between rows may take one's place.
        shown.remove(u'\n').remove(QChar(0x2028));
        QCOMPARE(shown, QString(text).remove(u'\n').remove(u'*').remove(QStringLiteral("- ")));
        // Only the first row carries the bullet; the rest hang under it.
        QCOMPARE(model.index(1).data(ProseLinesModel::BulletRole).toBool(), false);
        QCOMPARE(model.index(1).data(ProseLinesModel::HangsRole).toBool(), text.startsWith(u'-'));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setLines(ProseMarkdownRenderer::proseLines(text + QStringLiteral("more")));
        QVERIFY(model.rowCount() >= rows);
        QCOMPARE(changed.count(), 1); // the last row, which took the new text
        QCOMPARE(changed.first().first().toModelIndex().row(), rows - 1);
    }

    // Told how much of its last line is unchanged, it cuts again only the rows that text can move (here
    // the caller breaks that promise, which shows in the rows kept).
    const auto lineOf = [](const QString &text) {
        ProseLine line;
        line.attributed.append(text, TextRole::prose);
        return line;
    };
    ProseLinesModel grown;
    // 5,000 characters without a break give rows of 2,000, 2,000 and 1,000.
    grown.setLines({lineOf(QString(5000, u'a'))});
    QCOMPARE(grown.rowCount(), 3);
    // The caller claims that the first 5,000 characters are unchanged, although they are now b.
    // Only 100 characters are really added.
    grown.setLinesFrom(0, {lineOf(QString(5000, u'b') + QString(100, u'c'))}, 5000);
    QCOMPARE(grown.rowCount(), 3);
    const auto plainRow = [&grown](int row) {
        return QTextDocumentFragment::fromHtml(grown.index(row).data(ProseLinesModel::HtmlRole).toString())
            .toPlainText();
    };
    QCOMPARE(plainRow(1), QString(2000, u'a'));
    // The last row is cut again from character 4,000 on, so it holds 1,000 b and the 100 new c,
    // while the full row before it still shows a.
    QCOMPARE(plainRow(2), QString(1000, u'b') + QString(100, u'c'));
}

// A long prose answer streamed in small deltas: each delta changes rows only at the end of the one prose
// block, and no partial text goes into the prose cache.
void RenderingTest::streamedProseTouchesOnlyItsEnd()
{
    QString answer;
    for (int i = 0; answer.size() < 12'000; ++i)
        answer += QStringLiteral("Point %1 has `code` and **bold** words.\n- first\n  - nested\n\n").arg(i);
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    body.setText(answer.left(24));
    auto *lines = qobject_cast<ProseLinesModel *>(body.block(0));
    QVERIFY(lines);
    QSignalSpy bodyRemoved(&body, &QAbstractItemModel::rowsRemoved);
    QSignalSpy bodyReset(&body, &QAbstractItemModel::modelReset);
    // The bound goes one step past the size so that the last pass has the complete text; left()
    // returns the whole string when asked for more.
    for (qsizetype end = 48; end < answer.size() + 24; end += 24) {
        const int rowsBefore = lines->rowCount();
        QSignalSpy changed(lines, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(lines, &QAbstractItemModel::rowsRemoved);
        body.setText(answer.left(end));
        // The row that was last may grow, and the one before it may still be recut. Anything
        // earlier has to stay untouched.
        for (const QList<QVariant> &signal : std::as_const(changed))
            QVERIFY2(signal.first().toModelIndex().row() >= rowsBefore - 2, "a settled row was redrawn");
        QVERIFY(removed.isEmpty());
    }
    QCOMPARE(body.count(), 1);
    // It is the same model object from the first piece to the last.
    QCOMPARE(body.block(0), lines);
    QVERIFY(bodyRemoved.isEmpty() && bodyReset.isEmpty());
    QCOMPARE(describe(lines->lines()), describe(ProseMarkdownRenderer::proseLines(answer)));
    QVERIFY(prose.keys().size() <= 1); // the first text, before it was seen to grow
}

namespace {

// Each flat row as kind, gap above its block and text (prose as shown, code as it is).
QStringList describeRows(const AnswerRowsModel &rows)
{
    QStringList described;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex index = rows.index(row);
        // Prose rows have no CodeBlockModel, so the cast gives null and the text is taken from the
        // row's HTML. Comparing plain text leaves the markup out of the description.
        const auto *code = qobject_cast<CodeBlockModel *>(index.data(AnswerRowsModel::BlockRole).value<QObject *>());
        const QString text =
            code ? code->code()
                 : QTextDocumentFragment::fromHtml(index.data(AnswerRowsModel::HtmlRole).toString()).toPlainText();
        described << index.data(AnswerRowsModel::KindRole).toString() + u'|' +
                         QString::number(index.data(AnswerRowsModel::BlockGapRole).toReal()) + u'|' + text;
    }
    return described;
}

} // namespace

void RenderingTest::longParagraphStreamsInItsTail_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("onlyTheTail"); // no row before the last two changes while it streams
    // The shape of the largest answers: one paragraph, no line feed, words longer than a row.
    QString words;
    // Each word of 3,000 characters is longer than a row can be, so rows have to be cut inside
    // words.
    for (int i = 0; words.size() < 30'000; ++i)
        words += QStringLiteral("MARK1Q %1 ").arg(i) + QString(3000, u'x') + QStringLiteral(". ");
    QTest::newRow("long words, no line feed") << words << true;
    QString styled;
    // The lone asterisk in every step has no partner and must not keep the text after it from
    // being settled.
    for (int i = 0; styled.size() < 30'000; ++i)
        styled += QStringLiteral("Step %1 keeps a **total** in `sum` and adds * one. ").arg(i);
    QTest::newRow("styled, no line feed") << styled << true;
    QTest::newRow("a bullet item") << QStringLiteral("- ") + styled << true;
    // A line feed replaces the space between sentences. Without a blank line between them, all
    // lines still belong to one paragraph.
    QTest::newRow("lines of one paragraph")
        << QString(styled).replace(QStringLiteral(". S"), QStringLiteral(".\nS")) << true;
    // A backtick whose closer comes 10,000 characters on turns everything between into code.
    QTest::newRow("a span closed far on")
        << styled.left(5000) + u'`' + styled.sliced(5000, 10'000) + u'`' + styled << false;
}

// A long paragraph streamed in deltas: each delta cuts rows again only at the paragraph's end, and the
// rows end as the whole text builds them.
void RenderingTest::longParagraphStreamsInItsTail()
{
    QFETCH(QString, answer);
    QFETCH(bool, onlyTheTail);
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    AnswerRowsModel rows;
    // The flat rows are attached before any text is set, so they are built entirely from the
    // body's signals.
    rows.setBody(&body);
    body.setText(answer.left(1009));
    auto *lines = qobject_cast<ProseLinesModel *>(body.block(0));
    QVERIFY(lines);
    // The step of 1,009 characters does not divide the lengths evenly, so the cuts fall at
    // changing places in words and spans.
    for (qsizetype end = 2 * 1009; end < answer.size() + 1009; end += 1009) {
        const int rowsBefore = lines->rowCount();
        const QString firstHtml = lines->index(0).data(ProseLinesModel::HtmlRole).toString();
        QSignalSpy changed(lines, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(lines, &QAbstractItemModel::rowsRemoved);
        body.setText(answer.left(end));
        QCOMPARE(body.block(0), lines);
        // For the span that closes late, earlier rows may change, so only the kept block and the
        // final result are checked.
        if (!onlyTheTail) continue;
        for (const QList<QVariant> &signal : std::as_const(changed))
            QVERIFY2(signal.first().toModelIndex().row() >= rowsBefore - 2, "a settled row was cut again");
        QVERIFY(removed.isEmpty());
        // The first row reads as it did.
        if (rowsBefore > 2) QCOMPARE(lines->index(0).data(ProseLinesModel::HtmlRole).toString(), firstHtml);
    }
    // Makes sure that the paragraph was long enough for many rows; otherwise the checks above
    // would prove little.
    QVERIFY(lines->rowCount() > 10);
    AnswerBodyModel whole(codes, prose);
    whole.setText(answer);
    AnswerRowsModel wholeRows;
    wholeRows.setBody(&whole);
    // Compares the parsed lines first and then the rows, so a failure shows which of the two
    // stages went wrong.
    QCOMPARE(lines->lines(), qobject_cast<ProseLinesModel *>(whole.block(0))->lines());
    QCOMPARE(describeRows(rows), describeRows(wholeRows));
}

void RenderingTest::answerRowsFollowTheStream()
{
    QString answer;
    for (int i = 0; answer.size() < 6'000; ++i)
        answer += QStringLiteral(
                      "Step %1 keeps a **total**.\n- check `x`\n  - deeper\n\n```py\nx = %1\nprint(x)\n```\nThen:\n")
                      .arg(i);
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    // With plain code no highlighting runs in the background, so each setText has its full effect
    // before the signals are checked.
    body.setUseHighlightedCode(false);
    AnswerRowsModel rows;
    rows.setBody(&body);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    for (qsizetype end = 24; end < answer.size() + 24; end += 24) {
        const int before = rows.rowCount();
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        body.setText(answer.left(end));
        // A delta touches the rows at the answer's end only: the last row or two, and what it adds.
        int changedRows = 0;
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            // The message is the text so far, which gives the exact input when a row too early is
            // announced.
            QVERIFY2(signal.at(0).toModelIndex().row() >= before - 2, qPrintable(answer.left(end)));
            // Adds up first to last row of each signal, as one signal can cover several rows.
            changedRows += signal.at(1).toModelIndex().row() - signal.at(0).toModelIndex().row() + 1;
        }
        QVERIFY(changedRows <= 2);
        // Argument 1 of both signals is the first row concerned. New rows may come in before the
        // old last row at the earliest, removals may begin one row sooner.
        for (const QList<QVariant> &signal : std::as_const(inserted))
            QVERIFY(signal.at(1).toInt() >= before - 1);
        for (const QList<QVariant> &signal : std::as_const(removed))
            QVERIFY(signal.at(1).toInt() >= before - 2);
    }
    QVERIFY(reset.isEmpty());

    // What the rows show at the end is what a body given the whole text at once shows.
    AnswerBodyModel whole(codes, prose);
    whole.setUseHighlightedCode(false);
    whole.setText(answer);
    AnswerRowsModel wholeRows;
    wholeRows.setBody(&whole);
    QCOMPARE(describeRows(rows), describeRows(wholeRows));
    // A code block has a gap of 12 above it, while the very first row has none.
    QVERIFY(describeRows(rows).contains(QStringLiteral("code|12|x = 3\nprint(x)")));
    QVERIFY(describeRows(rows).first().startsWith(QStringLiteral("prose|0|Step 0")));
}

namespace {

// Everything an answer's rows show: the flat rows, and each code block's label, form and numbered rows.
QStringList shownRows(const AnswerRowsModel &rows)
{
    QStringList shown = describeRows(rows);
    for (int row = 0; row < rows.rowCount(); ++row) {
        auto *code =
            qobject_cast<CodeBlockModel *>(rows.index(row).data(AnswerRowsModel::BlockRole).value<QObject *>());
        if (!code) continue;
        // Records what the flat rows do not say about a block: its label, whether it is
        // highlighted (1 or 0), the number of lines and the lines themselves.
        shown << QStringLiteral("%1 %2 %3 rows:")
                     .arg(code->languageLabel())
                     .arg(code->highlighted())
                     .arg(code->lineCount())
              << code->lines()->lines();
    }
    return shown;
}

// What the answer view shows for this whole text at once.
QStringList shownForWholeText(const QString &text, bool highlighted)
{
    // The caches are new for every call, so the expected rows cannot take anything from the
    // streamed body under test.
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    body.setUseHighlightedCode(highlighted);
    body.setText(text);
    AnswerRowsModel rows;
    rows.setBody(&body);
    return shownRows(rows);
}

} // namespace

void RenderingTest::streamedAnswerShowsWhatItsWholeTextShows_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("a block opened and closed") << t("Intro:¶≡python¶def f(x):¶    return x + 1¶≡¶Outro");
    QTest::newRow("blocks closing and reopening") << t("≡py¶a = 1¶≡js¶b()¶≡ done¶c¶≡≡¶and ≡ts¶let x: number¶≡¶");
    // Blocks do not nest: the inner fence with its tag closes the markdown block and opens a py
    // one, and the later fences are read in the same way.
    QTest::newRow("a fence inside a block") << t("≡markdown¶Use:¶≡py¶x = 1¶≡¶then¶≡¶end");
    // Backticks directly before a fence form a longer row of them, and while it arrives one by one
    // the parser cannot know which three will be the fence.
    QTest::newRow("backticks running into the closing fence") << t("≡py¶x``¶y``≡¶z ≡js¶`a``≡");
    QTest::newRow("backticks in code and prose") << t("Run `ls`:¶≡bash¶echo `date` ``x`` ``¶≡¶and ``y`` **z**");
    QTest::newRow("a tag and code on the fence line") << t("≡js console.log(1)¶foo()¶≡¶≡py print(2)≡ and ≡x=1≡");
    // The word python stands on a line of its own after blank lines, so how it is read may change
    // as the text grows.
    QTest::newRow("blank lines before the first line") << t("≡¶¶  ¶python¶¶   indented()¶≡");
    QTest::newRow("a first word taken as the tag") << t("≡¶const x = 1;¶foo()¶≡¶≡¶return a + b");
    // Covers a carriage return before the line feed and the separators U+2028 and U+0085, which
    // must be treated alike in streamed and whole text.
    QTest::newRow("other line ends") << t("≡py\r¶x = 1\r¶\u2028y\u0085¶≡\r¶after");
    // Ends in a no-break space, an ideographic space and combining marks. Each of them may be last
    // in one step and inside the text in the next.
    QTest::newRow("blanks and marks at the end") << t("≡py¶x = 1   ¶\t¶¶y e\u0301 \u00a0\u3000¶z\u0301");
    QTest::newRow("marks and varia near fences") << t("≡py¶a¶≡\u0301¶b¶≡¶\u1fef``¶prose ≡js¶c");
    // A long answer cut at the size limit while a block is open, in the middle of a line.
    QString cut = QStringLiteral("Here is all of it:\n\n```python\n");
    for (int i = 0; cut.size() < 6000; ++i)
        cut += QStringLiteral("def step_%1(items):\n    return compute(items[%1]) + 1  # `x`\n\n").arg(i);
    // The loop runs to at least 6,000 characters, so the cut at 5,987 leaves the block open and
    // its last line unfinished.
    QTest::newRow("cut at the size limit inside a block") << cut.left(5987);
}

// Streamed in pieces of several sizes, an answer shows after each piece what its text so far shows
// when rendered whole (each piece for the short answers, the end for the long one), and once finished
// what the finished whole text shows.
void RenderingTest::streamedAnswerShowsWhatItsWholeTextShows()
{
    QFETCH(QString, answer);
    // Single characters test each possible end of the text, while the large pieces bring several
    // fences and blocks in one step.
    for (const qsizetype piece : {1, 2, 7, 37, 400}) {
        CodeHighlightCache codes;
        ProseLineCache prose;
        AnswerBodyModel body(codes, prose);
        body.setUseHighlightedCode(false);
        AnswerRowsModel rows;
        rows.setBody(&body);
        // The loop has no condition of its own: the break comes after the checks, so the complete
        // text is tested even when its length is no multiple of the piece.
        for (qsizetype end = piece;; end += piece) {
            const QString prefix = answer.left(end);
            body.setText(prefix);
            // Rendering the whole prefix again at each step is costly, so for a text over 200
            // characters only the end is compared.
            if (answer.size() <= 200 || end >= answer.size()) {
                QCOMPARE(describe(body.segments()), describe(MessageMarkdownParser::segments(prefix)));
                QCOMPARE(shownRows(rows), shownForWholeText(prefix, false));
            }
            if (end >= answer.size()) break;
        }
        body.setUseHighlightedCode(true);
        // Blocks that are not in the cache are highlighted on another thread, so the test waits
        // until all code rows are done. Prose rows count as done.
        QTRY_VERIFY(std::ranges::all_of(std::views::iota(0, body.count()), [&body](int row) {
            auto *code = qobject_cast<CodeBlockModel *>(body.block(row));
            return !code || code->highlighted();
        }));
        QCOMPARE(shownRows(rows), shownForWholeText(answer, true));
    }
}

void RenderingTest::finishingAStreamedAnswerKeepsItsRows()
{
    // More code blocks than the highlight cache holds, and prose still growing at the end.
    QString answer;
    for (int i = 0; i < 80; ++i)
        answer += QStringLiteral("Step %1 keeps a **total**.\n- check `x`\n\n```py\nx = %1\nprint(x)\n```\n").arg(i);
    // The text ends in the middle of a sentence, so the last prose row is still open when
    // streaming stops.
    answer += QStringLiteral("That is the whole answer, cut off here");
    CodeHighlightCache codes;
    ProseLineCache prose;
    AnswerBodyModel body(codes, prose);
    body.setUseHighlightedCode(false);
    AnswerRowsModel rows;
    rows.setBody(&body);
    for (qsizetype end = 97; end < answer.size() + 97; end += 97)
        body.setText(answer.left(end));
    // Remembers the block objects to check later that they were kept and not replaced by equal
    // ones.
    QList<QObject *> blocks;
    for (int row = 0; row < body.count(); ++row)
        blocks.append(body.block(row));

    // Finishing the answer (the stream ends, or it is cut at the size limit) highlights its code and
    // leaves the rows where they are; the code the cache lacks is highlighted off the main thread.
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    body.setUseHighlightedCode(true);
    const auto codeBlocks = [](const AnswerBodyModel &model) {
        QList<CodeBlockModel *> found;
        for (int row = 0; row < model.count(); ++row)
            if (auto *code = qobject_cast<CodeBlockModel *>(model.block(row))) found.append(code);
        return found;
    };
    // All 80 blocks are counted first, since all_of on an empty list would pass without testing
    // anything.
    QCOMPARE(codeBlocks(body).size(), 80);
    QTRY_VERIFY(std::ranges::all_of(codeBlocks(body), &CodeBlockModel::highlighted));
    // The rows are checked after the wait, so the results that arrive from the other thread are
    // covered too.
    QVERIFY(reset.isEmpty() && inserted.isEmpty() && removed.isEmpty());
    for (int row = 0; row < body.count(); ++row)
        QCOMPARE(body.block(row), blocks.at(row));

    // What it shows is what the finished answer built from its whole text shows.
    CodeHighlightCache wholeCodes;
    // Uses another code cache, so the expected highlighting is made afresh and not taken from the
    // body under test.
    AnswerBodyModel whole(wholeCodes, prose);
    whole.setText(answer);
    AnswerRowsModel wholeRows;
    wholeRows.setBody(&whole);
    QCOMPARE(describeRows(rows), describeRows(wholeRows));
    const QList<CodeBlockModel *> settled = codeBlocks(body);
    const QList<CodeBlockModel *> built = codeBlocks(whole);
    // The flat rows compare only the plain code, so the rich text of each block's lines is
    // compared separately.
    for (qsizetype i = 0; i < settled.size(); ++i)
        QCOMPARE(lineTexts(*settled.at(i)), lineTexts(*built.at(i)));

    // Back to streaming before the highlighting came back: the late result is not applied.
    CodeHighlightCache againCodes;
    AnswerBodyModel again(againCodes, prose);
    again.setUseHighlightedCode(false);
    again.setText(answer);
    // Switching on starts the highlighting, and switching off right away makes its result out of
    // date before this thread can receive it.
    again.setUseHighlightedCode(true);
    again.setUseHighlightedCode(false);
    // First the pool finishes its work, then the posted events are delivered. Only in this order
    // is it certain that the late results have arrived and were ignored, and are not just still on
    // their way.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QVERIFY(std::ranges::none_of(codeBlocks(again), &CodeBlockModel::highlighted));
}

void RenderingTest::visibleRowsFollowTheWindow()
{
    // 100 rows estimated 20 high; the visible part from 1000 to 1400.
    QStandardItemModel source;
    // The source offers its estimate under a role name. No role number is passed to the other
    // model.
    source.setItemRoleNames({{Qt::UserRole, "estimatedHeight"}});
    const auto addRows = [&source](int count) {
        for (int i = 0; i < count; ++i) {
            auto *item = new QStandardItem;
            item->setData(20.0, Qt::UserRole);
            source.appendRow(item);
        }
    };
    addRows(100);
    VisibleRowsModel visible;
    visible.setSource(&source);
    QCOMPARE(visible.rowCount(), 100); // unbounded: every row
    visible.setWindowTop(1000);
    visible.setWindowHeight(400);
    // Set last, when position and height of the window are known, so the rows to hold can be
    // worked out at once.
    visible.setBounded(true);
    const auto held = [&visible] { return std::pair{visible.firstRow(), visible.rowCount()}; };
    const auto rowY = [&visible](int row) { return visible.index(row).data(VisibleRowsModel::RowYRole).toReal(); };
    // Rows within 200 of the visible part: from 800 to 1600.
    QCOMPARE(held(), std::pair(40, 40));
    // Row 0 of the window is source row 40, and 40 rows of 20 lie above it.
    QCOMPARE(rowY(0), 800.0);
    QCOMPARE(visible.contentHeight(), 2000.0);

    // A row laid out 100 higher than its estimate moves the rows after it; the window settles on the rows
    // now in view.
    QSignalSpy moved(&visible, &QAbstractItemModel::dataChanged);
    visible.setRowHeight(10, 120);
    // The tall row is above the window, so the held rows move from 800 to 900 at once. Which rows
    // are held is settled later, hence the waiting comparison below.
    QCOMPARE(rowY(0), 900.0);
    QCOMPARE(visible.contentHeight(), 2100.0);
    QVERIFY(!moved.isEmpty());
    QTRY_COMPARE(held(), std::pair(35, 40));
    // The first held row is now source row 35: 34 rows of 20 and one of 120 make 800.
    QCOMPARE(rowY(0), 800.0);

    // Rows added far below the view are not made; rows removed above it move the held ones up.
    QSignalSpy inserted(&visible, &QAbstractItemModel::rowsInserted);
    addRows(50);
    QVERIFY(inserted.isEmpty());
    // 50 rows of 20 are added to 2,100, so the height is known without holding the rows.
    QCOMPARE(visible.contentHeight(), 3100.0);
    source.removeRows(0, 5);
    // The tall row is now source row 5 and still above the window, so the count is as before: 34
    // times 20 plus 120 is 800 and the first row is again 35. These were rows 40 and up before the
    // removal.
    QTRY_COMPARE(held(), std::pair(35, 40));
    QCOMPARE(visible.index(0).data(VisibleRowsModel::SourceRowRole).toInt(), 35);
    QCOMPARE(rowY(0), 800.0);
    QCOMPARE(visible.contentHeight(), 3000.0);

    // Scrolled to the end, the last rows are held; a jump back to the start holds none of the rows between
    // on its way; unbounded again, all of them.
    visible.setWindowTop(2600);
    // 200 above the window's top of 2,600 is 2,400, where row 115 starts: 114 times 20 plus 120.
    // Of the 145 rows 30 remain from there to the end.
    QTRY_COMPARE(held(), std::pair(115, 30));
    int mostHeld = 0;
    // Notes the largest number of rows held at any insertion. Filling the way from row 115 back to
    // 0 would show here as more than 25.
    connect(&visible, &QAbstractItemModel::rowsInserted, &visible,
            [&] { mostHeld = std::max(mostHeld, visible.rowCount()); });
    visible.setWindowTop(0);
    QTRY_COMPARE(held(), std::pair(0, 25)); // within 600 of the top: five rows of 20, one of 120, 19 of 20
    QCOMPARE(mostHeld, 25);
    visible.setBounded(false);
    QCOMPARE(visible.rowCount(), source.rowCount());
}

void RenderingTest::proseRowsGeometry()
{
    ProseLinesModel model;
    model.setLines(ProseMarkdownRenderer::proseLines(t("Intro¶- a¶    - deep¶After")));
    const auto role = [&model](int row, int role) { return model.index(row).data(role); };
    QCOMPARE(role(0, ProseLinesModel::TopGapRole).toReal(), 0.0);
    // The gap above a row follows from its kind: 10 before a list, 6 between items, 12 before a
    // paragraph, and none at the top.
    QCOMPARE(role(1, ProseLinesModel::TopGapRole).toReal(), 10.0);
    QCOMPARE(role(2, ProseLinesModel::TopGapRole).toReal(), 6.0);
    QCOMPARE(role(3, ProseLinesModel::TopGapRole).toReal(), 12.0);
    // Four spaces make depth 2, and the indent grows with the depth.
    QCOMPARE(role(2, ProseLinesModel::IndentRole).toReal(), 44.0);
    QVERIFY(role(2, ProseLinesModel::BulletRole).toBool());
    QVERIFY(role(0, ProseLinesModel::HtmlRole).toString().contains(QStringLiteral("Intro")));

    QCOMPARE(model.textColor(), OverlayTheme::chatBody());
    model.setSubdued(true);
    QCOMPARE(model.textColor(), OverlayTheme::textSecondary());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setLines(ProseMarkdownRenderer::proseLines(t("Intro¶- a¶    - deep¶After more")));
    // Only the text of the last line differs, so one change is announced, for row 3, and no row is
    // inserted.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);
    QCOMPARE(inserted.count(), 0);
}

void RenderingTest::structuredAnswer()
{
    CodeHighlightCache codes;
    ProseLineCache prose;
    StructuredAnswerModel answer(codes, prose);
    // Set before the payload arrives, so that the code block is built plain from the start.
    answer.setStreaming(true);
    answer.setPayload({QStringLiteral("py"), QStringLiteral("print(1)"), QStringLiteral("Prints one.")});
    QVERIFY(answer.hasCode());
    QVERIFY(answer.hasProse());
    auto *code = qobject_cast<CodeBlockModel *>(answer.codeBody()->block(0));
    QVERIFY(code && !code->highlighted());
    QCOMPARE(answer.panelColor(), QColor(Qt::transparent));

    answer.setStreaming(false);
    // Checked without waiting: for this short block the highlighting has to be there as soon as
    // streaming ends.
    QVERIFY(qobject_cast<CodeBlockModel *>(answer.codeBody()->block(0))->highlighted());
    answer.setOpaqueBackground(true);
    QCOMPARE(answer.panelColor(), OverlayTheme::codingPanelBackground());

    // An empty part counts as absent, so the prose side goes while the code stays; the next
    // payload does the reverse.
    answer.setPayload({QStringLiteral("py"), QStringLiteral("print(1)"), QString()});
    QVERIFY(answer.hasCode());
    QVERIFY(!answer.hasProse());
    answer.setPayload({QStringLiteral("py"), QString(), QStringLiteral("Only words.")});
    QVERIFY(!answer.hasCode());
    QVERIFY(answer.hasProse());
}

// This main function creates an application object with GUI support where the Qt GUI module is
// linked; the tests need it for colours and text documents, and the queued results need its event
// loop.
QTEST_MAIN(RenderingTest)
#include "tst_rendering.moc"
