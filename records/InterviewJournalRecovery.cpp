/*
 * Words the message about a recovered record. An unset lostBytes means no file stood in the
 * journal's place, so its kind is named instead of a byte count.
 */
#include "records/InterviewJournalRecovery.h"

#include <QLocale>

QString InterviewJournalRecovery::description() const
{
    const QLocale locale;
    const QString savedAt = locale.toString(keptUpTo.toLocalTime(), QLocale::ShortFormat);
    if (!lostBytes)
        return QStringLiteral("\u201C%1\u201D was recovered as it was saved at %2; its journal was %3, not a file, "
                              "and was set aside as %4.")
            .arg(title, savedAt, notAFile, asideFileName);
    // One arg call fills every placeholder in a single pass, so a title containing "%2" stays as
    // typed.
    return QStringLiteral("\u201C%1\u201D was recovered as it was saved at %2; its later changes (%3 bytes) could "
                          "not be read and are kept in %4.")
        .arg(title, savedAt, locale.toString(*lostBytes), asideFileName);
}
