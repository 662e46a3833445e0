/*
 * Maps a key press to a command and works out the day that command selects, keeping no state of
 * its own. The result depends on whether the selection lies in the month on show; if not, movement
 * starts from that month.
 */
#include "meetingsetup/MeetingCalendarKeys.h"

namespace MeetingCalendarKeys {

namespace {

bool sameMonth(QDate a, QDate b)
{
    // Two invalid dates would otherwise compare equal, both having year 0 and month 0.
    return a.isValid() && b.isValid() && a.year() == b.year() && a.month() == b.month();
}

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

Command command(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
    case Qt::Key_Up:
        return ctrl ? Command::monthStart : Command::up;
    case Qt::Key_Down:
        return ctrl ? Command::monthEnd : Command::down;
    case Qt::Key_Left:
        // Ctrl with a sideways arrow gives no command, so the caller can leave the key to others.
        return ctrl ? Command::none : Command::left;
    case Qt::Key_Right:
        return ctrl ? Command::none : Command::right;
    case Qt::Key_PageUp:
        return Command::pageUp;
    case Qt::Key_PageDown:
        return Command::pageDown;
    default:
        return Command::none;
    }
}

QDate adjacentMonth(QDate selection, QDate visibleMonth, int offset)
{
    const QDate base = sameMonth(selection, visibleMonth) ? selection : visibleMonth;
    return base.isValid() ? base.addMonths(offset) : QDate();
}

std::optional<QDate> apply(Command command, QDate selection, QDate visibleMonth)
{
    if (!visibleMonth.isValid()) return std::nullopt;
    // With 10 March selected and April on show, the base is 1 April: down gives 8 April, left
    // gives 31 March.
    const QDate base = sameMonth(selection, visibleMonth) ? selection : firstOfMonth(visibleMonth);
    QDate next;
    switch (command) {
    case Command::none:
        return std::nullopt;
    case Command::up:
        next = base.addDays(-7);
        break;
    case Command::down:
        next = base.addDays(7);
        break;
    case Command::left:
        next = base.addDays(-1);
        break;
    case Command::right:
        next = base.addDays(1);
        break;
    case Command::pageUp:
        next = adjacentMonth(selection, visibleMonth, -1);
        break;
    case Command::pageDown:
        next = adjacentMonth(selection, visibleMonth, 1);
        break;
    case Command::monthStart:
        next = firstOfMonth(visibleMonth);
        break;
    case Command::monthEnd:
        // In a 30-day month this adds 29 days to the first.
        next = firstOfMonth(visibleMonth).addDays(visibleMonth.daysInMonth() - 1);
        break;
    }
    // A step beyond the dates QDate can hold gives an invalid day, returned as no change.
    return next.isValid() ? std::optional(next) : std::nullopt;
}

} // namespace MeetingCalendarKeys
