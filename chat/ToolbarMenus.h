#pragma once

#include "overlay/ActionMenuItem.h"
#include "settings/AssistMode.h"

#include <QList>

// The rows of the assistant toolbar's mode menu.
namespace ToolbarMenus {

// The modes in the given order, the active one selected; each row's id is the mode's id.
QList<ActionMenuItem> modeItems(const QList<AssistMode> &modes, const QString &activeModeId);

} // namespace ToolbarMenus
