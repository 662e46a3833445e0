/*
 * Splits a payload's segments into code and prose and hands each group to its own body model.
 * setPayload() and setStreaming() both end in refresh(), which feeds both bodies from the stored
 * payload and then signals. The background flag affects just panelColor(), so its setter signals
 * without that work.
 */
#include "rendering/StructuredAnswerModel.h"

#include "overlay/OverlayTheme.h"
#include "rendering/CodeHighlightCache.h"
#include "rendering/ProseLineCache.h"

StructuredAnswerModel::StructuredAnswerModel(QObject *parent)
    : StructuredAnswerModel(CodeHighlightCache::shared(), ProseLineCache::shared(), parent)
{
}

StructuredAnswerModel::StructuredAnswerModel(CodeHighlightCache &codes, ProseLineCache &prose, QObject *parent)
    : QObject(parent)
    , m_codeBody(codes, prose)
    , m_proseBody(codes, prose)
{
}

void StructuredAnswerModel::setPayload(const CodingPayload &payload)
{
    m_payload = payload;
    refresh();
}

void StructuredAnswerModel::setStreaming(bool streaming)
{
    if (streaming == m_streaming) return;
    m_streaming = streaming;
    refresh();
}

void StructuredAnswerModel::setOpaqueBackground(bool opaque)
{
    if (opaque == m_opaqueBackground) return;
    m_opaqueBackground = opaque;
    emit contentChanged();
}

QColor StructuredAnswerModel::panelColor() const
{
    return m_opaqueBackground ? OverlayTheme::codingPanelBackground() : QColor(Qt::transparent);
}

// Segments keep their relative order within each group. The signal goes out last, so hasCode and
// hasProse already reflect the new segments when bindings read them.
void StructuredAnswerModel::refresh()
{
    MessageSegments code;
    MessageSegments prose;
    for (const MessageSegment &segment : m_payload.segments())
        (segment.isCode() ? code : prose).append(segment);
    m_codeBody.setUseHighlightedCode(!m_streaming);
    m_codeBody.setSegments(code);
    m_proseBody.setSegments(prose);
    emit contentChanged();
}
