#pragma once

#include "overlay/OverlayHoverIntent.h"

#include <QObject>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The hover decision of OverlayIntentionalHover: fires only when the pointer moves into the view after it
// was seen outside. Every event first compares the view's screen frame with the one at the last reset,
// so a view that moves or resizes under a resting pointer is reset rather than counted as a movement.
class OverlayIntentionalHoverTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool armed READ armed NOTIFY armedChanged)
public:
    using QObject::QObject;

    // The view joined a window, its enabled state changed, or its frame changed.
    Q_INVOKABLE void reset(const QRectF &screenFrame, bool pointerInside);
    // The same, with the pointer where it is now.
    Q_INVOKABLE void resetToPointer(const QRectF &screenFrame);
    // The view's frame as it is laid out and drawn: a new frame resets to the pointer's side, as rebuilding
    // the tracking area does, so a view that moved while the pointer was elsewhere waits for its entry.
    Q_INVOKABLE void follow(const QRectF &screenFrame);
    Q_INVOKABLE void entered(const QRectF &screenFrame, bool pointerInside);
    Q_INVOKABLE void exited(const QRectF &screenFrame, bool pointerInside);
    // `active`: enabled, and the view and its window are visible. Emits `triggered` when it fires.
    Q_INVOKABLE bool moved(const QRectF &screenFrame, bool pointerInside, bool active);
    // Out of any window: disarmed, nothing known.
    Q_INVOKABLE void detach();
    // The view, an ancestor or its window was hidden or shown again: hidden it knows nothing; shown again it
    // starts from the pointer's side, so coming back under a resting pointer never counts as an entry.
    Q_INVOKABLE void setShown(const QRectF &screenFrame, bool shown);

    bool armed() const { return m_intent.armed; }
    // Where the pointer is on screen; the system cursor unless a test says otherwise.
    void setPointer(std::function<QPointF()> pointer) { m_pointer = std::move(pointer); }

signals:
    void triggered();
    void armedChanged();

private:
    void resetIfGeometryChanged(const QRectF &screenFrame, bool pointerInside);
    void setIntent(OverlayHoverIntent intent);

    OverlayHoverIntent m_intent;
    std::optional<QRectF> m_lastScreenFrame;
    std::function<QPointF()> m_pointer;
};
