#pragma once

#include "overlay/ActionMenuItem.h"
#include "overlay/ActionMenuStep.h"
#include "overlay/OverlayToolbarLook.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The rules of the overlay's view kit as QML sees them; each call goes to the tested C++ rule.
class OverlayKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class FieldKey { PassOn, Swallow, Submit };
    Q_ENUM(FieldKey)
    using QObject::QObject;

    // Panel viewport: how far inside the panel edge its border runs.
    Q_INVOKABLE static qreal viewportBorderInset(qreal borderWidth, bool dashed);

    // Hover highlight: the white fill's opacity behind a hovered, enabled row or icon.
    Q_INVOKABLE static qreal hoverFillOpacity(bool hovering, bool enabled);

    // Toolbar kit.
    Q_INVOKABLE static OverlayToolbarLook::SurfaceLook toolbarSurface(bool pressed, bool isOpen, bool hovering,
                                                                      bool focused, bool enabled, bool menuOpen);
    Q_INVOKABLE static bool toolbarShowsCaption(bool iconOnly, bool compact, bool alwaysShowsCaption);
    Q_INVOKABLE static QString toolbarTooltip(const QString &title, bool isOpen, bool showsTooltip, bool compact,
                                              bool iconOnly);
    Q_INVOKABLE static bool toolbarUsesCompactForm(qreal fullWidth, qreal availableWidth);

    // Question field: what Return or keypad Enter does with these modifiers.
    Q_INVOKABLE static FieldKey questionFieldKey(int key, int modifiers);

    // Dropdowns.
    Q_INVOKABLE static QRectF dropdownFrame(const QRectF &anchor, qreal menuWidth, qreal menuHeight, qreal hostWidth,
                                            qreal hostHeight);

    // Alert: which button Return presses, from its buttons in order (each {primary, destructive, available}): the
    // last available primary one; without one the last available button, unless one would destroy something;
    // -1 for none.
    Q_INVOKABLE static int alertDefaultButton(const QVariantList &buttons);
    // Where an alert window goes over its owner window (see OverlayGeometry::alertFrame); `hasOwner` false
    // for none on screen.
    Q_INVOKABLE static QRectF alertFrame(bool hasOwner, const QRectF &owner, qreal ownerHeader, const QSizeF &size,
                                         const QRectF &visible);

    // A scrolled view: where it goes to bring a band of its content into sight (see OverlayScrollReveal).
    Q_INVOKABLE static qreal scrollToReveal(qreal contentY, qreal viewportHeight, qreal contentHeight, qreal top,
                                            qreal bottom);

    // Context menu: the text colour of a row.
    Q_INVOKABLE static QColor menuRowLabel(bool enabled, bool destructive);

    // Action menu: a row, for menus whose rows are fixed; the step a key press makes.
    Q_INVOKABLE static ActionMenuItem menuItem(const QString &id, const QString &title, const QString &symbol = {},
                                               bool selected = false, const QString &help = {});
    Q_INVOKABLE static ActionMenuStep menuKeyStep(int key, int modifiers, int activeIndex, int count);
    Q_INVOKABLE static int menuInitialIndex(const QVariantList &selected);
    Q_INVOKABLE static int menuIndexAfterItemsChanged(int activeIndex, int count);
    // Whether the question field's selection saved when a menu opened can be put back.
    Q_INVOKABLE static bool selectionRestorable(int start, int end, int textLength);

    // Meeting status texts: the listening pipeline's raw status for the status line, and the listen badge.
    Q_INVOKABLE static QString humanMeetingStatus(const QString &raw, bool systemAudioActive);
    Q_INVOKABLE static QString listenBadge(bool systemAudioActive);

    // Replaces the system clipboard's content with the text, as plain text; false when it did not take it.
    Q_INVOKABLE static bool copyToPasteboard(const QString &text);
};
