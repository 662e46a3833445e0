#pragma once

#include <QPalette>

class QWidget;

// The look of the few desktop widgets the app shows (the tray's menu, the file chooser): the overlay's dark
// colours on the toolkit's own style, whatever light theme the desktop has.
namespace OverlayWidgetLook {

QPalette palette();
// The style and the palette, for the widget and everything it holds by now.
void apply(QWidget &widget);

} // namespace OverlayWidgetLook
