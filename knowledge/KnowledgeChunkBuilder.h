#pragma once

#include "knowledge/KnowledgeChunk.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

// Cuts a document's text into library chunks: one per "### " question section for question-and-answer
// Markdown, otherwise overlapping windows of paragraphs of about 1400 characters. Lengths are counted in
// characters as a reader sees them. Pure; safe on any thread.
//
// A text may come in pieces (a large file read a block at a time): a ShapeScan over all of it decides how
// it is cut, then a Cutter fed the same pieces again hands on each chunk as soon as it is made, holding
// only the paragraph or section being cut. Pieces give the same chunks as the whole text at once.
namespace KnowledgeChunkBuilder {

constexpr int windowLimit = 1400;
constexpr int overlap = 200;
constexpr int minimumChunk = 31;
constexpr int fallbackLength = 4200;
// A paragraph, line or section longer than this many UTF-16 units is cut there, so a text without blank
// lines (a log, a minified file) never becomes one chunk of its whole size. No text of normal size meets it.
constexpr qsizetype longestPiece = qsizetype(1) << 20;

using ChunkSink = std::function<void(KnowledgeChunk &&chunk)>;

// Splits text given in pieces into lines at every line-break character, "\r\n" counting as one.
class LineSplitter {
public:
    using LineSink = std::function<void(QStringView line)>;
    explicit LineSplitter(LineSink sink)
        : m_sink(std::move(sink))
    {
    }
    void add(QStringView piece);
    void finish();

private:
    LineSink m_sink;
    QString m_line;
    bool m_afterCarriageReturn = false;
};

// "### " sections of lines, as the cutter takes them: a body of 40 characters or fewer is dropped with its
// heading and opens the next section's body.
class SectionParser {
public:
    using SectionSink = std::function<void(const QString &title, const QString &body)>;
    explicit SectionParser(SectionSink sink)
        : m_sink(std::move(sink))
    {
    }
    void line(QStringView line);
    void finish() { close(); }
    qsizetype headingLines() const { return m_headingLines; }

private:
    void close();
    SectionSink m_sink;
    std::optional<QString> m_openTitle;
    QStringList m_buffer;
    qsizetype m_bufferUnits = 0;
    qsizetype m_headingLines = 0;
};

// What the whole text decides before it is cut: whether it is cut by its question sections.
class ShapeScan {
public:
    explicit ShapeScan(KnowledgeCategory category);
    void add(QStringView piece) { m_lines.add(piece); }
    // After the last piece.
    bool cutsBySections();

private:
    KnowledgeCategory m_category;
    qsizetype m_sections = 0;
    SectionParser m_parser;
    LineSplitter m_lines;
};

// Cuts a text given in pieces, in order, into chunks, by sections or by windows as a ShapeScan of the same
// text decided; each chunk goes to `sink` as soon as it is made.
class Cutter {
public:
    Cutter(bool bySections, const QUuid &documentId, const QString &documentName, KnowledgeCategory category,
           ChunkSink sink);
    void add(QStringView piece);
    void finish();

private:
    void paragraph(QStringView raw);
    void emitWindow(const QString &raw);
    void keepHead(QStringView folded);

    bool m_bySections;
    QUuid m_documentId;
    QString m_documentName;
    KnowledgeCategory m_category;
    ChunkSink m_sink;
    qsizetype m_made = 0;
    // By sections:
    SectionParser m_parser;
    LineSplitter m_lines;
    // By windows:
    bool m_afterCarriageReturn = false;
    bool m_anyText = false;
    QString m_pending; // the paragraph not yet ended by "\n\n"
    QString m_window;
    int m_windowLength = 0;
    QString m_head; // the text's start, for a text whose windows are all too short
    bool m_headComplete = false;
};

// In text order, each with a new id, the given document fields, a trimmed non-empty text and no embedding;
// possibly none.
QList<KnowledgeChunk> chunks(const QString &text, const QUuid &documentId, const QString &documentName,
                             KnowledgeCategory category);

} // namespace KnowledgeChunkBuilder
