/*
 * Turns a mode name into the store to test and into the wording for its figures. Only make rejects
 * an unknown name: title falls through to the settings wording and stageTitle to an empty string.
 * A new mode therefore needs its own branch in make and title, and an entry in the list of modes.
 */
#include "CrashSubjects.h"

#include "InterviewCheckpointSubject.h"
#include "LibraryImportSubject.h"
#include "LibrarySaveSubject.h"
#include "SettingsWriteSubject.h"

namespace CrashSubjects {

std::unique_ptr<CrashSubject> make(const QString &mode)
{
    // Compacts at versions 50, 100 and so on, with an empty job description, so the saves between
    // them are checkpoints alone.
    if (mode == QLatin1String("interview")) return std::make_unique<InterviewCheckpointSubject>(50, 0);
    // Every version a meeting's end: its checkpoint, then the compaction into a new snapshot, which a
    // long job description makes the longer step.
    if (mode == QLatin1String("interview-end")) return std::make_unique<InterviewCheckpointSubject>(1, 400'000);
    if (mode == QLatin1String("library")) return std::make_unique<LibrarySaveSubject>();
    if (mode == QLatin1String("imports")) return std::make_unique<LibraryImportSubject>();
    if (mode == QLatin1String("settings")) return std::make_unique<SettingsWriteSubject>();
    // The caller has to test for this before using the subject.
    return nullptr;
}

QString title(const QString &mode)
{
    if (mode == QLatin1String("interview")) return QStringLiteral("interview-store checkpoints");
    if (mode == QLatin1String("interview-end")) return QStringLiteral("meeting ends (checkpoint and compaction)");
    if (mode == QLatin1String("library")) return QStringLiteral("library saves");
    if (mode == QLatin1String("imports")) return QStringLiteral("library imports");
    return QStringLiteral("settings writes");
}

QString stageTitle(const QString &mode)
{
    if (mode == QLatin1String("interview-end")) return QStringLiteral("inside the compaction");
    if (mode == QLatin1String("imports")) return QStringLiteral("while re-embedding");
    return QString();
}

} // namespace CrashSubjects
