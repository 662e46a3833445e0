#pragma once

#include "records/InterviewSetup.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <expected>

// Turns the files the user chose into meeting documents: checks each file's type and size, reads it and has
// its text extracted. Nothing is attached from a failed import: the result is the text to show instead.
class MeetingDocumentImport {
public:
    virtual ~MeetingDocumentImport() = default;

    // `existing` are the documents already attached to the meeting; the result holds the new ones, in file order.
    virtual QCoro::Task<std::expected<QList<MeetingDocument>, QString>> importFiles(QList<MeetingDocument> existing,
                                                                                    QList<QUrl> files) = 0;
};
