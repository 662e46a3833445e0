#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

// How the region picker ended.
struct RegionSelectionResult {
    enum class Kind { region, click, cancelled };

    Kind kind = Kind::cancelled;
    QPointer<QScreen> screen; // region and click: the screen the press was on (a click scans all of it)
    QRect rect;               // region only: global logical coordinates, inside `screen`
};

// The picker's decisions, apart from its windows.
namespace RegionSelection {

// Shown on every screen until a drag starts on it; the status line says the same while the picker is open.
inline const QString hint = QStringLiteral("Drag over the question \u00b7 Esc to cancel");

// A drag shorter than this on both axes is a click.
inline constexpr int clickLimit = 6;

struct Drag {
    RegionSelectionResult::Kind kind; // region or click
    QRect rect;                       // region only
};

// A drag from `press` to `release` (global points) that started on the screen at `screenGeometry`: a click
// when it moved less than the limit on both axes, else the rectangle between the two points (whichever way
// it was drawn) clipped to that screen. A region with one side of zero stays a region: it has no pixels.
Drag classify(QPoint press, QPoint release, QRect screenGeometry);

// The part of the rectangle from `press` to `current` (global) that the screen at `screenGeometry` shows,
// in that screen's own coordinates; empty when the screen shows none of it. Each screen's picker draws this.
QRect visiblePart(QPoint press, QPoint current, QRect screenGeometry);

} // namespace RegionSelection
