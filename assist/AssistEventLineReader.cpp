#include "assist/AssistEventLineReader.h"

QList<QByteArray> AssistEventLineReader::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    if (m_afterCR && !bytes.isEmpty()) {
        m_afterCR = false;
        if (bytes.front() == '\n') start = 1;
    }
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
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
    if (start < bytes.size()) m_partial.append(bytes.sliced(start));
    return lines;
}

QList<QByteArray> AssistEventLineReader::finish()
{
    m_afterCR = false;
    if (m_partial.isEmpty()) return {};
    return {std::exchange(m_partial, {})};
}
