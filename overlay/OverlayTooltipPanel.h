#pragma once

#include "overlay/OverlayTooltipPlacement.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Clock;
class ClockTimer;

// The one tooltip window of the process: shown the moment the pointer enters a view with a tooltip,
// drawn by us in a small frameless window above the overlay, and removed by a watchdog as soon as the
// pointer has left the view it belongs to, whether or not a leave event arrives.
// QML: the views use OverlayTooltipArea, which calls pointerEntered/pointerExited/textChanged/viewLeaving.
class OverlayTooltipPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool showing READ isShowing NOTIFY changed)
    Q_PROPERTY(bool pointsDown READ pointsDown NOTIFY changed)
    Q_PROPERTY(qreal pointerCentre READ pointerCentre NOTIFY changed)
    Q_PROPERTY(QPointF labelOrigin READ labelOrigin NOTIFY changed)
    Q_PROPERTY(QRectF frame READ frame NOTIFY changed)
    Q_PROPERTY(QFont font READ font CONSTANT)
public:
    static constexpr qint64 watchdogIntervalMs = 50;

    // Where the pointer is (screen coordinates) and whether a mouse button is held.
    struct Pointer {
        std::function<QPointF()> position;
        std::function<bool()> buttonHeld;
        static Pointer system();
    };

    OverlayTooltipPanel(Clock &clock, Pointer pointer, QObject *parent = nullptr);
    ~OverlayTooltipPanel() override;

    static OverlayTooltipPanel *shared(); // made on first use over the system clock and pointer
    static void setShared(OverlayTooltipPanel *panel);
    static OverlayTooltipPanel *create(QQmlEngine *, QJSEngine *) { return shared(); }

    // The view's side (a view is the item that carries the tooltip).
    Q_INVOKABLE void pointerEntered(QQuickItem *view, const QString &text);
    Q_INVOKABLE void pointerExited(QQuickItem *view);
    Q_INVOKABLE void textChanged(QQuickItem *view, const QString &text);
    Q_INVOKABLE void viewLeaving(QQuickItem *view);

    void show(const QString &text, const QRectF &anchor, QQuickItem *owner);
    void updateTextIfVisible(const QString &text, QQuickItem *owner);
    void hide(QQuickItem *owner); // only when that view owns the tooltip, or nobody does
    void hide();
    bool isCurrentOwner(const QQuickItem *view) const { return m_owner && m_owner == view; }
    bool watchdogRunning() const;

    // The view's rectangle on screen; none when it is hidden, faded out or not in a visible window.
    static std::optional<QRectF> screenRect(const QQuickItem *view);

    QString text() const { return m_text; }
    bool isShowing() const { return m_showing; }
    bool pointsDown() const { return m_placement.pointsDown; }
    qreal pointerCentre() const;
    QPointF labelOrigin() const { return m_placement.labelOrigin; }
    QRectF frame() const { return m_placement.frame; }
    QFont font() const;
    QQuickWindow *window() const { return m_window; }

signals:
    void changed();

private:
    void position(const QString &text, const QRectF &anchor);
    void tick();
    void ensureWindow(QQuickItem *view);

    Pointer m_pointer;
    ClockTimer *m_watchdog = nullptr;
    QPointer<QQuickItem> m_owner;
    bool m_hasOwner = false; // an owner was set, even if it has gone since
    QString m_text;
    bool m_showing = false;
    OverlayTooltipPlacement::Placement m_placement;
    QPointer<QQuickWindow> m_window;
};
