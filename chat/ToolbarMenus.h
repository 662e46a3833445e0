#pragma once

#include "overlay/ActionMenuItem.h"
#include "settings/AssistMode.h"

#include <QList>

// The rows of the assistant toolbar's menus.
namespace ToolbarMenus {

// The modes in the given order, the active one selected; each row's id is the mode's id.
QList<ActionMenuItem> modeItems(const QList<AssistMode> &modes, const QString &activeModeId);
// The narrowest toolbar's overflow: Capture & Solve (only in a live meeting), History and Settings, with the
// ids "captureSolve", "history" and "settings".
QList<ActionMenuItem> overflowItems(bool meetingLive);

} // namespace ToolbarMenus
