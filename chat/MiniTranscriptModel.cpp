/*
 * Recomputes the shown transcript lines whenever an input property changes.
 */
#include "chat/MiniTranscriptModel.h"

#include "chat/TranscriptPaneRules.h"
#include "transcription/TranscriptSegments.h"

MiniTranscriptModel::MiniTranscriptModel(QObject *parent)
    : QObject(parent)
{
    connect(this, &MiniTranscriptModel::inputsChanged, this, &MiniTranscriptModel::update);
    update();
}

void MiniTranscriptModel::update()
{
    QString line = TranscriptPaneRules::miniTranscriptLine(m_latestLine);
    FocusTranscriptLines lines = m_focusMode ? TranscriptSegments::focusPanel(m_liveTranscript, m_latestLine,
                                                                              TranscriptPaneRules::focusLinesPerSide)
                                             : FocusTranscriptLines{};
    // Both outputs share one signal, so it fires once after both are stored, and an input that
    // changes neither, such as liveTranscript outside focus mode, stays silent.
    if (line == m_line && lines == m_lines) return;
    m_line = std::move(line);
    m_lines = std::move(lines);
    emit changed();
}
