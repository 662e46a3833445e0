/*
 * Maps assist modes to menu rows one for one, in order; if no id equals the active one, no row is
 * selected.
 */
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

} // namespace ToolbarMenus
