#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the bytes of a server-sent event stream into lines as they arrive, in whatever pieces the network
// delivers them. A line ends at LF, CR LF or CR; a CR that ends one piece is held until the next piece
// shows whether an LF belongs to it. A line longer than the bound, whole or still open, breaks the
// stream: the reader hands out nothing from it on, and holds no more than the bound meanwhile.
class AssistEventLineReader {
public:
    // Well above the largest valid event: a final event repeats an answer of at most 1,000,000 characters
    // (up to 3 bytes each in UTF-8) in two fields, about 6 MB.
    static constexpr qsizetype defaultMaxLineBytes = 16 * 1024 * 1024;

    explicit AssistEventLineReader(qsizetype maxLineBytes = defaultMaxLineBytes)
        : m_maxLineBytes(maxLineBytes)
    {
    }

    // The lines completed by `bytes`, without their line ends.
    QList<QByteArray> feed(QByteArrayView bytes);
    // At the end of the body: the last line when it had no line end.
    QList<QByteArray> finish();
    // A line went past the bound: the stream breaks the protocol.
    bool isOverlong() const { return m_overlong; }

private:
    bool fits(qsizetype pieceBytes);

    qsizetype m_maxLineBytes;
    QByteArray m_partial;
    bool m_afterCR = false; // the previous piece ended with a CR: a leading LF belongs to it
    bool m_overlong = false;
};
