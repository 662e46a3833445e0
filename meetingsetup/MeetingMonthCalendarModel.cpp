/*
 * Keeps the selected day, the month on show and the marked meeting days, and builds the grid's
 * cells from them on each read. Clicks and keys both end in setSelectedDate, which also moves the
 * visible month, while the month buttons move that month alone. Changes to what the grid shows are
 * announced through cellsChanged, on which the QML bindings read the cells again.
 */
#include "meetingsetup/MeetingMonthCalendarModel.h"

#include "meetingsetup/MeetingCalendarKeys.h"
#include "meetingsetup/MeetingMonthGrid.h"

#include <QLocale>

using namespace Qt::StringLiterals;

// The visible month is computed from m_selection, so m_selection must stay declared before it.
MeetingMonthCalendarModel::MeetingMonthCalendarModel(QObject *parent)
    : QObject(parent)
    , m_selection(QDate::currentDate())
    , m_visibleMonth(m_selection.year(), m_selection.month(), 1)
{
}

// An invalid day is ignored, so text that does not parse leaves the selection as it was. Both
// members are set before any signal, so handlers never see a new day with the old month.
void MeetingMonthCalendarModel::setSelectedDate(QDate day)
{
    if (!day.isValid()) return;
    const QDate month(day.year(), day.month(), 1);
    const bool monthChanged = month != m_visibleMonth;
    m_visibleMonth = month;
    if (day != m_selection) {
        m_selection = day;
        emit selectedDateChanged();
        emit cellsChanged();
    } else if (monthChanged) {
        // Picking the selected day again after paging away brings its month back without
        // announcing a new selection.
        emit cellsChanged();
    }
}

QString MeetingMonthCalendarModel::selectedDateText() const
{
    return m_selection.toString(Qt::ISODate);
}

void MeetingMonthCalendarModel::setSelectedDateText(const QString &isoDay)
{
    setSelectedDate(QDate::fromString(isoDay, Qt::ISODate));
}

QString MeetingMonthCalendarModel::visibleMonthText() const
{
    return m_visibleMonth.toString(Qt::ISODate);
}

void MeetingMonthCalendarModel::setTimeZone(const QTimeZone &zone)
{
    // An invalid zone falls back to the system's. The marks are rebuilt because another zone can
    // move a meeting to another day.
    m_zone = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    rebuildMarks();
}

void MeetingMonthCalendarModel::setScheduledDates(const QVariantList &instants)
{
    // The instants are kept as given, so a later change of zone can work out their days afresh.
    m_scheduled = instants;
    rebuildMarks();
}

void MeetingMonthCalendarModel::rebuildMarks()
{
    m_marked.clear();
    for (const QVariant &instant : std::as_const(m_scheduled)) {
        const QDateTime at = instant.toDateTime();
        // 23:30 UTC on 18 December marks 19 December in a zone one hour ahead. Values that are no
        // valid date and time are skipped.
        if (at.isValid()) m_marked.insert(at.toTimeZone(m_zone).date());
    }
    emit cellsChanged();
}

void MeetingMonthCalendarModel::setToday(QDate today)
{
    if (!today.isValid() || std::optional(today) == m_today) return;
    m_today = today;
    emit cellsChanged();
}

QString MeetingMonthCalendarModel::todayText() const
{
    return today().toString(Qt::ISODate);
}

void MeetingMonthCalendarModel::setTodayText(const QString &isoDay)
{
    setToday(QDate::fromString(isoDay, Qt::ISODate));
}

QString MeetingMonthCalendarModel::monthTitle() const
{
    return MeetingMonthGrid::monthTitle(m_visibleMonth, QLocale());
}

QStringList MeetingMonthCalendarModel::weekdayLabels() const
{
    const QLocale locale;
    // The labels start on the same locale weekday as cells(), which keeps headings and columns in
    // line.
    return MeetingMonthGrid::weekdayLabels(locale, locale.firstDayOfWeek());
}

QVariantList MeetingMonthCalendarModel::cells() const
{
    const QLocale locale;
    // Read once, so that all cells compare with the same day even if midnight passes meanwhile.
    const QDate todayDate = today();
    QVariantList cells;
    for (const std::optional<QDate> &day : MeetingMonthGrid::dates(m_visibleMonth, locale.firstDayOfWeek())) {
        if (!day) {
            // A blank cell carries no other key, so a reader has to check "blank" first.
            cells.append(QVariantMap{{u"blank"_s, true}});
            continue;
        }
        const bool today = *day == todayDate;
        const bool meetings = m_marked.contains(*day);
        QStringList value;
        if (today) value.append(u"Today"_s);
        if (meetings) value.append(u"Meetings scheduled"_s);
        cells.append(QVariantMap{{u"blank"_s, false},
                                 {u"iso"_s, day->toString(Qt::ISODate)},
                                 {u"day"_s, day->day()},
                                 {u"selected"_s, *day == m_selection},
                                 {u"today"_s, today},
                                 {u"hasMeetings"_s, meetings},
                                 {u"accessibleName"_s, locale.toString(*day, QLocale::LongFormat)},
                                 {u"accessibleValue"_s, value.join(u", "_s)}});
    }
    return cells;
}

void MeetingMonthCalendarModel::showAdjacentMonth(int offset)
{
    // Counting from the first of the month, the result is again a first, as the comparison in
    // setSelectedDate needs.
    const QDate month = m_visibleMonth.addMonths(offset);
    if (!month.isValid()) return;
    m_visibleMonth = month;
    emit cellsChanged();
}

void MeetingMonthCalendarModel::pick(const QString &isoDay)
{
    setSelectedDateText(isoDay);
}

bool MeetingMonthCalendarModel::handleKey(int key, int modifiers)
{
    const MeetingCalendarKeys::Command command =
        MeetingCalendarKeys::command(key, Qt::KeyboardModifiers(QFlag(modifiers)));
    if (command == MeetingCalendarKeys::Command::none) return false;
    if (const std::optional<QDate> next = MeetingCalendarKeys::apply(command, m_selection, m_visibleMonth))
        setSelectedDate(*next);
    // A key that maps to a command counts as used even when the selection stays where it is.
    return true;
}
