/*
 * Keeps one build number for the whole process in a function-local string, without any locking.
 */
#include "support/AppBuild.h"

namespace AppBuild {

namespace {

QString &stored()
{
    static QString number;
    return number;
}

} // namespace

void setNumber(const QString &number)
{
    stored() = number;
}

QString number()
{
    return stored().isEmpty() ? QStringLiteral("?") : stored();
}

} // namespace AppBuild
