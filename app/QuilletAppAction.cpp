/*
 * Translates between actions, their command-line names and the JSON line sent to the running copy.
 * encode() wraps what name() gives, and decode() unwraps it and goes back through fromName(). Both
 * directions read the shortcutName() table, so a name changed there changes on the command line
 * and on the socket together.
 */
#include "app/QuilletAppAction.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString hideName = QStringLiteral("hide");

QString shortcutName(AppShortcutAction action)
{
    switch (action) {
    case AppShortcutAction::bringToFront:
        return QStringLiteral("show");
    case AppShortcutAction::toggleStealth:
        return QStringLiteral("toggle-stealth");
    case AppShortcutAction::assist:
        return QStringLiteral("assist");
    case AppShortcutAction::whatToSay:
        return QStringLiteral("what-to-say");
    case AppShortcutAction::followUp:
        return QStringLiteral("follow-up");
    case AppShortcutAction::recap:
        return QStringLiteral("recap");
    case AppShortcutAction::toggleListen:
        return QStringLiteral("toggle-listen");
    case AppShortcutAction::toggleUsesScreen:
        return QStringLiteral("toggle-uses-screen");
    case AppShortcutAction::captureScreen:
        return QStringLiteral("capture-screen");
    case AppShortcutAction::captureSolve:
        return QStringLiteral("capture-solve");
    case AppShortcutAction::exportNotes:
        return QStringLiteral("export-notes");
    case AppShortcutAction::clearChat:
        return QStringLiteral("clear-chat");
    case AppShortcutAction::openSettings:
        return QStringLiteral("settings");
    }
    return {};
}

const QString actionKey = QStringLiteral("action");

} // namespace

std::optional<QuilletAppAction> QuilletAppAction::fromName(const QString &name)
{
    // Hiding is a found action whose shortcut is empty; the nullopt at the end means that no
    // action has this name.
    if (name == hideName) return QuilletAppAction{std::nullopt};
    for (AppShortcutAction action : AppShortcutActions::all())
        if (shortcutName(action) == name) return QuilletAppAction{action};
    return std::nullopt;
}

QString QuilletAppAction::name() const
{
    return shortcut ? shortcutName(*shortcut) : hideName;
}

QStringList QuilletAppAction::names()
{
    QStringList names;
    for (AppShortcutAction action : AppShortcutActions::all()) {
        names << shortcutName(action);
        // Hiding is no AppShortcutAction, so the loop cannot yield it; it goes in right after
        // "show".
        if (action == AppShortcutAction::bringToFront) names << hideName;
    }
    return names;
}

QByteArray QuilletAppAction::encode() const
{
    // Compact output has no line breaks, which keeps the message to one line, such as
    // {"action":"hide"}.
    return QJsonDocument(QJsonObject{{actionKey, name()}}).toJson(QJsonDocument::Compact);
}

std::optional<QuilletAppAction> QuilletAppAction::decode(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // Malformed JSON gives a null document and ends here too; main() then tries the line as an
    // InstanceMessage.
    if (!document.isObject()) return std::nullopt;
    const QJsonValue value = document.object().value(actionKey);
    return value.isString() ? fromName(value.toString()) : std::nullopt;
}
