/*
 * Remembers only the last accepted text, so A, B, A all pass at once.
 */
#include "assist/TypedChatSubmitGuard.h"

bool TypedChatSubmitGuard::shouldAccept(const QString &text, double now)
{
    if (text == m_lastText && m_windowSeconds > now - m_lastAcceptedAt) return false;
    m_lastText = text;
    m_lastAcceptedAt = now;
    return true;
}
