#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include "TestWaits.h"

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

// The window has placed its items: positioners and layouts set where their children go in the window's next
// layout pass, not when a child appears or resizes, and a loaded machine gives that pass late. Until it
// runs, a row just shown sits where its column starts and a button just shown at the start of its bar; a
// user only ever sees, and clicks, what that pass has placed.
inline bool laidOut(QQuickWindow *window)
{
    return QQuickTest::qWaitForPolish(window, scaledWaitMs(5000));
}

// Clicks the centre of an item in whichever window shows it, once it is enabled, placed, and a click there
// reaches it.
inline void click(QQuickItem *item)
{
    QVERIFY2(isShown(item), "the control is not on screen");
    QTRY_VERIFY2(item->isEnabled(), "the control stays disabled");
    QQuickWindow *window = item->window();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY2(laidOut(window), "the window keeps laying itself out");
    // A pass can also swap what shows (a toolbar taking its other form): find the control after it.
    QVERIFY2(isShown(item), "the control went away as the window placed its items");
    QTRY_VERIFY2(centreReachable(item), "the control stays out of reach");
    QTest::mouseClick(window, Qt::LeftButton, {}, sceneCentre(item).toPoint());
}
