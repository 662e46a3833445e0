/*
 * Builds and measures text held as role-tagged runs. Both append() overloads keep runs non-empty
 * and neighbours different in role, which the defaulted equality relies on.
 */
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
    // Goes through the other overload so that equal roles merge at the seam.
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
    // Counts UTF-16 units, not visible characters.
    qsizetype size = 0;
    for (const TextRun &run : m_runs)
        size += run.text.size();
    return size;
}

qsizetype StyledText::bytes() const
{
    // A block from the allocator costs its size rounded up, with some 16 bytes of its own.
    constexpr qsizetype perAllocation = 32;
    // One run "abc" counts 32 + sizeof(TextRun) + 32 + 6.
    qsizetype bytes = m_runs.isEmpty() ? 0 : perAllocation + m_runs.size() * qsizetype(sizeof(TextRun));
    for (const TextRun &run : m_runs)
        bytes += perAllocation + run.text.size() * qsizetype(sizeof(QChar));
    return bytes;
}
