#include "chat/ToolbarMenus.h"

namespace ToolbarMenus {

QList<ActionMenuItem> modeItems(const QList<AssistMode> &modes, const QString &activeModeId)
{
    QList<ActionMenuItem> items;
    for (const AssistMode &mode : modes)
        items.append({.id = mode.id,
                      .title = mode.name,
                      .symbol = mode.icon,
                      .selected = mode.id == activeModeId,
                      .help = mode.description});
    return items;
}

QList<ActionMenuItem> overflowItems(bool meetingLive)
{
    QList<ActionMenuItem> items;
    if (meetingLive)
        items.append({.id = QStringLiteral("captureSolve"),
                      .title = QStringLiteral("Capture & Solve"),
                      .symbol = QStringLiteral("viewfinder"),
                      .help = QStringLiteral("Capture the screen and get an answer")});
    items.append(
        {.id = QStringLiteral("history"), .title = QStringLiteral("History"), .symbol = "clock.arrow.circlepath"});
    items.append(
        {.id = QStringLiteral("settings"), .title = QStringLiteral("Settings"), .symbol = "slider.horizontal.3"});
    return items;
}

} // namespace ToolbarMenus
