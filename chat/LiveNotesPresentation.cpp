/*
 * Maps the notes state and the note kinds to texts and symbol names, keeping no state of its own.
 * Callers fill in NotesState beforehand, available included, since the text functions take that
 * flag as given.
 */
#include "chat/LiveNotesPresentation.h"

namespace LiveNotesPresentation {

bool notesAvailable(bool liveNotesSetting, bool cloudAssist, bool signedIn)
{
    return liveNotesSetting && cloudAssist && signedIn;
}

QString statusText(const NotesState &state)
{
    if (state.available) {
        // The order is the precedence: an error hides progress, and with generating and
        // sessionActive both true the line reads "Writing notes…".
        if (!state.lastError.isEmpty()) return state.lastError;
        if (state.generating) return QStringLiteral("Writing notes\u2026");
        if (state.sessionActive) return QStringLiteral("Updating about every minute");
        return QStringLiteral("Meeting ended");
    }
    // By the rule in notesAvailable, a signed-in account without notes has at least one of the two
    // settings off.
    if (state.signedIn) return QStringLiteral("Live notes are off in Settings");
    return QStringLiteral("Sign in to take live notes");
}

bool statusIsWarning(const NotesState &state)
{
    return !state.lastError.isEmpty();
}

QString emptyText(const NotesState &state)
{
    // On this path statusText gives the reason notes are unavailable and leaves lastError out.
    if (!state.available) return statusText(state);
    if (state.sessionActive)
        return QStringLiteral("Notes appear here as the meeting goes. The first ones show up about a minute after "
                              "people start talking.");
    return QStringLiteral("Start Listen and Quillet will take bullet-point notes for you.");
}

QString tag(MeetingNote::Kind kind)
{
    // Without a default label, a compiler with switch warnings on can point out a Kind added
    // later.
    switch (kind) {
    case MeetingNote::Kind::actionItem:
        return QStringLiteral("ACTION");
    case MeetingNote::Kind::decision:
        return QStringLiteral("DECISION");
    case MeetingNote::Kind::note:
        break;
    }
    return {};
}

QString symbol(MeetingNote::Kind kind)
{
    switch (kind) {
    case MeetingNote::Kind::actionItem:
        return QStringLiteral("square");
    case MeetingNote::Kind::decision:
        return QStringLiteral("checkmark.seal");
    case MeetingNote::Kind::note:
        break;
    }
    return {};
}

} // namespace LiveNotesPresentation
