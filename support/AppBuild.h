#pragma once

#include <QString>

// The build number of the running program, which its main() was made with: a release is given one when it is
// packaged (scripts/package.sh), a development program's is "dev".
namespace AppBuild {

void setNumber(const QString &number); // once, at start, before any other thread runs
QString number();                      // "?" when none was set

} // namespace AppBuild
