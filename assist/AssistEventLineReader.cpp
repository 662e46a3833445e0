/*
 * Collects bytes in m_partial until a line end arrives, then hands the line out. feed takes the
 * pieces in order and finish comes once after the last. Both appends first pass fits, whose
 * overlong flag is not reset, so later calls return nothing.
 */
#include "assist/AssistEventLineReader.h"

bool AssistEventLineReader::fits(qsizetype pieceBytes)
{
    if (m_partial.size() + pieceBytes <= m_maxLineBytes) return true;
    m_overlong = true;
    m_partial = QByteArray();
    return false;
}

QList<QByteArray> AssistEventLineReader::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    if (m_overlong) return lines;
    qsizetype start = 0;
    // For "a\r" then "\nb", the first piece yields "a" and the second skips its LF instead of
    // yielding an empty line. An empty piece leaves the flag waiting.
    if (m_afterCR && !bytes.isEmpty()) {
        m_afterCR = false;
        if (bytes.front() == '\n') start = 1;
    }
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        if (!fits(i - start)) return lines;
        m_partial.append(bytes.sliced(start, i - start));
        lines.append(std::exchange(m_partial, {}));
        if (c == '\r') {
            if (i + 1 == bytes.size())
                m_afterCR = true;
            else if (bytes[i + 1] == '\n')
                ++i;
        }
        start = i + 1;
    }
    if (start < bytes.size() && fits(bytes.size() - start)) m_partial.append(bytes.sliced(start));
    return lines;
}

QList<QByteArray> AssistEventLineReader::finish()
{
    m_afterCR = false;
    if (m_overlong || m_partial.isEmpty()) return {};
    return {std::exchange(m_partial, {})};
}
