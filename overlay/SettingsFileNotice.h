#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class UserDefaults;

// What the user is told about their settings file (settings lost from a damaged file, a file that cannot
// be read or saved), where they look at launch: the welcome window while signed out, the overlay panel
// while signed in. It shows until dismissed; a new problem shows again.
class SettingsFileNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    // Without defaults there is never anything to say.
    explicit SettingsFileNotice(UserDefaults *defaults, QObject *parent = nullptr);
    ~SettingsFileNotice() override;

    // The first notice made with defaults (the app's), or one with nothing to say.
    static SettingsFileNotice *shared();
    static SettingsFileNotice *create(QQmlEngine *, QJSEngine *);

    // The problem to show; empty when there is none, or once it was dismissed.
    QString text() const { return m_dismissed == m_problem ? QString() : m_problem; }
    Q_INVOKABLE void dismiss();

signals:
    void textChanged();

private:
    void follow();

    QPointer<UserDefaults> m_defaults;
    QString m_problem;
    QString m_dismissed;
};
