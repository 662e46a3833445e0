#include "records/InterviewJournalRecovery.h"

#include <QLocale>

QString InterviewJournalRecovery::description() const
{
    const QLocale locale;
    return QStringLiteral("\u201C%1\u201D was recovered as it was saved at %2; its later changes (%3 bytes) could "
                          "not be read and are kept in %4.")
        .arg(title, locale.toString(keptUpTo.toLocalTime(), QLocale::ShortFormat), locale.toString(lostBytes),
             asideFileName);
}
