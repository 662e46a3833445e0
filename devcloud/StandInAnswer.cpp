/*
 * Builds a repeatable answer to a request out of the request's own words. standInReply first
 * decides whether the request is about code. If not, it quotes the question in a fixed sentence;
 * if so, it picks a language, names a function after the question and fills a code template, with
 * fixed prose around it. The full text is then cut into events for streaming, and joining the
 * pieces gives that text again. The only shared state is two constant tables, so the same request
 * gives the same reply.
 */
#include "devcloud/StandInAnswer.h"

#include "assist/QuestionDetectionService.h"

#include <QRegularExpression>

namespace devcloud {

namespace {

struct Language {
    QRegularExpression named; // how a question names it, lower case
    QString tag;              // the fenced block's tag
    QString name;             // as the explanation says it
};

// Longer names first: "typescript" and "javascript" both contain "script", "java" is in "javascript".
const QList<Language> &languages()
{
    // The C++ and C# patterns have no word boundary at their end, because "+" and "#" are not word
    // characters and a boundary there would need a letter right after them. Go counts only as
    // "golang" or after "in", "using" or "with", so "go through the list" does not select it.
    static const QList<Language> list = {
        {QRegularExpression(QStringLiteral("\\btypescript\\b|\\bts\\b")), QStringLiteral("typescript"),
         QStringLiteral("TypeScript")},
        {QRegularExpression(QStringLiteral("\\bjavascript\\b|\\bjs\\b|\\bnode(\\.js)?\\b|\\breact\\b")),
         QStringLiteral("javascript"), QStringLiteral("JavaScript")},
        {QRegularExpression(QStringLiteral("\\bjava\\b")), QStringLiteral("java"), QStringLiteral("Java")},
        {QRegularExpression(QStringLiteral("(^|[^a-z])c\\+\\+|\\bcpp\\b")), QStringLiteral("cpp"),
         QStringLiteral("C++")},
        {QRegularExpression(QStringLiteral("(^|[^a-z])c#|\\bc sharp\\b|\\bcsharp\\b")), QStringLiteral("csharp"),
         QStringLiteral("C#")},
        {QRegularExpression(QStringLiteral("\\bgolang\\b|\\b(in|using|with) go\\b")), QStringLiteral("go"),
         QStringLiteral("Go")},
        {QRegularExpression(QStringLiteral("\\brust\\b")), QStringLiteral("rust"), QStringLiteral("Rust")},
        {QRegularExpression(QStringLiteral("\\bsql\\b|\\bquery\\b")), QStringLiteral("sql"), QStringLiteral("SQL")},
        {QRegularExpression(QStringLiteral("\\bkotlin\\b")), QStringLiteral("kotlin"), QStringLiteral("Kotlin")},
        {QRegularExpression(QStringLiteral("\\bswift\\b")), QStringLiteral("swift"), QStringLiteral("Swift")},
        {QRegularExpression(QStringLiteral("\\bruby\\b")), QStringLiteral("ruby"), QStringLiteral("Ruby")},
        {QRegularExpression(QStringLiteral("\\bpython\\b")), QStringLiteral("python"), QStringLiteral("Python")},
    };
    return list;
}

const Language &languageOf(const QString &text)
{
    // The patterns are lower case and case-sensitive, hence the lowered text. The first entry of
    // the table that matches wins, not the first name in the text: "port this Rust code to Java"
    // gives Java. With no match the last entry is the default, so Python must stay at the end of
    // the table.
    const QString lower = text.toLower();
    for (const Language &language : languages()) {
        if (language.named.match(lower).hasMatch()) return language;
    }
    return languages().last();
}

QString topicOf(const QString &question)
{
    QString topic = question.simplified();
    while (!topic.isEmpty() && QStringLiteral("?!.").contains(topic.back()))
        topic.chop(1);
    if (topic.isEmpty()) topic = QStringLiteral("your question");
    // A topic of exactly 120 characters stays whole; a longer one becomes 120 characters and an
    // ellipsis.
    if (topic.size() > 120) topic = topic.left(120) + QChar(0x2026);
    return topic;
}

// Up to three content words of the question, for the function's name.
QStringList nameWords(const QString &question)
{
    static const QSet<QString> skipped = {
        "a",          "an",         "the",     "write",  "function", "program", "code",   "method", "that",
        "which",      "to",         "in",      "using",  "with",     "of",      "for",    "and",    "can",
        "you",        "could",      "would",   "please", "how",      "what",    "me",     "show",   "implement",
        "given",      "return",     "returns", "find",   "is",       "it",      "we",     "i",      "do",
        "does",       "your",       "my",      "one",    "some",     "this",    "query",  "sql",    "python",
        "javascript", "typescript", "java",    "go",     "golang",   "rust",    "kotlin", "swift",  "ruby",
        "cpp",        "csharp",     "js",      "ts",     "node",     "react",   "c"};
    // "Reverse a linked list in Python" gives "reverse", "linked", "list". Splitting at everything
    // outside a to z leaves plain letters that can stand in an identifier; a question with no such
    // words, for instance one in another script, falls back to "solve".
    QStringList words;
    for (const QString &word :
         question.toLower().split(QRegularExpression(QStringLiteral("[^a-z]+")), Qt::SkipEmptyParts)) {
        if (skipped.contains(word)) continue;
        words << word;
        if (words.size() == 3) break;
    }
    if (words.isEmpty()) words << QStringLiteral("solve");
    return words;
}

QString camelCase(const QStringList &words, bool firstUpper)
{
    QString name;
    // An empty name marks the first word: "reverse", "linked", "list" become reverseLinkedList, or
    // ReverseLinkedList with firstUpper.
    for (const QString &word : words)
        name += (name.isEmpty() && !firstUpper) ? word : word.left(1).toUpper() + word.mid(1);
    return name;
}

QString codeSkeleton(const QString &tag, const QString &question)
{
    const QStringList words = nameWords(question);
    const QString snake = words.join(QLatin1Char('_'));
    const QString camel = camelCase(words, false);
    // The topic is a single line, which the line comments in the templates rely on. Triple quotes
    // are taken out because they would end the Python docstring early.
    const QString comment = topicOf(question).remove(QStringLiteral("\"\"\""));
    // In the templates %1 is the name in snake case, %2 the comment, %3 the name in camel case and
    // %4 the same with a capital first. Ruby has no test of its own and takes the last branch, as
    // would a new tag in languages() that gets no branch here.
    QString code;
    if (tag == u"python")
        code = QStringLiteral("def %1(data):\n    \"\"\"%2\"\"\"\n    result = data\n    return result");
    else if (tag == u"javascript")
        code = QStringLiteral("function %3(data) {\n  // %2\n  const result = data;\n  return result;\n}");
    else if (tag == u"typescript")
        code = QStringLiteral("function %3<T>(data: T): T {\n  // %2\n  const result = data;\n  return result;\n}");
    else if (tag == u"java")
        code =
            QStringLiteral("public static <T> T %3(T data) {\n    // %2\n    T result = data;\n    return result;\n}");
    else if (tag == u"cpp")
        code = QStringLiteral(
            "template <typename T>\nT %1(const T &data)\n{\n    // %2\n    T result = data;\n    return result;\n}");
    else if (tag == u"csharp")
        code = QStringLiteral(
            "public static T %4<T>(T data)\n{\n    // %2\n    var result = data;\n    return result;\n}");
    else if (tag == u"go")
        code = QStringLiteral("func %3(data any) any {\n\t// %2\n\tresult := data\n\treturn result\n}");
    else if (tag == u"rust")
        code = QStringLiteral("fn %1<T>(data: T) -> T {\n    // %2\n    let result = data;\n    result\n}");
    else if (tag == u"sql")
        code = QStringLiteral("-- %2\nSELECT *\nFROM %1\nORDER BY 1;");
    else if (tag == u"kotlin")
        code = QStringLiteral("fun <T> %3(data: T): T {\n    // %2\n    val result = data\n    return result\n}");
    else if (tag == u"swift")
        code = QStringLiteral("func %3<T>(_ data: T) -> T {\n    // %2\n    let result = data\n    return result\n}");
    else
        code = QStringLiteral("def %1(data)\n  # %2\n  result = data\n  result\nend");
    // Placeholders are filled one by one: the question's own text may contain "%1".
    return code.replace(QStringLiteral("%1"), snake)
        .replace(QStringLiteral("%3"), camel)
        .replace(QStringLiteral("%4"), camelCase(words, true))
        .replace(QStringLiteral("%2"), comment);
}

bool isCodingRequest(const QJsonObject &request)
{
    if (request.value("mode_id").toString() == u"coding") return true;
    // The line break keeps a pattern without one from matching across the end of the message and
    // the start of the screen text. As the text is lowered, only lower-case patterns can match.
    const QString text =
        (request.value("message").toString() + QLatin1Char('\n') + request.value("screen_text").toString()).toLower();
    const QStringList &patterns = QuestionDetectionService::codingPatterns();
    return std::any_of(patterns.cbegin(), patterns.cend(),
                       [&text](const QString &pattern) { return text.contains(pattern); });
}

StandInReply plainReply(const QString &answer)
{
    StandInReply reply{answer, {}, std::nullopt};
    for (const QString &piece : standInDeltas(answer))
        reply.events.append(QJsonObject{{"delta", piece}});
    return reply;
}

} // namespace

// Gives "python" also for text that names no language, so the result does not tell whether one was
// named.
QString codingLanguage(const QString &text)
{
    return languageOf(text).tag;
}

StandInReply standInReply(const QJsonObject &request)
{
    const QString question = request.value("message").toString();
    // This comes before the revision is looked at, so "fix_code" changes nothing for a request
    // that does not count as coding.
    if (!isCodingRequest(request)) return plainReply(standInAnswer(question));

    const QString screen = request.value("screen_text").toString();
    // Message and screen are searched as one text, so the order of the table decides between them:
    // Java on the screen wins over Python in the message.
    const Language &language = languageOf(question + QLatin1Char('\n') + screen);
    // Text on the screen takes the place of the message for the function's name and the quoted
    // topic; the message still counts for the language.
    const QString subject = screen.trimmed().isEmpty() ? question : screen;
    const QString code = codeSkeleton(language.tag, subject);
    // Both values go in with one arg call, so a "%1" or "%2" inside the topic is not filled in
    // again.
    const QString intro = QStringLiteral("A short %1 answer to \u201c%2\u201d: the function below takes the input, "
                                         "works through it once and returns the result.")
                              .arg(language.name, topicOf(subject));
    const QString close = QStringLiteral("Say what each step does as you write it, then give its time and space "
                                         "complexity and test it on an empty input and one typical case.");
    const QString fence = QStringLiteral("```%1\n%2\n```").arg(language.tag, code);

    // Without a revision or screen text, a coding answer goes out as ordinary "delta" pieces with
    // the code between intro and close, and has no codingPayload.
    const bool structured = request.value("revision").toString() == u"fix_code" || !screen.trimmed().isEmpty();
    if (!structured) return plainReply(intro + QStringLiteral("\n\n") + fence + QStringLiteral("\n\n") + close);

    // Code first, then its explanation, streamed apart; together they read as the same Markdown.
    const QString prose = intro + QLatin1Char(' ') + close;
    StandInReply reply;
    reply.text = fence + QStringLiteral("\n\n") + prose;
    // Cuts at the first line break from the middle on: in a fence of 200 characters the search
    // starts at index 100. One is always found, as the closing fence stands on its own line. The
    // break itself goes to the second piece, which also carries the blank line before the prose.
    const qsizetype half = fence.indexOf(QLatin1Char('\n'), fence.size() / 2);
    reply.events.append(QJsonObject{{"code_delta", fence.left(half)}});
    reply.events.append(QJsonObject{{"code_delta", fence.mid(half) + QStringLiteral("\n\n")}});
    for (const QString &piece : standInDeltas(prose, 2))
        reply.events.append(QJsonObject{{"prose_delta", piece}});
    // The payload holds the bare code without its fence, unlike the streamed pieces.
    reply.codingPayload = QJsonObject{{"language", language.tag}, {"code", code}, {"prose", prose}};
    return reply;
}

QString standInAnswer(const QString &question)
{
    return QStringLiteral("Here is a short answer about \u201c%1\u201d: start with the main point, give one concrete "
                          "example from your own work, and close with what you learned.")
        .arg(topicOf(question));
}

QStringList standInDeltas(const QString &answer, int pieces)
{
    // Only single spaces split the text and empty parts are kept, so line breaks and double spaces
    // survive. An empty answer still gives one delta, an empty one.
    const QStringList words = answer.split(QLatin1Char(' '));
    // Rounded up, so there are never more than `pieces` deltas, though there may be fewer: 10
    // words in 4 pieces go out as 3, 3, 3 and 1, but 5 words as 2, 2 and 1. `pieces` must be at
    // least 1, as it is the divisor.
    const qsizetype perPiece = std::max<qsizetype>(1, (words.size() + pieces - 1) / pieces);
    QStringList deltas;
    for (qsizetype i = 0; i < words.size(); i += perPiece) {
        QString piece = words.mid(i, perPiece).join(QLatin1Char(' '));
        // Puts back the space that the split took out between two pieces; the last piece has none
        // to restore.
        if (i + perPiece < words.size()) piece += QLatin1Char(' ');
        deltas.append(piece);
    }
    return deltas;
}

} // namespace devcloud
