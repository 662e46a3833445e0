#pragma once

#include "settingsui/SettingsTab.h"

#include <QString>

#include <optional>

// The one way the rest of the app opens the settings workspace: at a tab (the quick guide when none),
// from the event loop's next pass, so a menu, a shortcut or a view's handler returns before the
// workspace takes over the overlay. It does nothing while no settings window controller exists.
namespace SettingsOpener {
void open(std::optional<SettingsTab::Tab> tab, std::optional<QString> advanced = std::nullopt);
}
