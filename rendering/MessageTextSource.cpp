/*
 * Announces a text change only when the content differs, comparing lengths first.
 */
#include "rendering/MessageTextSource.h"

void MessageTextSource::setText(const QString &text)
{
    if (text.size() == m_text.size() && text == m_text) return;
    m_text = text;
    emit textChanged();
}
