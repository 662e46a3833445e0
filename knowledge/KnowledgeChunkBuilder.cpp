#include "knowledge/KnowledgeChunkBuilder.h"

#include "support/Text.h"

#include <QRegularExpression>

namespace KnowledgeChunkBuilder {

namespace {

struct Section {
    QString title;
    QString body;
};

const QString headingPrefix = QStringLiteral("### ");

QString trimmed(const QString &text)
{
    return Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
}

// Every line-break character ends a line; "\r\n" was folded to "\n" before.
QStringList lines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(breaks);
}

bool looksLikeMarkdownQA(const QStringList &textLines)
{
    qsizetype headings = 0;
    for (const QString &line : textLines)
        if (line.startsWith(headingPrefix)) ++headings;
    return headings > 4;
}

QList<Section> parseMarkdownSections(const QStringList &textLines)
{
    QList<Section> sections;
    std::optional<QString> openTitle;
    QStringList buffer;
    const auto close = [&] {
        if (!openTitle) return;
        const QString body = trimmed(buffer.join(QLatin1Char('\n')));
        // A short answer is dropped with its heading; its lines open the next section's body.
        if (Text::graphemeCount(body) > 40) {
            sections.append({*openTitle, body});
            buffer.clear();
        }
    };
    for (const QString &line : textLines) {
        if (line.startsWith(headingPrefix)) {
            close();
            openTitle = Text::trimmed(line.mid(headingPrefix.size()), Text::Trim::whitespaces);
        } else if (openTitle) {
            buffer.append(line);
        }
    }
    close();
    return sections;
}

KnowledgeChunk makeChunk(const QString &text, const std::optional<QString> &title, const QUuid &documentId,
                         const QString &documentName, KnowledgeCategory category)
{
    return {QUuid::createUuid(), documentId, documentName, category, title, text, std::nullopt};
}

QList<KnowledgeChunk> slidingChunks(const QString &text, const QUuid &documentId, const QString &documentName,
                                    KnowledgeCategory category)
{
    QList<KnowledgeChunk> result;
    const auto emitText = [&](const QString &raw) {
        const QString chunkText = trimmed(raw);
        if (Text::graphemeCount(chunkText) >= minimumChunk)
            result.append(makeChunk(chunkText, documentName, documentId, documentName, category));
    };

    QString window;
    int windowLength = 0;
    for (const QString &piece : text.split(QStringLiteral("\n\n"))) {
        const QString paragraph = trimmed(piece);
        if (paragraph.isEmpty()) continue;
        const int length = Text::graphemeCount(paragraph);
        if (!window.isEmpty() && windowLength + length + 2 > windowLimit) {
            emitText(window);
            window = Text::graphemeSuffix(window, overlap) + QStringLiteral("\n\n") + paragraph;
            windowLength = Text::graphemeCount(window);
        } else if (!window.isEmpty()) {
            window += QStringLiteral("\n\n") + paragraph;
            windowLength += 2 + length;
        } else {
            window = paragraph;
            windowLength = length;
        }
    }
    if (!window.isEmpty()) emitText(window);
    if (result.isEmpty() && !text.isEmpty()) emitText(Text::graphemePrefix(text, fallbackLength));
    return result;
}

} // namespace

QList<KnowledgeChunk> chunks(const QString &rawText, const QUuid &documentId, const QString &documentName,
                             KnowledgeCategory category)
{
    // Text from Windows or from PDFs breaks lines with "\r\n"; its paragraphs split like any other's.
    QString text = rawText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    const QStringList textLines = lines(text);
    if (category == KnowledgeCategory::interviewQA || looksLikeMarkdownQA(textLines)) {
        const QList<Section> sections = parseMarkdownSections(textLines);
        if (sections.size() > 2) {
            QList<KnowledgeChunk> result;
            for (const Section &section : sections)
                result.append(makeChunk(section.body, section.title, documentId, documentName, category));
            return result;
        }
    }
    return slidingChunks(text, documentId, documentName, category);
}

} // namespace KnowledgeChunkBuilder
