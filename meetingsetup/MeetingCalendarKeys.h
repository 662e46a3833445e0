#pragma once

#include <QDate>
#include <Qt>

#include <optional>

// What the month grid's keys do to the selected day. Ctrl stands where other desktops use Command.
namespace MeetingCalendarKeys {

enum class Command { none, up, down, left, right, pageUp, pageDown, monthStart, monthEnd };

Command command(int key, Qt::KeyboardModifiers modifiers);
// The day `offset` months from the selection when it lies in the month on show, else from the first day of
// that month; the day of month is clamped (31 January + 1 month = the last day of February).
QDate adjacentMonth(QDate selection, QDate visibleMonth, int offset);
// The new selection, or none when the command changes nothing.
std::optional<QDate> apply(Command command, QDate selection, QDate visibleMonth);

} // namespace MeetingCalendarKeys
