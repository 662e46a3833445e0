#include "support/Utf8PieceDecoder.h"

#include <QStringDecoder>

namespace {

// Length of the sequence a lead byte opens; 0 for a byte that cannot open one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Where the last sequence of `bytes` starts when it is cut short (its lead byte and fewer continuation
// bytes than it needs); bytes.size() when it is complete or cannot be one.
qsizetype cutSequenceStart(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((byte & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const int needed = sequenceLength(byte);
        return needed > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

} // namespace

QString Utf8PieceDecoder::decode(QByteArrayView piece)
{
    QByteArray joined;
    if (!m_tail.isEmpty()) {
        joined = m_tail + QByteArray(piece.data(), piece.size());
        piece = joined;
    }
    const qsizetype complete = cutSequenceStart(piece);
    m_tail = piece.sliced(complete).toByteArray();
    // Stateless: each call decodes whole sequences only, so an error is never carried into the next piece.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(piece.first(complete));
    if (decoder.hasError()) m_failed = true;
    return text;
}
