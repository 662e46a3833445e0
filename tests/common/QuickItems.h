#pragma once

#include "TestWaits.h"

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QTest>

#include <atomic>
#include <memory>

// Finding and clicking the items of a real Qt Quick scene the way a user meets them.

// Visible, not faded out by any of its ancestors, and with an area.
inline bool isShown(QQuickItem *item)
{
    if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
    for (QQuickItem *level = item; level; level = level->parentItem())
        if (level->opacity() <= 0) return false;
    return true;
}

// The first item of that name in scene order; with `shownOnly`, the first one shown.
inline QQuickItem *findItem(QQuickItem *root, const QString &name, bool shownOnly)
{
    if (root->objectName() == name && (!shownOnly || isShown(root))) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name, shownOnly)) return found;
    return nullptr;
}

// Every shown item of that name, in scene order.
inline void collectShown(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (root->objectName() == name && isShown(root)) found.append(root);
    for (QQuickItem *child : root->childItems())
        collectShown(child, name, found);
}

inline QPointF sceneCentre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// The item's centre lies inside its window and inside every ancestor that clips: a click there reaches it.
// Right after a resize, a page may be laid out for the new size while a clipping ancestor still has the old
// one (the layout follows within a frame or two).
inline bool centreReachable(QQuickItem *item)
{
    QQuickWindow *window = item->window();
    const QPointF centre = sceneCentre(item);
    if (!window || !QRectF(0, 0, window->width(), window->height()).contains(centre)) return false;
    for (QQuickItem *level = item->parentItem(); level; level = level->parentItem())
        if (level->clip() && !level->contains(level->mapFromScene(centre))) return false;
    return true;
}

// True once the window has drawn a frame that began after this call. Layouts and positioners place their
// items only as a frame begins: until then a control just made visible keeps its old place, and a click
// meant for it lands on whatever the last frame had there (seen where frames take seconds to draw).
inline bool drawsAFrame(QQuickWindow *window)
{
    // The render thread may report after the wait has given up: the flags outlive this call.
    struct Frame {
        std::atomic<bool> begun = false;
        std::atomic<bool> drawn = false;
    };
    const auto frame = std::make_shared<Frame>();
    // Items are polished on this thread just before the sync, so a sync that starts later saw every change
    // made before this call.
    const QMetaObject::Connection began = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [frame] { frame->begun = true; }, Qt::DirectConnection);
    const QMetaObject::Connection drawn = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [frame] {
            if (frame->begun) frame->drawn = true;
        },
        Qt::DirectConnection);
    window->update();
    const bool done = QTest::qWaitFor([&] { return frame->drawn.load(); }, scaledWaitMs(5000));
    QObject::disconnect(began);
    QObject::disconnect(drawn);
    return done;
}

// Clicks the centre of an item in whichever window shows it, once it is enabled, drawn where it is, and a
// click there reaches it.
inline void click(QQuickItem *item)
{
    QVERIFY2(isShown(item), "the control is not on screen");
    QTRY_VERIFY2(item->isEnabled(), "the control stays disabled");
    QQuickWindow *window = item->window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY2(drawsAFrame(window), "the window draws no frame");
    QTRY_VERIFY2(centreReachable(item), "the control stays out of reach");
    QTest::mouseClick(window, Qt::LeftButton, {}, sceneCentre(item).toPoint());
}
