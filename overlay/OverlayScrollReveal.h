#pragma once

#include <QtGlobal>

// Where a scrolled view goes to bring a band of its content (from `top` to `bottom`, in content coordinates)
// into sight: nowhere when the band shows already, else just far enough, its top first when the band is taller
// than the view; never past either end of the content.
namespace OverlayScrollReveal {

qreal contentY(qreal contentY, qreal viewportHeight, qreal contentHeight, qreal top, qreal bottom);

} // namespace OverlayScrollReveal
