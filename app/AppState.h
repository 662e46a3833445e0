#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one main-thread state object through which the overlay and the services meet. Views bind to its
// properties; every rule that decides what they show lives here or in the services it owns.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppState is created once at launch")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    static AppState *shared();

    QString status() const { return m_status; }
    void setStatus(const QString &status);

    // Writes the base status line for the current account.
    void refreshStatus();

signals:
    void statusChanged();

private:
    QString m_status;
};
