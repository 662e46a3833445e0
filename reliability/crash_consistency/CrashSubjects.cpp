#include "CrashSubjects.h"

#include "InterviewCheckpointSubject.h"
#include "LibrarySaveSubject.h"
#include "SettingsWriteSubject.h"

namespace CrashSubjects {

std::unique_ptr<CrashSubject> make(const QString &mode)
{
    if (mode == QLatin1String("interview")) return std::make_unique<InterviewCheckpointSubject>();
    if (mode == QLatin1String("library")) return std::make_unique<LibrarySaveSubject>();
    if (mode == QLatin1String("settings")) return std::make_unique<SettingsWriteSubject>();
    return nullptr;
}

QString title(const QString &mode)
{
    if (mode == QLatin1String("interview")) return QStringLiteral("interview-store checkpoints");
    if (mode == QLatin1String("library")) return QStringLiteral("library saves");
    return QStringLiteral("settings writes");
}

} // namespace CrashSubjects
