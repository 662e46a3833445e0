#pragma once

#include "interview/InterviewCoordinator.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The live meeting's committed transcript lines, as the transcript page lists them. A new line is one
// inserted row, so that a view keeps the delegates it made and a line's cost does not grow with the
// meeting.
class LiveTranscriptModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InterviewCoordinator *interview READ interview WRITE setInterview NOTIFY interviewChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The newest line; undefined while there is none.
    Q_PROPERTY(QVariant lastLine READ lastLine NOTIFY lastLineChanged)
public:
    enum Role { LineRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    InterviewCoordinator *interview() const { return m_interview; }
    void setInterview(InterviewCoordinator *interview);
    int count() const { return int(m_lines.size()); }
    QVariant lastLine() const { return m_lines.isEmpty() ? QVariant() : QVariant(m_lines.last()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void interviewChanged();
    void countChanged();
    void lastLineChanged();

private:
    void sync();

    QPointer<InterviewCoordinator> m_interview;
    // A copy of the texts: sharing the record's list would make its next append copy it whole.
    QStringList m_lines;
};
