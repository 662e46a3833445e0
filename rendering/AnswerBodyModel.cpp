#include "rendering/AnswerBodyModel.h"

#include "rendering/CodeBlockModel.h"
#include "rendering/CodeHighlightCache.h"
#include "rendering/MessageMarkdownParser.h"
#include "rendering/ProseLineCache.h"
#include "rendering/ProseLinesModel.h"
#include "rendering/ProseMarkdownRenderer.h"
#include "support/Text.h"

#include <QHash>

AnswerBodyModel::AnswerBodyModel(QObject *parent)
    : AnswerBodyModel(CodeHighlightCache::shared(), ProseLineCache::shared(), parent)
{
}

AnswerBodyModel::AnswerBodyModel(CodeHighlightCache &codes, ProseLineCache &prose, QObject *parent)
    : QAbstractListModel(parent)
    , m_codes(codes)
    , m_prose(prose)
{
}

void AnswerBodyModel::setText(const QString &text)
{
    // The same text draws the same answer: nothing to parse again.
    if (text == m_text) return;
    // A streamed answer only grows: what was read of it is not parsed again, and its settled blocks are
    // not drawn again.
    const bool grows = !m_text.isEmpty() && m_parse.parsedLength == m_text.size() && text.startsWith(m_text);
    const qsizetype unchanged = grows ? m_parse.settledSegments : 0;
    m_growing = grows;
    if (!grows) m_growth = {};
    m_parse = MessageMarkdownParser::segmentsAfter(text, grows ? std::move(m_parse)
                                                               : MessageMarkdownParser::GrowingSegments{});
    m_text = text;
    refresh(unchanged);
    emit textChanged();
}

void AnswerBodyModel::setSource(MessageTextSource *source)
{
    if (source == m_source) return;
    if (m_source) m_source->disconnect(this);
    m_source = source;
    if (m_source) {
        connect(m_source, &MessageTextSource::textChanged, this, [this] { setText(m_source->text()); });
        setText(m_source->text());
    }
    emit sourceChanged();
}

void AnswerBodyModel::setSegments(const MessageSegments &segments)
{
    m_parse = {segments};
    m_growing = false;
    m_growth = {};
    refresh();
}

void AnswerBodyModel::setUseHighlightedCode(bool use)
{
    if (use == m_useHighlightedCode) return;
    m_useHighlightedCode = use;
    // Only the code rows change: the prose a streamed answer rendered as it grew stands as it is.
    showCode();
    emit optionsChanged();
}

void AnswerBodyModel::setShowIncompleteCode(bool show)
{
    if (show == m_showIncompleteCode) return;
    m_showIncompleteCode = show;
    refresh();
    emit optionsChanged();
}

void AnswerBodyModel::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment) return;
    m_alignment = alignment;
    emit optionsChanged();
}

bool AnswerBodyModel::alignedTrailing() const
{
    return m_alignment & (Qt::AlignTrailing | Qt::AlignRight);
}

MessageRenderModel::CodeBlock AnswerBodyModel::highlightCache(const QString &language, const QString &code)
{
    if (auto cached = m_codes.get(language, code)) return *std::move(cached);
    MessageRenderModel::CodeBlock block = MessageRenderModel::highlightedBlock(language, code);
    m_codes.put(block, language, code);
    return block;
}

ProseLines AnswerBodyModel::resolvedProseLines(const QString &text)
{
    if (auto cached = m_prose.get(text)) return *std::move(cached);
    ProseLines lines = ProseMarkdownRenderer::proseLines(text);
    m_prose.put(lines, text);
    return lines;
}

QList<AnswerBodyModel::Entry> AnswerBodyModel::entries(qsizetype firstSegment) const
{
    QList<Entry> result;
    for (qsizetype position = firstSegment; position < m_parse.segments.size(); ++position) {
        const MessageSegment &segment = m_parse.segments.at(position);
        if (segment.isCode()) {
            const bool incomplete = m_showIncompleteCode && position == 0;
            result.append({Kind::code, incomplete ? incompleteCodeOpacity : 1.0, &segment, position});
        } else if (!Text::isBlank(segment.text)) {
            // Prose of only spaces and line breaks (between two code blocks, say) draws nothing.
            result.append({Kind::prose, 1.0, &segment, position});
        }
    }
    return result;
}

QObject *AnswerBodyModel::makeBlock(Kind kind)
{
    if (kind == Kind::code) return new CodeBlockModel(this);
    return new ProseLinesModel(this);
}

void AnswerBodyModel::fill(QObject *block, const Entry &entry)
{
    const MessageSegment &segment = *entry.segment;
    if (entry.kind == Kind::prose) {
        auto *prose = static_cast<ProseLinesModel *>(block);
        if (m_growing && m_parse.endsInProse && entry.position == m_parse.segments.size() - 1) {
            showGrowingProse(*prose, segment);
        } else {
            prose->setLines(resolvedProseLines(Text::trimmed(segment.text, Text::Trim::whitespacesAndNewlines)));
        }
    } else if (m_useHighlightedCode) {
        // The rows highlight each line as a view reads it: a block out of sight is never highlighted whole.
        static_cast<CodeBlockModel *>(block)->showHighlighted(segment.language, segment.body);
    } else {
        static_cast<CodeBlockModel *>(block)->showPlain(segment.language, segment.body);
    }
}

void AnswerBodyModel::showCode()
{
    // Cheap either way: a highlighted row is highlighted when a view reads it.
    for (const Row &row : std::as_const(m_rows)) {
        if (row.kind != Kind::code) continue;
        const MessageSegment &segment = m_parse.segments.at(row.position);
        auto *code = static_cast<CodeBlockModel *>(row.block);
        if (m_useHighlightedCode)
            code->showHighlighted(segment.language, segment.body);
        else
            code->showPlain(segment.language, segment.body);
    }
}

void AnswerBodyModel::showGrowingProse(ProseLinesModel &prose, const MessageSegment &segment)
{
    const qsizetype start = m_parse.parsedLength - segment.text.size();
    if (m_growth.block != &prose || m_growth.start != start) m_growth = {&prose, start, {}, 0};
    const ProseMarkdownRenderer::ProseTail tail = ProseMarkdownRenderer::linesFrom(segment.text, m_growth.cursor);
    // A paragraph still open where reading resumed keeps the start it had: only its rows near the end
    // are cut again.
    const qsizetype unchanged = m_growth.cursor.open ? m_growth.cursor.open->attributed.size() : 0;
    prose.setLinesFrom(m_growth.settledLines, tail.lines, unchanged);
    m_growth.cursor = tail.settled;
    m_growth.settledLines += tail.settledLines;
}

void AnswerBodyModel::refresh(qsizetype unchangedSegments)
{
    // The rows of unchanged segments lead; looking back from the end finds the first other one at once
    // while an answer streams.
    qsizetype settled = m_rows.size();
    while (settled > 0 && m_rows.at(settled - 1).position >= unchangedSegments)
        --settled;
    const QList<Entry> wanted = entries(unchangedSegments);
    // Rows keep their blocks while their kinds stay; from the first row whose kind changes on, the rows
    // are made anew, so a view never sees a block of the other kind in its place.
    qsizetype kept = settled;
    while (kept < std::min(m_rows.size(), settled + wanted.size()) &&
           m_rows.at(kept).kind == wanted.at(kept - settled).kind)
        ++kept;
    for (qsizetype row = settled; row < kept; ++row) {
        const Entry &entry = wanted.at(row - settled);
        m_rows[row].position = entry.position;
        fill(m_rows.at(row).block, entry);
        if (m_rows.at(row).opacity != entry.opacity) {
            m_rows[row].opacity = entry.opacity;
            emit dataChanged(index(int(row)), index(int(row)), {BlockOpacityRole});
        }
    }
    const qsizetype previousCount = m_rows.size();
    if (m_rows.size() > kept) {
        beginRemoveRows({}, int(kept), int(m_rows.size() - 1));
        for (qsizetype row = kept; row < m_rows.size(); ++row)
            m_rows.at(row).block->deleteLater();
        m_rows.resize(kept);
        endRemoveRows();
    }
    if (settled + wanted.size() > kept) {
        beginInsertRows({}, int(kept), int(settled + wanted.size() - 1));
        for (qsizetype row = kept; row < settled + wanted.size(); ++row) {
            const Entry &entry = wanted.at(row - settled);
            QObject *block = makeBlock(entry.kind);
            fill(block, entry);
            m_rows.append({entry.kind, entry.opacity, block, entry.position});
        }
        endInsertRows();
    }
    if (m_rows.size() != previousCount) emit countChanged();
}

QObject *AnswerBodyModel::block(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).block : nullptr;
}

int AnswerBodyModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AnswerBodyModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return row.kind == Kind::code ? QStringLiteral("code") : QStringLiteral("prose");
    case BlockRole:
        return QVariant::fromValue(row.block);
    case BlockOpacityRole:
        return row.opacity;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnswerBodyModel::roleNames() const
{
    return {{KindRole, "kind"}, {BlockRole, "block"}, {BlockOpacityRole, "blockOpacity"}};
}
