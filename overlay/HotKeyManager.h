#pragma once

#include "overlay/GlobalChordTracker.h"

#include <QObject>

class AppShortcuts;
class X11RawKeyWatcher;

// Ctrl+Return, "Get answer": observed system-wide (raw key events, never a grab, so the focused app
// still receives the key) and taken inside the app from any of its windows.
class HotKeyManager : public QObject {
    Q_OBJECT
public:
    // `shortcuts` outlives the manager.
    explicit HotKeyManager(AppShortcuts &shortcuts, QObject *parent = nullptr);
    ~HotKeyManager() override;

    // Installs both observers; true when the system-wide one runs.
    bool registerMonitors();
    void unregisterMonitors();
    bool globalHotkeysEnabled() const { return m_globalHotkeysEnabled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void globalKey(quint32 keysym, bool pressed);

    AppShortcuts &m_shortcuts;
    X11RawKeyWatcher *m_watcher = nullptr;
    GlobalChordTracker m_chord;
    bool m_globalHotkeysEnabled = false;
    bool m_localInstalled = false;
};
