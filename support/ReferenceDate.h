#pragma once

#include <QDateTime>

// A moment as seconds since 2001-01-01 00:00:00 UTC, held as the 64-bit floating-point number a stored
// file holds, so that a date read and written again keeps every digit (a QDateTime keeps milliseconds).
struct ReferenceDate {
    double seconds = 0.0;

    static ReferenceDate from(const QDateTime &date);
    QDateTime toDateTime() const; // to the nearest millisecond

    friend auto operator<=>(const ReferenceDate &, const ReferenceDate &) = default;
};
