#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Strict UTF-8 decoding of bytes that arrive in pieces (a file read a block at a time): a sequence cut by
// a piece's end waits for the next piece, so the text is the same as from the whole at once. Any
// malformed, overlong or surrogate sequence, or one still cut short at the end, is an error.
class Utf8PieceDecoder {
public:
    // The text of the complete sequences so far; the incomplete tail is kept for the next piece.
    QString decode(QByteArrayView piece);
    // True when everything decoded was valid UTF-8 and nothing is left waiting.
    bool finish() const { return !m_failed && m_tail.isEmpty(); }
    bool hasError() const { return m_failed; }

private:
    QByteArray m_tail;
    bool m_failed = false;
};
