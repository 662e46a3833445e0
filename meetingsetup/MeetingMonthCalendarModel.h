#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The month calendar's state: the selected day, the month on show, the days that hold meetings, and the
// cells drawn for that month. Days travel to QML as ISO texts ("2026-12-18"): a QML date is an instant in
// local time, and a day is not. The selection is the only thing a host reads back.
class MeetingMonthCalendarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedDate READ selectedDateText WRITE setSelectedDateText NOTIFY selectedDateChanged)
    Q_PROPERTY(QString visibleMonth READ visibleMonthText NOTIFY cellsChanged)
    Q_PROPERTY(QVariantList scheduledDates READ scheduledDates WRITE setScheduledDates NOTIFY cellsChanged)
    Q_PROPERTY(QString today READ todayText WRITE setTodayText NOTIFY cellsChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY cellsChanged)
    Q_PROPERTY(QStringList weekdayLabels READ weekdayLabels CONSTANT)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY cellsChanged)
public:
    explicit MeetingMonthCalendarModel(QObject *parent = nullptr);

    QDate selectedDate() const { return m_selection; }
    // Selecting a day brings its month on show.
    void setSelectedDate(QDate day);
    QDate visibleMonth() const { return m_visibleMonth; }
    // The zone that decides which day a meeting falls on; the system's unless set.
    void setTimeZone(const QTimeZone &zone);
    QVariantList scheduledDates() const { return m_scheduled; }
    void setScheduledDates(const QVariantList &instants);
    // Today as the calendar shows it: the current date unless a test fixes one.
    QDate today() const { return m_today.value_or(QDate::currentDate()); }
    void setToday(QDate today);
    QString monthTitle() const;
    QStringList weekdayLabels() const;
    QVariantList cells() const;

    // The month buttons: another month on show, the selection untouched.
    Q_INVOKABLE void showAdjacentMonth(int offset);
    // A click on a day.
    Q_INVOKABLE void pick(const QString &isoDay);
    // A key pressed while the grid has focus; false when the grid does not use it.
    Q_INVOKABLE bool handleKey(int key, int modifiers);

signals:
    void selectedDateChanged();
    void cellsChanged();

private:
    QString selectedDateText() const;
    void setSelectedDateText(const QString &isoDay);
    QString visibleMonthText() const;
    QString todayText() const;
    void setTodayText(const QString &isoDay);
    void rebuildMarks();

    QDate m_selection;
    QDate m_visibleMonth;
    std::optional<QDate> m_today;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QVariantList m_scheduled;
    QSet<QDate> m_marked;
};
