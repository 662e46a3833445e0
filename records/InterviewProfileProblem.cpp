#include "records/InterviewProfileProblem.h"

#include <QDir>
#include <QFileInfo>

QString InterviewProfileProblem::description() const
{
    switch (outcome) {
    case Outcome::setAside:
        return QStringLiteral("Your saved meeting setup could not be read, so the default setup is used. The damaged "
                              "file was moved to \u201C%1\u201D. Your meetings are not affected.")
            .arg(QDir::toNativeSeparators(asidePath));
    case Outcome::notMoved:
        return QStringLiteral(
                   "Your saved meeting setup \u201C%1\u201D could not be read, so the default setup is used; "
                   "it could not be moved aside (%2), and saving a setup will replace it. Your meetings "
                   "are not affected.")
            .arg(QFileInfo(path).fileName(), problem);
    case Outcome::keptSealed:
        return QStringLiteral("Your saved meeting setup \u201C%1\u201D does not open with the interview key Quillet "
                              "has now: it was sealed with another key, or it has been altered. The default setup is "
                              "used meanwhile and your meetings are not affected. If your keyring holds the key it "
                              "was sealed with, click Recover storage; the file is kept, and moved aside when a new "
                              "setup is saved.")
            .arg(QDir::toNativeSeparators(path));
    case Outcome::sealedSetAside:
        return QStringLiteral("Your earlier meeting setup, which did not open with the interview key Quillet has now, "
                              "was moved to \u201C%1\u201D before the new one was saved. Your meetings are not "
                              "affected.")
            .arg(QDir::toNativeSeparators(asidePath));
    case Outcome::notRead:
        return QStringLiteral("Your saved meeting setup \u201C%1\u201D could not be read (%2). It is kept as it is; "
                              "once it can be read, click Recover storage.")
            .arg(QDir::toNativeSeparators(path), problem);
    }
    return {};
}
