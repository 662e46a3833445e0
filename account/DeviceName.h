#pragma once

#include <QString>

namespace DeviceName {
// The computer's name as the user sees it: the desktop's pretty host name, else the host name.
QString computerName();
} // namespace DeviceName
