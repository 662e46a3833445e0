/*
 * Holds one trimmed text with its capture time; remembering replaces both, and reading it 300,000
 * ms or more later erases the text.
 */
#include "assist/CaptureSelectionMemory.h"

#include "support/Text.h"

void CaptureSelectionMemory::remember(const QString &text, const QDateTime &at)
{
    m_text = Text::graphemePrefix(Text::trimmed(text, Text::Trim::whitespacesAndNewlines), 16000);
    m_capturedAt = at;
}

QString CaptureSelectionMemory::recent(const QDateTime &at)
{
    if (!m_text.isEmpty() && m_capturedAt.isValid() && m_capturedAt.msecsTo(at) < keepSeconds * 1000) return m_text;
    m_text.clear();
    return {};
}
