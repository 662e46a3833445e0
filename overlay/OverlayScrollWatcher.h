#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Sees the wheel and touchpad scrolls the user starts over an item (a Flickable): once at the start of a
// touchpad gesture, once per mouse-wheel turn. Used by TranscriptScrollObserver.
class OverlayScrollWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
public:
    using QObject::QObject;

    // Whether a wheel event with this phase begins a scroll (later steps of a gesture do not).
    static bool startsScroll(Qt::ScrollPhase phase);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);

signals:
    void targetChanged();
    void userScrollStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickItem> m_target;
};
