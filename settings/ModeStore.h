#pragma once

#include "settings/AssistMode.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class UserDefaults;

// Which answer mode is active, the mode of a running interview session, the user's own modes and the
// per-mode research switches. Only "activeAssistModeId" is ever written.
class ModeStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString activeModeId READ activeModeId WRITE setActiveModeId NOTIFY activeModeChanged)
    Q_PROPERTY(QString currentModeId READ currentModeId NOTIFY activeModeChanged)
    Q_PROPERTY(QString activeModeName READ activeModeName NOTIFY activeModeChanged)
    Q_PROPERTY(QString activeModeIcon READ activeModeIcon NOTIFY activeModeChanged)
public:
    struct ResearchOverride {
        bool webSearchEnabled = false;
        bool gitSearchEnabled = false;
        bool operator==(const ResearchOverride &) const = default;
    };

    explicit ModeStore(UserDefaults &defaults, QObject *parent = nullptr);
    ~ModeStore() override;

    static ModeStore *shared();
    static ModeStore *create(QQmlEngine *, QJSEngine *);

    QString activeModeId() const { return m_activeModeId; }
    void setActiveModeId(const QString &id); // saved on every write
    std::optional<QString> sessionModeID() const { return m_sessionModeID; }
    void setSessionModeID(const std::optional<QString> &id);
    QList<AssistMode> customModes() const { return m_customModes; }

    QList<AssistMode> builtInModes() const { return AssistMode::selectablePresets(); }
    QList<AssistMode> allModes() const { return builtInModes(); }
    AssistMode activeMode() const;
    // The id of activeMode(): the session's mode while one runs. The mode menu ticks it, as the toolbar
    // names it and the answers use it.
    QString currentModeId() const { return activeMode().id; }
    QString activeModeName() const { return activeMode().name; }
    QString activeModeIcon() const { return activeMode().icon; }
    std::optional<AssistMode> mode(const QString &id) const;
    Q_INVOKABLE void setActive(const QString &id);

signals:
    void activeModeChanged();
    void sessionModeChanged();
    // The confirmation for the status line, queued after a selection.
    void statusLineRequested(const QString &line);

private:
    AssistMode effectiveMode(AssistMode mode) const;

    UserDefaults &m_defaults;
    QString m_activeModeId;
    std::optional<QString> m_sessionModeID;
    QList<AssistMode> m_customModes;
    QHash<QString, ResearchOverride> m_researchOverrides;
    QHash<QString, QString> m_meetingContextOverrides;
};
