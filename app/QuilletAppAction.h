#pragma once

#include "overlay/AppShortcutAction.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// An action named on the command line (`quillet --action NAME`) for the running copy to carry out, so that
// a desktop without a global key for us (Wayland) can bind one in its own shortcut settings. One of the
// shortcut actions, or hiding the overlay, which the overlay's own Hide button does.
struct QuilletAppAction {
    std::optional<AppShortcutAction> shortcut; // none: hide the overlay

    static std::optional<QuilletAppAction> fromName(const QString &name);
    QString name() const;
    // Every name, in the order the help text lists them.
    static QStringList names();

    // One line of JSON on the single-instance socket, beside the link and "come forward" messages.
    QByteArray encode() const;
    static std::optional<QuilletAppAction> decode(const QByteArray &line);

    bool operator==(const QuilletAppAction &) const = default;
};
