#include "rendering/StyledText.h"

void StyledText::append(QStringView text, TextRole role)
{
    if (text.isEmpty()) return;
    if (!m_runs.isEmpty() && m_runs.last().role == role) {
        m_runs.last().text.append(text);
    } else {
        m_runs.append({role, text.toString()});
    }
}

void StyledText::append(const StyledText &other)
{
    for (const TextRun &run : other.m_runs)
        append(run.text, run.role);
}

QString StyledText::plainText() const
{
    QString text;
    for (const TextRun &run : m_runs)
        text += run.text;
    return text;
}

qsizetype StyledText::size() const
{
    qsizetype size = 0;
    for (const TextRun &run : m_runs)
        size += run.text.size();
    return size;
}
