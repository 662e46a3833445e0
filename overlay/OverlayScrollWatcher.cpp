/*
 * Watches one item through an event filter and signals when a wheel event begins a scroll.
 */
#include "overlay/OverlayScrollWatcher.h"

#include <QWheelEvent>

bool OverlayScrollWatcher::startsScroll(Qt::ScrollPhase phase)
{
    return phase == Qt::NoScrollPhase || phase == Qt::ScrollBegin;
}

void OverlayScrollWatcher::setTarget(QQuickItem *target)
{
    if (m_target == target) return;
    // The QPointer is null once its item is destroyed, so only a living item has its filter
    // removed.
    if (m_target) m_target->removeEventFilter(this);
    m_target = target;
    if (m_target) m_target->installEventFilter(this);
    emit targetChanged();
}

bool OverlayScrollWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && event->type() == QEvent::Wheel &&
        startsScroll(static_cast<QWheelEvent *>(event)->phase()))
        emit userScrollStarted();
    // Returning false lets the item still receive the event and scroll.
    return false;
}
