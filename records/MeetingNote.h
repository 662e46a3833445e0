#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUuid>

// One note of the live meeting notes, as the notes service wrote it. A text that begins with "action:"
// or "decision:" (in any case) is an action item or a decision; the rest after the first colon is its body.
struct MeetingNote {
    enum class Kind { note, actionItem, decision };

    QUuid id = QUuid::createUuid();
    QString text;
    QDateTime at;

    Kind kind() const;
    QString body() const;
    // The time of day in the locale's short time format, without the date.
    QString timeLabel(const QLocale &locale = QLocale()) const;
    QString markdownLine(const QLocale &locale = QLocale()) const;

    bool operator==(const MeetingNote &) const = default;
};
