#include "knowledge/KnowledgeChunkBuilder.h"

#include "support/Text.h"

namespace KnowledgeChunkBuilder {

namespace {

const QString headingPrefix = QStringLiteral("### ");
const QString paragraphBreak = QStringLiteral("\n\n");

QString trimmed(const QString &text)
{
    return Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Where text that has grown past longestPiece is cut: at its last white space in the second half of the
// limit, else at the limit (never between the two halves of a surrogate pair).
qsizetype cutPosition(QStringView text)
{
    for (qsizetype i = longestPiece; i > longestPiece / 2; --i)
        if (Text::isTrimmed(text.at(i - 1).unicode(), Text::Trim::whitespacesAndNewlines)) return i;
    return text.at(longestPiece).isLowSurrogate() ? longestPiece - 1 : longestPiece;
}

KnowledgeChunk makeChunk(const QString &text, const std::optional<QString> &title, const QUuid &documentId,
                         const QString &documentName, KnowledgeCategory category)
{
    return {QUuid::createUuid(), documentId, documentName, category, title, text, std::nullopt};
}

} // namespace

// --- Lines ---

void LineSplitter::add(QStringView piece)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char16_t c = piece.at(i).unicode();
        if (!isLineBreak(c)) continue;
        const bool secondHalfOfCrLf = c == u'\n' && i == start && m_line.isEmpty() && m_afterCarriageReturn;
        m_afterCarriageReturn = c == u'\r';
        if (secondHalfOfCrLf) {
            start = i + 1;
            continue;
        }
        m_line += piece.sliced(start, i - start);
        m_sink(m_line);
        m_line.clear();
        start = i + 1;
    }
    if (start < piece.size()) {
        m_afterCarriageReturn = false;
        m_line += piece.sliced(start);
        while (m_line.size() > longestPiece) {
            const qsizetype cut = cutPosition(m_line);
            m_sink(QStringView(m_line).first(cut));
            m_line.remove(0, cut);
        }
    }
}

void LineSplitter::finish()
{
    m_sink(m_line);
    m_line.clear();
    m_afterCarriageReturn = false;
}

// --- Sections ---

void SectionParser::line(QStringView line)
{
    if (line.startsWith(headingPrefix)) {
        ++m_headingLines;
        close();
        m_openTitle = Text::trimmed(line.sliced(headingPrefix.size()).toString(), Text::Trim::whitespaces);
        return;
    }
    // Text before the first heading belongs to no section.
    if (!m_openTitle) return;
    m_buffer.append(line.toString());
    m_bufferUnits += line.size() + 1;
    if (m_bufferUnits > longestPiece) {
        // A section this long is cut: what it holds so far closes as a section of the same title.
        const QString title = *m_openTitle;
        close();
        if (!m_buffer.isEmpty()) m_buffer = QStringList{trimmed(m_buffer.join(QLatin1Char('\n')))};
        m_bufferUnits = m_buffer.isEmpty() ? 0 : m_buffer.constFirst().size();
        m_openTitle = title;
    }
}

void SectionParser::close()
{
    if (!m_openTitle) return;
    const QString body = trimmed(m_buffer.join(QLatin1Char('\n')));
    // A short answer is dropped with its heading; its lines open the next section's body.
    if (Text::graphemeCount(body) > 40) {
        m_sink(*m_openTitle, body);
        m_buffer.clear();
        m_bufferUnits = 0;
    }
    m_openTitle.reset();
}

// --- The scan ---

ShapeScan::ShapeScan(KnowledgeCategory category)
    : m_category(category)
    , m_parser([this](const QString &, const QString &) { ++m_sections; })
    , m_lines([this](QStringView line) { m_parser.line(line); })
{
}

bool ShapeScan::cutsBySections()
{
    m_lines.finish();
    m_parser.finish();
    const bool looksLikeMarkdownQA = m_parser.headingLines() > 4;
    return (m_category == KnowledgeCategory::interviewQA || looksLikeMarkdownQA) && m_sections > 2;
}

// --- The cutter ---

Cutter::Cutter(bool bySections, const QUuid &documentId, const QString &documentName, KnowledgeCategory category,
               ChunkSink sink)
    : m_bySections(bySections)
    , m_documentId(documentId)
    , m_documentName(documentName)
    , m_category(category)
    , m_sink(std::move(sink))
    , m_parser([this](const QString &title, const QString &body) {
        ++m_made;
        m_sink(makeChunk(body, title, m_documentId, m_documentName, m_category));
    })
    , m_lines([this](QStringView line) { m_parser.line(line); })
{
}

void Cutter::add(QStringView piece)
{
    if (m_bySections) {
        m_lines.add(piece);
        return;
    }
    if (piece.isEmpty()) return;
    // Text from Windows or from PDFs breaks lines with "\r\n"; its paragraphs split like any other's. A
    // "\r" at a piece's end waits to see whether "\n" follows.
    QString copy;
    QStringView folded = piece;
    if (m_afterCarriageReturn || piece.contains(u'\r')) {
        if (m_afterCarriageReturn) copy += QLatin1Char('\r');
        copy += piece;
        m_afterCarriageReturn = copy.endsWith(QLatin1Char('\r'));
        if (m_afterCarriageReturn) copy.chop(1);
        copy.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        folded = copy;
    }
    if (folded.isEmpty()) return;
    m_anyText = true;
    keepHead(folded);

    // The pending paragraph's end may be one "\n" of a "\n\n" that this piece completes.
    qsizetype from = std::max<qsizetype>(0, m_pending.size() - 1);
    m_pending += folded;
    qsizetype start = 0;
    for (qsizetype at = m_pending.indexOf(paragraphBreak, from); at >= 0;
         at = m_pending.indexOf(paragraphBreak, start)) {
        paragraph(QStringView(m_pending).sliced(start, at - start));
        start = at + paragraphBreak.size();
    }
    m_pending.remove(0, start);
    while (m_pending.size() > longestPiece) {
        const qsizetype cut = cutPosition(m_pending);
        paragraph(QStringView(m_pending).first(cut));
        m_pending.remove(0, cut);
    }
}

void Cutter::keepHead(QStringView folded)
{
    if (m_headComplete) return;
    m_head += folded.first(std::min(folded.size(), longestPiece - m_head.size()));
    // One character more than the fallback takes settles where its last character ends.
    if (m_head.size() >= longestPiece ||
        (m_head.size() > fallbackLength && Text::graphemeCount(m_head) > fallbackLength)) {
        m_head = Text::graphemePrefix(m_head, fallbackLength + 1);
        m_headComplete = true;
    }
}

void Cutter::paragraph(QStringView raw)
{
    const QString paragraph = trimmed(raw.toString());
    if (paragraph.isEmpty()) return;
    const int length = Text::graphemeCount(paragraph);
    if (!m_window.isEmpty() && m_windowLength + length + 2 > windowLimit) {
        emitWindow(m_window);
        // The overlap is taken from the window before trimming.
        m_window = Text::graphemeSuffix(m_window, overlap) + paragraphBreak + paragraph;
        m_windowLength = Text::graphemeCount(m_window);
    } else if (!m_window.isEmpty()) {
        m_window += paragraphBreak + paragraph;
        m_windowLength += 2 + length;
    } else {
        m_window = paragraph;
        m_windowLength = length;
    }
}

void Cutter::emitWindow(const QString &raw)
{
    const QString chunkText = trimmed(raw);
    if (Text::graphemeCount(chunkText) < minimumChunk) return;
    ++m_made;
    m_sink(makeChunk(chunkText, m_documentName, m_documentId, m_documentName, m_category));
}

void Cutter::finish()
{
    if (m_bySections) {
        m_lines.finish();
        m_parser.finish();
        return;
    }
    if (m_afterCarriageReturn) {
        m_afterCarriageReturn = false;
        m_anyText = true;
        keepHead(u"\r");
        m_pending += QLatin1Char('\r');
    }
    paragraph(m_pending);
    m_pending.clear();
    if (!m_window.isEmpty()) emitWindow(m_window);
    m_window.clear();
    if (m_made == 0 && m_anyText) emitWindow(Text::graphemePrefix(m_head, fallbackLength));
}

QList<KnowledgeChunk> chunks(const QString &text, const QUuid &documentId, const QString &documentName,
                             KnowledgeCategory category)
{
    ShapeScan scan(category);
    scan.add(text);
    QList<KnowledgeChunk> result;
    Cutter cutter(scan.cutsBySections(), documentId, documentName, category,
                  [&result](KnowledgeChunk &&chunk) { result.append(std::move(chunk)); });
    cutter.add(text);
    cutter.finish();
    return result;
}

} // namespace KnowledgeChunkBuilder
