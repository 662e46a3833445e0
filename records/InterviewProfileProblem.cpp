/*
 * Turns what became of an unusable profile into the notice shown to the user: a text that may
 * offer recovery, one that does not, and the path to show. The outcome decides which fields count:
 * asidePath once the file was moved, otherwise path, with problem giving the reason where a move
 * or a read failed.
 */
#include "records/InterviewProfileProblem.h"

#include <QDir>
#include <QFileInfo>

StorageNotice InterviewProfileProblem::notice() const
{
    // The profile is named by its folder: its own name is a 64-character hash, which the notice's file gives in
    // full, with the whole path, for the user to copy.
    const QString folder = QFileInfo(path).dir().dirName();
    const QString profile = QStringLiteral("Your meeting profile in the \u201C%1\u201D folder").arg(folder);
    const QString aside = QDir::toNativeSeparators(asidePath);
    const QString own = QDir::toNativeSeparators(path);
    const QString unaffected = QStringLiteral(" Your meetings are not affected.");
    // Without a default label a compiler can warn about an Outcome that has no case; the return
    // after the switch covers values outside the enum.
    switch (outcome) {
    case Outcome::setAside: {
        // Both texts are the same for this outcome, because neither offers recovery: the default
        // setup is already in use and the old file has moved.
        const QString text =
            (notAFile ? RegularFile::notAFile(profile, *notAFile) +
                            QStringLiteral(", so the default setup is used; it was moved aside there, under another "
                                           "name.")
                      : profile + QStringLiteral(" could not be read, so the default setup is used; the damaged file "
                                                 "was moved aside there, under another name.")) +
            unaffected;
        return {text, text, aside};
    }
    case Outcome::notMoved: {
        // arg acts on the literal alone, before the joining, so a "%1" in the folder's name is not
        // taken for the placeholder.
        const QString text = profile +
                             QStringLiteral(" could not be read, so the default setup is used; it could not be moved "
                                            "aside (%1), and saving a setup will replace it.")
                                 .arg(problem) +
                             unaffected;
        return {text, text, own};
    }
    case Outcome::keptSealed: {
        // A tag that does not verify cannot tell another key's seal from damage: the notice names both.
        const QString kept = profile + QStringLiteral(" does not open with Quillet’s interview key now: it is "
                                                      "damaged, or sealed with another key. The default setup stands "
                                                      "in meanwhile; your meetings are not affected.");
        // Only the first text mentions recovery, which can help if the right key comes back.
        return {kept + QStringLiteral(" If your keyring holds that key, click Recover storage; the file is kept "
                                      "until a new setup is saved, then moved aside."),
                kept + QStringLiteral(" The file is kept until a new setup is saved, then moved aside."), own};
    }
    case Outcome::sealedSetAside: {
        // The folder comes from asidePath, since the notice is about the moved box and `path` is
        // now the new profile's place.
        const QString text =
            QStringLiteral("Your earlier meeting profile, which did not open with Quillet’s interview key, was moved "
                           "aside in the \u201C%1\u201D folder, under another name, before the new one was saved.")
                .arg(QFileInfo(asidePath).dir().dirName()) +
            unaffected;
        return {text, text, aside};
    }
    case Outcome::notRead: {
        // This text promises no default setup, in line with usesDefault, which is false for this
        // outcome alone.
        const QString kept = profile + QStringLiteral(" could not be read (%1). It is kept as it is").arg(problem);
        return {kept + QStringLiteral("; once it can be read, click Recover storage."), kept + u'.', own};
    }
    }
    return {};
}
