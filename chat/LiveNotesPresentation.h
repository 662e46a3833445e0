#pragma once

#include "records/MeetingNote.h"

#include <QString>

// What the live notes pane says: whether notes can be taken now, its one-line status and the sentence
// of its empty state.
namespace LiveNotesPresentation {

bool notesAvailable(bool liveNotesSetting, bool cloudAssist, bool signedIn);

struct NotesState {
    bool available = false;
    bool signedIn = false;
    QString lastError; // empty when there is none
    bool generating = false;
    bool sessionActive = false;
};

QString statusText(const NotesState &state);
// The status shows in the warning colour whenever a notes request failed, whatever it says.
bool statusIsWarning(const NotesState &state);
QString emptyText(const NotesState &state);

// "ACTION", "DECISION", or empty for a plain note.
QString tag(MeetingNote::Kind kind);
// The row's symbol; empty for a plain note, which shows a dot.
QString symbol(MeetingNote::Kind kind);

} // namespace LiveNotesPresentation
