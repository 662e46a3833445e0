#include "records/InterviewProfileProblem.h"

#include <QDir>
#include <QFileInfo>

StorageNotice InterviewProfileProblem::notice() const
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
    case Outcome::keptSealed: {
        // A tag that does not verify cannot tell another key's seal from damage: the notice names both.
        const QString kept =
            QStringLiteral("Your saved meeting setup \u201C%1\u201D does not open with the interview key Quillet has "
                           "now: it is damaged, or sealed with another key. The default setup is used meanwhile and "
                           "your meetings are not affected.")
                .arg(QDir::toNativeSeparators(path));
        return {kept + QStringLiteral(" If your keyring holds the key it was sealed with, click Recover storage; the "
                                      "file is kept, and moved aside when a new setup is saved."),
                kept + QStringLiteral(" The file is kept, and moved aside when a new setup is saved.")};
    }
    case Outcome::sealedSetAside:
        return QStringLiteral("Your earlier meeting setup, which did not open with the interview key Quillet has now, "
                              "was moved to \u201C%1\u201D before the new one was saved. Your meetings are not "
                              "affected.")
            .arg(QDir::toNativeSeparators(asidePath));
    case Outcome::notRead: {
        const QString kept = QStringLiteral("Your saved meeting setup \u201C%1\u201D could not be read (%2). It is "
                                            "kept as it is")
                                 .arg(QDir::toNativeSeparators(path), problem);
        return {kept + QStringLiteral("; once it can be read, click Recover storage."), kept + u'.'};
    }
    }
    return {};
}
