/*
 * Feeds pointer events and frame changes into an OverlayHoverIntent. Enter, exit and active move
 * events go through resetIfGeometryChanged before they are judged, and state changes pass through
 * setIntent, which emits armedChanged only when the flag really flips.
 */
#include "overlay/OverlayIntentionalHoverTracker.h"

#include <QCursor>

void OverlayIntentionalHoverTracker::reset(const QRectF &screenFrame, bool pointerInside)
{
    m_lastScreenFrame = screenFrame;
    OverlayHoverIntent intent = m_intent;
    intent.reset(pointerInside);
    setIntent(intent);
}

void OverlayIntentionalHoverTracker::resetToPointer(const QRectF &screenFrame)
{
    const QPointF pointer = m_pointer ? m_pointer() : QPointF(QCursor::pos());
    reset(screenFrame, screenFrame.contains(pointer));
}

void OverlayIntentionalHoverTracker::follow(const QRectF &screenFrame)
{
    // Does nothing until a frame is known, so after detach a layout pass alone cannot arm the
    // tracker again.
    if (m_lastScreenFrame && *m_lastScreenFrame != screenFrame) resetToPointer(screenFrame);
}

void OverlayIntentionalHoverTracker::entered(const QRectF &screenFrame, bool pointerInside)
{
    resetIfGeometryChanged(screenFrame, pointerInside);
}

void OverlayIntentionalHoverTracker::exited(const QRectF &screenFrame, bool pointerInside)
{
    resetIfGeometryChanged(screenFrame, pointerInside);
    // An exit reported with the pointer still inside must not arm, or the next movement would fire
    // without a real entry.
    if (pointerInside) return;
    OverlayHoverIntent intent = m_intent;
    intent.exited();
    setIntent(intent);
}

bool OverlayIntentionalHoverTracker::moved(const QRectF &screenFrame, bool pointerInside, bool active)
{
    if (!active) return false;
    // If the frame changed with the pointer inside, this disarms first, so the same movement
    // cannot fire.
    resetIfGeometryChanged(screenFrame, pointerInside);
    OverlayHoverIntent intent = m_intent;
    const bool fires = intent.moved(pointerInside);
    // Stored before triggered is emitted, so a handler already sees the tracker disarmed.
    setIntent(intent);
    if (fires) emit triggered();
    return fires;
}

void OverlayIntentionalHoverTracker::detach()
{
    m_lastScreenFrame.reset();
    setIntent({});
}

void OverlayIntentionalHoverTracker::setShown(const QRectF &screenFrame, bool shown)
{
    if (shown)
        resetToPointer(screenFrame);
    else
        detach();
}

void OverlayIntentionalHoverTracker::resetIfGeometryChanged(const QRectF &screenFrame, bool pointerInside)
{
    if (!m_lastScreenFrame || *m_lastScreenFrame != screenFrame) reset(screenFrame, pointerInside);
}

void OverlayIntentionalHoverTracker::setIntent(OverlayHoverIntent intent)
{
    const bool changed = intent.armed != m_intent.armed;
    m_intent = intent;
    if (changed) emit armedChanged();
}
