#pragma once

#include "CrashSubject.h"

#include <QStringList>

#include <memory>

// The stores the harness knows, by the mode name given on the command line.
namespace CrashSubjects {

inline const QStringList modes{QStringLiteral("interview"), QStringLiteral("interview-end"), QStringLiteral("library"),
                               QStringLiteral("imports"), QStringLiteral("settings")};
// The store of `mode`; nullptr for an unknown mode.
std::unique_ptr<CrashSubject> make(const QString &mode);
// What the figures call the mode's saves.
QString title(const QString &mode);
// What the figures call stage 1 of the mode's saves; empty when its saves mark none.
QString stageTitle(const QString &mode);

} // namespace CrashSubjects
