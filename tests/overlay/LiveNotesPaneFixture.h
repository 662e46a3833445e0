#pragma once

#include "AccountFixture.h"
#include "FakeClipboard.h"

#include "chat/LiveNotesPanelState.h"
#include "records/LiveMeetingNotes.h"
#include "support/VirtualClock.h"

// The live notes pane's state over notes of its own, a fake clipboard, a virtual clock and an account
// (signed out until a test signs in).
struct LiveNotesPaneFixture {
    AccountFixture account;
    LiveMeetingNotes notes;
    FakeClipboard clipboard;
    VirtualClock clock;
    LiveNotesPanelState pane;

    LiveNotesPaneFixture()
    {
        pane.setClock(clock);
        pane.setClipboard(clipboard);
        pane.setNotes(&notes);
        pane.setSettings(account.settings.get());
        pane.setAuth(account.auth.get());
    }
};
