#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the bytes of a server-sent event stream into lines as they arrive, in whatever pieces the network
// delivers them. A line ends at LF, CR LF or CR; a CR that ends one piece is held until the next piece
// shows whether an LF belongs to it.
class AssistEventLineReader {
public:
    // The lines completed by `bytes`, without their line ends.
    QList<QByteArray> feed(QByteArrayView bytes);
    // At the end of the body: the last line when it had no line end.
    QList<QByteArray> finish();

private:
    QByteArray m_partial;
    bool m_afterCR = false; // the previous piece ended with a CR: a leading LF belongs to it
};
