#pragma once

#include "records/InterviewStorageError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// A record's journal: frames of a 4-byte big-endian body length and a sealed patch, appended in place.
// A frame cut short by a crash is ignored on reading and cut off before the next append.
namespace InterviewJournal {

inline constexpr quint32 maxFrameLength = 16'777'216;
inline constexpr qint64 maxFileLength = 20'971'520;

struct Frames {
    QList<QByteArray> bodies;
    QList<qint64> offsets;  // where each body's frame begins
    qint64 validLength = 0; // just past the last whole frame
    // Where the journal stops making sense: a length of 0 or above the frame limit, or the end of what a
    // journal may hold. The frames before it are whole; nothing from it on is read.
    std::optional<qint64> damagedAt;
    qint64 fileLength = 0;
};

// The frames of journal bytes.
Frames parse(const QByteArray &data);
// The frames of the file at `path`; of a file larger than a journal may grow, only those within the limit.
std::expected<Frames, InterviewStorageError> read(const QString &path);

struct AppendFailure {
    InterviewStorageError error;
    // The journal may hold part or all of the failed frame: the next save must not append after it.
    bool journalUncertain = false;
};
// Appends one sealed body and forces it to disk (through FileSystemCalls). A failed write or sync cuts the
// journal back to its length before the append, so the next frame never lands after a frame its base does
// not know. A damaged journal takes no frame.
std::expected<void, AppendFailure> append(const QString &path, const QByteArray &body);

} // namespace InterviewJournal
