// AppState: exporting the meeting notes and saving an answer as the user's own.

#include "app/AppState.h"

void AppState::exportPreferredMeetingNotes()
{
    exportMeetingNotes(QStringLiteral("html"));
}

void AppState::exportAndDismissPrompt()
{
    setShowExportPrompt(false);
    exportPreferredMeetingNotes();
}

void AppState::exportMeetingNotes(const QString &)
{
    // The notes file is written by the records service, which arrives with its own change.
    setStatus(QStringLiteral("Export failed: notes export is not available in this build yet."));
}

void AppState::saveLastExchangeAsOverride(const QString &)
{
    setStatus(QStringLiteral("Saving answers is not available in this build yet."));
}
