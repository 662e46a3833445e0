#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class MainWindowController;
class OverlayNavigation;
class SettingsStore;

// Keeps the overlay window in step with the layout settings the root view and its controls write
// (mini pill, collapsed panel), and hands the chrome rows' summed height to the window controller.
// Views never resize the window themselves; they write the settings and this applies them.
class OverlayRootController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *windowController READ windowController WRITE setWindowController NOTIFY wiringChanged)
    Q_PROPERTY(QObject *navigation READ navigation WRITE setNavigation NOTIFY wiringChanged)
    Q_PROPERTY(QObject *settings READ settings WRITE setSettings NOTIFY wiringChanged)
    Q_PROPERTY(bool wantsHomeCompact READ wantsHomeCompact WRITE setWantsHomeCompact NOTIFY wantsHomeCompactChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages WRITE setHasMessages NOTIFY hasMessagesChanged)
    Q_PROPERTY(qreal chromeHeight READ chromeHeight NOTIFY chromeHeightChanged)
    // Where the navigation is, for the views: the assistant (not expanded) until a navigation is given
    // and after it is gone.
    Q_PROPERTY(int destination READ destination NOTIFY destinationChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY destinationChanged)
public:
    using QObject::QObject;

    QObject *windowController() const;
    void setWindowController(QObject *controller);
    QObject *navigation() const;
    void setNavigation(QObject *navigation);
    QObject *settings() const;
    void setSettings(QObject *settings);
    bool wantsHomeCompact() const { return m_wantsHomeCompact; }
    void setWantsHomeCompact(bool wants);
    bool hasMessages() const { return m_hasMessages; }
    void setHasMessages(bool hasMessages);
    qreal chromeHeight() const { return m_chromeHeight; }
    int destination() const;
    bool isExpanded() const;

    // The view came on screen: the collapsed layout follows the chat, then the window follows the settings.
    Q_INVOKABLE void appear();
    // "Mini": from a workspace page, back to the assistant first; the pill follows once the assistant's
    // frame is restored.
    Q_INVOKABLE void chooseMini();
    Q_INVOKABLE void leaveMini();
    Q_INVOKABLE void setOverlayCollapsed(bool collapsed);
    // The summed heights of the shown chrome rows; they size the collapsed panel unless the pill or a
    // workspace page is showing.
    Q_INVOKABLE void dockHeightMeasured(qreal total);
    // Focus for the composer on the next turn: the window comes forward, then the view takes the focus.
    Q_INVOKABLE void focusInputField();

signals:
    void wiringChanged();
    void wantsHomeCompactChanged();
    void hasMessagesChanged();
    void chromeHeightChanged();
    void destinationChanged();
    void inputFocusRequested();

private:
    void connectSettings();
    void miniModeSettingChanged();
    void collapsedSettingChanged();
    void applyMiniModeSetting();
    void scheduleCollapsedApply();
    bool onAssistant() const;
    bool restoring() const;
    // `fromOurOtherWindows` false: the panel takes the keyboard only if it is still up and none of our other
    // windows took the keyboard meanwhile (the window the user types in keeps it).
    void requestInputFocus(bool fromOurOtherWindows);

    QPointer<MainWindowController> m_windowController;
    QPointer<OverlayNavigation> m_navigation;
    QPointer<SettingsStore> m_settings;
    // The store notifies on every write; the handlers act on changes of these.
    bool m_seenMini = false;
    bool m_seenCollapsed = false;
    bool m_wantsHomeCompact = false;
    bool m_hasMessages = false;
    qreal m_chromeHeight = 0;
};
