/*
 * Words the message about an unreadable setup. An empty asidePath marks a failed move: the text
 * then gives the file's name and the reason, and warns that the next save replaces it.
 */
#include "records/InterviewProfileRecovery.h"

#include <QDir>

QString InterviewProfileRecovery::description() const
{
    if (asidePath.isEmpty())
        return QStringLiteral(
                   "Your saved meeting setup \u201C%1\u201D could not be read, so the default setup is used; "
                   "it could not be moved aside (%2), and saving a setup will replace it. Your meetings "
                   "are not affected.")
            .arg(fileName, problem);
    return QStringLiteral("Your saved meeting setup could not be read, so the default setup is used. The damaged file "
                          "was moved to \u201C%1\u201D. Your meetings are not affected.")
        .arg(QDir::toNativeSeparators(asidePath));
}
