/*
 * Defers opening the settings workspace to the event loop.
 */
#include "settingsui/SettingsOpener.h"

#include "settingsui/SettingsWindowController.h"

#include <QPointer>
#include <QTimer>

namespace SettingsOpener {

void open(std::optional<SettingsTab::Tab> tab, std::optional<QString> advanced)
{
    const QPointer<SettingsWindowController> controller = SettingsWindowController::shared();
    if (!controller) return;
    // The controller is also the timer's context, so destroying it first cancels the call. The
    // arguments are captured by copy because this function has returned by then.
    QTimer::singleShot(0, controller, [controller, tab, advanced] {
        if (controller) controller->open(tab, advanced);
    });
}

} // namespace SettingsOpener
