/*
 * Computes how a permission card looks from its inputs in one pass. For the tint and the status
 * colour, availability outranks a hard issue, which outranks emphasis or a shown request. The
 * trailing element follows the same order, except that the compact style's pill comes before the
 * hard issue. PermissionSetupResolver supplies the status, badge, environment and accessibility
 * texts.
 */
#include "permissions/PermissionCardLook.h"

const QString PermissionCardLook::pillHint = QStringLiteral("Opens Quillet setup on this permission.");

PermissionCardLook PermissionCardLook::of(const Inputs &in)
{
    const PermissionCardState &state = in.state;
    const bool available = state.effectiveAvailability;
    const bool setup = in.style == Style::setup;
    PermissionCardLook look;
    // Being available or having a hard issue rules selection out, even when a handler is present.
    look.isSelectable = setup && in.hasOnSelect && !available && !state.hasHardIssue();
    look.tint = available                                        ? QStringLiteral("green")
                : state.hasHardIssue()                           ? QStringLiteral("orange")
                : in.emphasis == PermissionCardEmphasis::current ? QStringLiteral("accent")
                                                                 : QStringLiteral("secondary");
    // Differs from the tint in its third case, which asks for a shown request instead of the
    // current emphasis: an upcoming card whose request was shown but not granted has a secondary
    // tint and an accent status.
    look.statusColor = available                               ? QStringLiteral("green")
                       : state.hasHardIssue()                  ? QStringLiteral("orange")
                       : in.requestShown && !state.isGranted() ? QStringLiteral("accent")
                                                               : QStringLiteral("secondary");
    if (setup)
        look.statusText = PermissionSetupResolver::statusText(in.card, state, in.emphasis, in.requestShown,
                                                              in.presentation, in.session);
    look.showsBadge = !available;
    // Filled in even when showsBadge is false, so a view must test that flag and not the text.
    look.badge = PermissionSetupResolver::badge(in.card, in.session);
    if (state.environmentIssue) {
        look.environmentText = PermissionSetupResolver::environmentText(*state.environmentIssue);
        look.environmentColor = state.hasHardIssue() ? QStringLiteral("orange") : QStringLiteral("secondary");
    }
    if (!available) look.factText = in.factText;

    if (available) {
        look.trailingSymbol = QStringLiteral("checkmark.circle.fill");
        look.trailingColor = QStringLiteral("green");
    } else if (!setup) {
        // Tested before the hard issue, so a compact card with one keeps its pill and shows the
        // problem through its orange tint.
        look.pillLabel = in.trailingActionLabel.value_or(QStringLiteral("Grant access"));
    } else if (state.hasHardIssue()) {
        look.trailingSymbol = QStringLiteral("exclamationmark.triangle.fill");
        look.trailingColor = QStringLiteral("orange");
    } else if (in.hasOnSelect) {
        look.trailingSymbol = QStringLiteral("chevron.right");
        look.trailingColor =
            in.emphasis == PermissionCardEmphasis::current ? QStringLiteral("accent") : QStringLiteral("secondary");
    } else {
        look.trailingSymbol = QStringLiteral("circle");
        look.trailingColor = QStringLiteral("secondary");
    }
    // The style is tested too because upcoming is the default emphasis: a compact card left at
    // that default stays fully opaque.
    look.opacity = setup && in.emphasis == PermissionCardEmphasis::upcoming ? 0.72 : 1.0;
    look.accessibilityValue = PermissionSetupResolver::accessibilityValue(state, in.emphasis, in.requestShown);
    // PermissionCardModel::isCurrent() reads this as well, so it drives more than the screen
    // reader's selected state.
    look.accessibilitySelected = in.emphasis == PermissionCardEmphasis::current;
    return look;
}
