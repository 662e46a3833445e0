#pragma once

#include "overlay/OverlayGeometry.h"

#include <QObject>
#include <QRect>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class MainWindowController;
class SettingsStore;

// Which page the overlay shows. Workspace pages (settings, meetings, history...) turn the panel into a
// larger window; going back restores the assistant's frame, size limits and layout.
class OverlayNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("OverlayNavigation is created once at launch")
    Q_PROPERTY(Destination destination READ destination NOTIFY destinationChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY destinationChanged)
public:
    enum class Destination { Assistant, Settings, Meetings, History, Modes, Transcript };
    Q_ENUM(Destination)

    OverlayNavigation(MainWindowController &windowController, SettingsStore &settings, QObject *parent = nullptr);

    Destination destination() const { return m_destination; }
    bool isExpanded() const { return m_destination != Destination::Assistant; }
    // From the start of back() until the next event-loop turn.
    bool isRestoring() const { return m_restoring; }

    Q_INVOKABLE void show(Destination destination);
    Q_INVOKABLE void back();
    // Back to the assistant, neither mini nor collapsed.
    Q_INVOKABLE void showDashboard();
    // Runs at the start of every return to the assistant, before the workspace page goes: a meeting
    // setup being edited there puts itself away and keeps what was entered.
    void setLeaveWorkspace(std::function<void()> leave) { m_leaveWorkspace = std::move(leave); }

signals:
    void destinationChanged();

private:
    struct SavedAssistant {
        QRect frame;
        OverlayGeometry::SizeLimits limits;
        bool mini = false;
        bool collapsed = false;
    };

    void finishRestoring();

    MainWindowController &m_windowController;
    SettingsStore &m_settings;
    Destination m_destination = Destination::Assistant;
    std::optional<SavedAssistant> m_saved;
    std::function<void()> m_leaveWorkspace;
    bool m_restoring = false;
};
