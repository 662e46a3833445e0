#pragma once

#include "records/InterviewStorageError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

// A record's journal: frames of a 4-byte big-endian body length and a sealed patch, appended in place.
// A frame cut short by a crash is ignored on reading and cut off before the next append.
namespace InterviewJournal {

inline constexpr quint32 maxFrameLength = 16'777'216;
inline constexpr qint64 maxFileLength = 20'971'520;

struct Frames {
    QList<QByteArray> bodies;
    qint64 validLength = 0; // just past the last whole frame
};

// Frames of journal bytes; invalidRecord for a length of 0 or above the frame limit.
std::expected<Frames, InterviewStorageError> parse(const QByteArray &data);
// Frames of the file at `path`; invalidRecord when the file is larger than a journal may grow.
std::expected<Frames, InterviewStorageError> read(const QString &path);

struct AppendFailure {
    InterviewStorageError error;
    // The journal may hold part or all of the failed frame: the next save must not append after it.
    bool journalUncertain = false;
};
// Forces a file's contents to permanent storage; 0 on success (the shape of fsync).
using Sync = int (*)(int fd);
// Appends one sealed body and forces it to disk. A failed write or sync cuts the journal back to its
// length before the append, so the next frame never lands after a frame its base does not know.
std::expected<void, AppendFailure> append(const QString &path, const QByteArray &body, Sync sync = nullptr);

} // namespace InterviewJournal
