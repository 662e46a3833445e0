#pragma once

#include "CrashSubject.h"

#include <QStringList>

#include <memory>

// The stores the harness knows, by the mode name given on the command line.
namespace CrashSubjects {

inline const QStringList modes{QStringLiteral("interview"), QStringLiteral("library"), QStringLiteral("settings")};
// The store of `mode`; nullptr for an unknown mode.
std::unique_ptr<CrashSubject> make(const QString &mode);
// What the figures call the mode's saves.
QString title(const QString &mode);

} // namespace CrashSubjects
