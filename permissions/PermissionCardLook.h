#pragma once

#include "permissions/PermissionSetupResolver.h"

#include <QString>

#include <optional>

// How one permission card is drawn, from its state; the card view only lays this out. Colours are roles
// the view maps to the palette: "green", "orange", "accent", "secondary".
struct PermissionCardLook {
    enum class Style { setup, compact };

    struct Inputs {
        PermissionSetupCard card = PermissionSetupCard::screenAndSystemAudio;
        PermissionCardState state;
        PermissionCardEmphasis emphasis = PermissionCardEmphasis::upcoming;
        bool requestShown = false;
        PermissionSetupPresentation presentation = PermissionSetupPresentation::repair;
        Style style = Style::setup;
        bool hasOnSelect = false;
        std::optional<QString> trailingActionLabel;
        std::optional<QString> factText; // what on this machine is missing, when something is
        PermissionSessionFacts session;
    };

    bool isSelectable = false;
    QString tint;
    QString statusColor;
    QString statusText; // empty in the compact style
    bool showsBadge = false;
    QString badge;
    std::optional<QString> environmentText;
    QString environmentColor;
    std::optional<QString> factText;
    // The trailing element: a symbol, or (compact, not available) the pill button with its label.
    QString trailingSymbol;
    QString trailingColor;
    std::optional<QString> pillLabel;
    double opacity = 1.0;
    QString accessibilityValue;
    bool accessibilitySelected = false;

    bool operator==(const PermissionCardLook &) const = default;

    static PermissionCardLook of(const Inputs &inputs);
    static const QString pillHint;
};
