#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class SettingsStore;

// The workspace's inputs for the user's own search keys. No page shows or edits a key, so no key text is
// ever copied into a view's property: a load only runs the one-time move of old keys into the secret
// store and notes which keys are there.
class SettingsFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings workspace")
    Q_PROPERTY(bool hasTavilyKey READ hasTavilyKey NOTIFY loaded)
    Q_PROPERTY(bool hasGithubToken READ hasGithubToken NOTIFY loaded)
public:
    using QObject::QObject;

    // Reads the secret store again each time, so a key changed elsewhere shows after the next appearance.
    void load(const SettingsStore &settings);

    bool hasTavilyKey() const { return m_hasTavilyKey; }
    bool hasGithubToken() const { return m_hasGithubToken; }

signals:
    void loaded();

private:
    bool m_hasTavilyKey = false;
    bool m_hasGithubToken = false;
};
