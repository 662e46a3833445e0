#pragma once

#include <QRectF>
#include <QSizeF>

// Where a dropdown opened inside the panel is drawn: below its anchor when it fits, else above, right
// edges aligned, kept inside the host with a small margin. Coordinates are the host's, y downwards.
namespace OverlayDropdownLayout {

QRectF frame(const QRectF &anchor, const QSizeF &menuSize, const QSizeF &bounds);

} // namespace OverlayDropdownLayout
