#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The "Delete meeting?" confirmation of the history pane. Confirming takes the id that was chosen before
// the confirmation is cleared, so the deletion that runs later still has it.
class HistoryDeletion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pendingId READ pendingId NOTIFY pendingIdChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY pendingIdChanged)
public:
    using QObject::QObject;

    QString pendingId() const { return m_pendingId; }
    bool confirming() const { return !m_pendingId.isEmpty(); }

    Q_INVOKABLE void request(const QString &recordId);
    // "Delete": asks for the deletion of the chosen meeting and closes the confirmation.
    Q_INVOKABLE void confirm();
    // "Cancel" or any other dismissal.
    Q_INVOKABLE void cancel();

signals:
    void pendingIdChanged();
    void deleteRequested(const QString &recordId);

private:
    void setPendingId(const QString &id);

    QString m_pendingId;
};
