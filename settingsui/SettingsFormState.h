#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SettingsStore;

// The workspace's text inputs for the user's own web search key and code-hosting token: copies of what
// the secret store holds, empty when nothing is stored. No page shows or edits them, so they are not
// properties of the object: no key text ever reaches a view.
class SettingsFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings workspace")
public:
    using QObject::QObject;

    // Reads the secret store again each time (after the one-time move of keys left in the user defaults),
    // so a key changed elsewhere shows after the next appearance. A missing or unreadable key loads empty.
    void load(const SettingsStore &settings);

    QString tavilyKeyInput() const { return m_tavilyKeyInput; }
    QString githubTokenInput() const { return m_githubTokenInput; }

signals:
    void tavilyKeyInputChanged();
    void githubTokenInputChanged();

private:
    QString m_tavilyKeyInput;
    QString m_githubTokenInput;
};
