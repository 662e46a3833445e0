#pragma once

#include "rendering/MessageMarkdownParser.h"
#include "rendering/MessageRenderModel.h"
#include "rendering/MessageSegment.h"
#include "rendering/MessageTextSource.h"
#include "rendering/ProseMarkdownRenderer.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class CodeHighlightCache;
class ProseLineCache;
class ProseLinesModel;

// The stack of prose and code blocks of an answer. Each row holds a child model (ProseLinesModel or
// CodeBlockModel) that is updated in place when the answer text changes, so a streamed delta redraws only
// what it changed. While the text grows, a delta is parsed and rendered from where the last one left off:
// the prose at the answer's end from where it last settled, without the cache (each partial text would
// be an entry). Prose and highlighted code otherwise come from the render caches. Main thread only.
class AnswerBodyModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // Setting the text parses it into segments; the structured answer sets its segments directly. With a
    // source, the text is the source's and follows it.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(MessageTextSource *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool useHighlightedCode READ useHighlightedCode WRITE setUseHighlightedCode NOTIFY optionsChanged)
    Q_PROPERTY(bool showIncompleteCode READ showIncompleteCode WRITE setShowIncompleteCode NOTIFY optionsChanged)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment NOTIFY optionsChanged)
    Q_PROPERTY(bool alignedTrailing READ alignedTrailing NOTIFY optionsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { KindRole = Qt::UserRole + 1, BlockRole, BlockOpacityRole };
    static constexpr qreal incompleteCodeOpacity = 0.85;

    explicit AnswerBodyModel(QObject *parent = nullptr);
    AnswerBodyModel(CodeHighlightCache &codes, ProseLineCache &prose, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    MessageTextSource *source() const { return m_source; }
    void setSource(MessageTextSource *source);
    void setSegments(const MessageSegments &segments);
    const MessageSegments &segments() const { return m_parse.segments; }

    bool useHighlightedCode() const { return m_useHighlightedCode; }
    void setUseHighlightedCode(bool use);
    bool showIncompleteCode() const { return m_showIncompleteCode; }
    void setShowIncompleteCode(bool show);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    bool alignedTrailing() const;
    int count() const { return rowCount(); }

    // The highlighted block of this code, from the cache or highlighted now and cached.
    MessageRenderModel::CodeBlock highlightCache(const QString &language, const QString &code);
    // The rendered lines of this prose text, from the cache or rendered now and cached.
    ProseLines resolvedProseLines(const QString &text);

    // The child model of a row (a ProseLinesModel or a CodeBlockModel).
    QObject *block(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void textChanged();
    void sourceChanged();
    void optionsChanged();
    void countChanged();

private:
    enum class Kind { prose, code };
    struct Entry {
        Kind kind;
        qreal opacity;
        const MessageSegment *segment;
        qsizetype position; // in the segments
    };
    struct Row {
        Kind kind;
        qreal opacity;
        QObject *block;
        qsizetype position; // of its segment
    };

    // The rows due for the segments from `firstSegment` on.
    QList<Entry> entries(qsizetype firstSegment) const;
    QObject *makeBlock(Kind kind);
    void fill(QObject *block, const Entry &entry);
    // The code rows as the highlighting option asks, without touching the prose rows.
    void showCode();
    // The prose running to the end of a growing text, rendered on from where it last settled (inside a
    // paragraph too).
    void showGrowingProse(ProseLinesModel &prose, const MessageSegment &segment);
    // Rows of the first `unchangedSegments` segments keep what they show and are not looked at again:
    // a streamed delta touches only the rows at the answer's end.
    void refresh(qsizetype unchangedSegments = 0);

    CodeHighlightCache &m_codes;
    ProseLineCache &m_prose;
    QString m_text;
    QPointer<MessageTextSource> m_source;
    MessageMarkdownParser::GrowingSegments m_parse; // the segments; of m_text when it came as text
    struct ProseGrowth {
        QPointer<QObject> block;
        qsizetype start = -1; // of the prose in m_text
        ProseMarkdownRenderer::ProseCursor cursor;
        qsizetype settledLines = 0;
    } m_growth;
    bool m_growing = false; // the last text set lengthened the one before
    bool m_useHighlightedCode = true;
    bool m_showIncompleteCode = false;
    Qt::Alignment m_alignment = Qt::AlignLeading;
    QList<Row> m_rows;
};
