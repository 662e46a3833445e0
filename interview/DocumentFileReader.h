#pragma once

#include "records/InterviewSetup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>

// One chosen document file, read whole.
struct DocumentFile {
    QString name;      // the file's own name, which never leaves the device
    QString extension; // lower case, without the dot
    QByteArray bytes;
};

// Reads the chosen files in order, each checked against the document limits before and after reading.
// Only regular files are read, never through a symbolic link; the first failure stops the run with the
// text to show.
namespace DocumentFileReader {

std::expected<QList<DocumentFile>, QString> read(const QList<MeetingDocument> &existing, const QList<QUrl> &files);

} // namespace DocumentFileReader
