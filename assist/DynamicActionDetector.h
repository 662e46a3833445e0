#pragma once

#include "assist/DynamicAction.h"

#include <QList>

// Proposes up to three quick actions: answer what was just asked (as a coding problem or in general), a
// STAR story, handling a sales objection, or a fact check.
namespace DynamicActionDetector {

QList<DynamicAction> detect(const QString &transcript, const QString &latestLine, const QString &modeId,
                            const QString &detectedQuestion);

} // namespace DynamicActionDetector
