#pragma once

#include <QString>

// How one readiness row shows the check it reports: a pass wins over a check still running.
namespace ReadinessRows {

enum class State { checking, passed, waiting };

State state(bool checking, bool passed);
QString statusText(State state);      // "Checking…", "Passed", "Waiting"
QString accessibleValue(State state); // the same without the ellipsis
QString detectionLine(bool audioDetected);

} // namespace ReadinessRows
