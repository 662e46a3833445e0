#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class AppState;
class QQmlEngine;

// Creates and places the overlay panel: the small frameless window that floats above other windows.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int panelWidth = 680;
    static constexpr int panelHeight = 172;

    explicit MainWindowController(QObject *parent = nullptr);
    ~MainWindowController() override;

    // `keepTaskbarEntry`: without a tray host the panel is the only way back to the app.
    void installOverlay(AppState &appState, bool keepTaskbarEntry);
    void bringToFront();
    QQuickWindow *mainWindow() const { return m_window; }
    QQmlEngine &engine() const { return *m_engine; }
    // While update prompts show, the panel leaves the always-on-top level so it does not cover them.
    void setUpdaterPresentationActive(bool active);

private:
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
};
