/*
 * Both conversions hand the work to JsonCoding, so the reference date is not repeated here.
 */
#include "support/ReferenceDate.h"

#include "support/JsonCoding.h"

ReferenceDate ReferenceDate::from(const QDateTime &date)
{
    return {JsonCoding::referenceSeconds(date)};
}

QDateTime ReferenceDate::toDateTime() const
{
    return JsonCoding::fromReferenceSeconds(seconds);
}
