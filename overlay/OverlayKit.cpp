/*
 * Gives QML static entry points to the overlay's rules and translates between the two sides: plain
 * ints become Qt flags, loose numbers become rectangles and sizes, and optional results become
 * sentinel values. Most calls only forward to the namespace or class that holds the rule. The few
 * decided here are the hover fill, the alert's default button, the menu row colour and the
 * selection check.
 */
#include "overlay/OverlayKit.h"

#include "overlay/OverlayActionMenuKeys.h"
#include "overlay/OverlayDropdownLayout.h"
#include "overlay/OverlayGeometry.h"
#include "overlay/OverlayPanelSurface.h"
#include "overlay/OverlayQuestionFieldKeys.h"
#include "overlay/OverlayScrollReveal.h"
#include "overlay/OverlayTheme.h"
#include "overlay/OverlayUIHelpers.h"
#include "overlay/QuilletButtonStyle.h"
#include "platform/Clipboard.h"

#include <QVariantMap>

qreal OverlayKit::viewportBorderInset(qreal borderWidth, bool dashed)
{
    return OverlayPanelSurface::borderInset(borderWidth, dashed);
}

qreal OverlayKit::hoverFillOpacity(bool hovering, bool enabled)
{
    return hovering && enabled ? 0.12 : 0;
}

OverlayToolbarLook::SurfaceLook OverlayKit::toolbarSurface(bool pressed, bool isOpen, bool hovering, bool focused,
                                                           bool enabled, bool menuOpen)
{
    // The desktop offers no increased-contrast switch to read.
    return OverlayToolbarLook::surface({.pressed = pressed,
                                        .isOpen = isOpen,
                                        .hovering = hovering,
                                        .focused = focused,
                                        .enabled = enabled,
                                        .menuOpen = menuOpen});
}

bool OverlayKit::toolbarShowsCaption(bool iconOnly, bool compact, bool alwaysShowsCaption)
{
    return OverlayToolbarLook::showsCaption(
        {.alwaysShowsCaption = alwaysShowsCaption, .iconOnly = iconOnly, .compact = compact});
}

// The flags are passed by position from QML, and compact comes before iconOnly here but after it
// in toolbarShowsCaption, so a call copied from one to the other would swap them.
QString OverlayKit::toolbarTooltip(const QString &title, bool isOpen, bool showsTooltip, bool compact, bool iconOnly)
{
    return OverlayToolbarLook::tooltip(
        title, {.isOpen = isOpen, .showsTooltip = showsTooltip, .iconOnly = iconOnly, .compact = compact});
}

bool OverlayKit::toolbarUsesCompactForm(qreal fullWidth, qreal availableWidth)
{
    return OverlayToolbarLook::usesCompactForm(fullWidth, availableWidth);
}

OverlayKit::FieldKey OverlayKit::questionFieldKey(int key, int modifiers)
{
    // The cast goes by number, so FieldKey and the outcome enum must keep their cases in the same
    // order; reordering one would change what keys do without a compile error.
    return FieldKey(int(OverlayQuestionFieldKeys::outcome(key, Qt::KeyboardModifiers(modifiers))));
}

QRectF OverlayKit::dropdownFrame(const QRectF &anchor, qreal menuWidth, qreal menuHeight, qreal hostWidth,
                                 qreal hostHeight)
{
    return OverlayDropdownLayout::frame(anchor, QSizeF(menuWidth, menuHeight), QSizeF(hostWidth, hostHeight));
}

QRectF OverlayKit::alertFrame(bool hasOwner, const QRectF &owner, qreal ownerHeader, const QSizeF &size,
                              const QRectF &visible)
{
    // A flag stands in for the optional; when it is false, the owner rectangle is ignored.
    return OverlayGeometry::alertFrame(hasOwner ? std::optional(owner) : std::nullopt, ownerHeader, size, visible);
}

qreal OverlayKit::scrollToReveal(qreal contentY, qreal viewportHeight, qreal contentHeight, qreal top, qreal bottom)
{
    return OverlayScrollReveal::contentY(contentY, viewportHeight, contentHeight, top, bottom);
}

int OverlayKit::alertDefaultButton(const QVariantList &buttons)
{
    int primary = -1;
    int last = -1;
    bool destroys = false;
    for (int i = 0; i < buttons.size(); ++i) {
        const QVariantMap button = buttons.at(i).toMap();
        // A button without an "available" entry reads as false and is skipped, so it can neither
        // be chosen nor count as destructive.
        if (!button.value(QStringLiteral("available")).toBool()) continue;
        last = i;
        if (button.value(QStringLiteral("primary")).toBool()) primary = i;
        destroys = destroys || button.value(QStringLiteral("destructive")).toBool();
    }
    // A primary button wins even when another one, or the primary itself, is destructive.
    if (primary >= 0) return primary;
    // Without a primary, an available Cancel and a destructive Delete give -1, so Return presses
    // nothing; if Delete is unavailable, Cancel at index 0 is chosen.
    return destroys ? -1 : last;
}

QColor OverlayKit::menuRowLabel(bool enabled, bool destructive)
{
    // Checked first, so a disabled destructive row is muted rather than shown in the destructive
    // colour.
    if (!enabled) return OverlayTheme::textMuted();
    return destructive ? QuilletButtonStyle::destructiveLabel() : OverlayTheme::textPrimary();
}

ActionMenuItem OverlayKit::menuItem(const QString &id, const QString &title, const QString &symbol, bool selected,
                                    const QString &help)
{
    return {.id = id, .title = title, .symbol = symbol, .selected = selected, .help = help};
}

ActionMenuStep OverlayKit::menuKeyStep(int key, int modifiers, int activeIndex, int count)
{
    const auto modifierFlags = Qt::KeyboardModifiers(modifiers);
    const auto menuKey = OverlayActionMenuKeys::menuKey(key, modifierFlags);
    // The caller must let an unconsumed key travel on; the index is handed back unchanged so it
    // can be stored either way.
    if (!menuKey) return {.consumed = false, .activeIndex = activeIndex};
    // Backtab counts as Shift held even when the modifier is absent, so focus moves back in both
    // cases.
    const auto step = OverlayActionMenuKeys::handleKey(
        *menuKey, activeIndex, count, modifierFlags.testFlag(Qt::ShiftModifier) || key == Qt::Key_Backtab);
    // In the returned step, activate is -1 when no row runs, as 0 is a valid row, and focusStep is
    // 1 for forward, -1 for back and 0 for no move.
    return {.consumed = step.consumed,
            .activeIndex = step.activeIndex,
            .dismiss = step.dismiss,
            .activate = step.activate.value_or(-1),
            .focusStep = step.focusNext ? (*step.focusNext ? 1 : -1) : 0};
}

int OverlayKit::menuInitialIndex(const QVariantList &selected)
{
    QList<bool> flags;
    for (const QVariant &value : selected)
        flags << value.toBool();
    return OverlayActionMenuKeys::initialActiveIndex(flags);
}

int OverlayKit::menuIndexAfterItemsChanged(int activeIndex, int count)
{
    return OverlayActionMenuKeys::activeIndexAfterItemsChanged(activeIndex, count);
}

bool OverlayKit::selectionRestorable(int start, int end, int textLength)
{
    // Positions lie between characters, so the end may equal the length: in a text of 5, 2 to 5
    // can be restored and 2 to 6 cannot. An equal start and end is a bare cursor.
    return start >= 0 && start <= end && end <= textLength;
}

QString OverlayKit::humanMeetingStatus(const QString &raw, bool systemAudioActive)
{
    return OverlayUIHelpers::humanMeetingStatus(raw, systemAudioActive);
}

QString OverlayKit::listenBadge(bool systemAudioActive)
{
    return OverlayUIHelpers::listenBadge(systemAudioActive);
}

bool OverlayKit::copyToPasteboard(const QString &text)
{
    return OverlayUIHelpers::copyToPasteboard(Clipboard::system(), text);
}
