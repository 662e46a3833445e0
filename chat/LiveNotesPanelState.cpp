/*
 * Derives the live notes pane's texts and button states from three borrowed objects, the notes,
 * the settings and the account, each of which may be null. Nothing derived is stored: the getters
 * read the objects again each time, and the objects' signals are passed on as changed so that
 * bindings ask anew. Only the copied flag is state of its own, set by a copy and cleared through
 * the clock.
 */
#include "chat/LiveNotesPanelState.h"

#include "account/AuthService.h"
#include "chat/LiveNotesPresentation.h"
#include "overlay/OverlayUIHelpers.h"
#include "platform/Clipboard.h"
#include "records/LiveMeetingNotes.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"

namespace {

// One snapshot for all the text rules. A null account counts as signed out, null settings make
// notes unavailable, and null notes give no error and no activity.
LiveNotesPresentation::NotesState notesState(const LiveMeetingNotes *notes, const SettingsStore *settings,
                                             const AuthService *auth)
{
    const bool signedIn = auth && auth->isAuthenticated();
    return {.available = settings && LiveNotesPresentation::notesAvailable(settings->liveMeetingNotes(),
                                                                           settings->useCloudAssist(), signedIn),
            .signedIn = signedIn,
            .lastError = notes ? notes->lastError() : QString(),
            .generating = notes && notes->isGenerating(),
            .sessionActive = notes && notes->isSessionActive()};
}

} // namespace

// Clock and clipboard are borrowed pointers that start at the system ones; a replacement given
// through the setters has to outlive its use here.
LiveNotesPanelState::LiveNotesPanelState(QObject *parent)
    : QObject(parent)
    , m_clock(&Clock::system())
    , m_clipboard(&Clipboard::system())
{
}

void LiveNotesPanelState::setNotes(LiveMeetingNotes *notes)
{
    if (m_notes == notes) return;
    // Without this the replaced object's signals would still reach changed.
    if (m_notes) disconnect(m_notes, nullptr, this, nullptr);
    m_notes = notes;
    if (m_notes) {
        // These go straight to changed because there is no cached value to refresh. A getter that
        // starts to read another property of the notes needs that property's signal in this list.
        for (auto signal : {&LiveMeetingNotes::notesChanged, &LiveMeetingNotes::isGeneratingChanged,
                            &LiveMeetingNotes::lastErrorChanged, &LiveMeetingNotes::isSessionActiveChanged,
                            &LiveMeetingNotes::hasContentChanged})
            connect(m_notes, signal, this, &LiveNotesPanelState::changed);
    }
    emit inputsChanged();
    emit changed();
}

void LiveNotesPanelState::setSettings(SettingsStore *settings)
{
    if (m_settings == settings) return;
    if (m_settings) disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings) {
        connect(m_settings, &SettingsStore::liveMeetingNotesChanged, this, &LiveNotesPanelState::changed);
        connect(m_settings, &SettingsStore::useCloudAssistChanged, this, &LiveNotesPanelState::changed);
    }
    emit inputsChanged();
    emit changed();
}

void LiveNotesPanelState::setAuth(AuthService *auth)
{
    if (m_auth == auth) return;
    if (m_auth) disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth) connect(m_auth, &AuthService::isAuthenticatedChanged, this, &LiveNotesPanelState::changed);
    emit inputsChanged();
    emit changed();
}

bool LiveNotesPanelState::notesAvailable() const
{
    return notesState(m_notes, m_settings, m_auth).available;
}

QString LiveNotesPanelState::statusText() const
{
    return LiveNotesPresentation::statusText(notesState(m_notes, m_settings, m_auth));
}

bool LiveNotesPanelState::statusIsWarning() const
{
    return LiveNotesPresentation::statusIsWarning(notesState(m_notes, m_settings, m_auth));
}

QString LiveNotesPanelState::emptyText() const
{
    return LiveNotesPresentation::emptyText(notesState(m_notes, m_settings, m_auth));
}

bool LiveNotesPanelState::showsCopy() const
{
    // Copy goes by the number of notes and export by hasContent, so the two buttons need not
    // appear together.
    return m_notes && m_notes->count() > 0;
}

bool LiveNotesPanelState::showsExport() const
{
    return m_notes && m_notes->hasContent();
}

void LiveNotesPanelState::copyMarkdown()
{
    if (!m_notes || !OverlayUIHelpers::copyToPasteboard(*m_clipboard, m_notes->markdownBullets())) return;
    setCopied(true);
    // With copies at 0 and 1000 ms, the callback at 1500 ms clears the flag and the one at 2500 ms
    // finds it false already and emits nothing.
    m_clock->schedule(copiedResetMs, this, [this] { setCopied(false); });
}

void LiveNotesPanelState::copyNote(int row)
{
    // Keeps at() in range: with 3 notes, rows -1 and 3 do nothing.
    if (!m_notes || row < 0 || row >= m_notes->count()) return;
    OverlayUIHelpers::copyToPasteboard(*m_clipboard, m_notes->notes().at(row).text);
}

void LiveNotesPanelState::deleteNote(int row)
{
    if (!m_notes || row < 0 || row >= m_notes->count()) return;
    m_notes->removeNote(m_notes->notes().at(row));
}

QString LiveNotesPanelState::tagFor(int kind)
{
    // The number is cast without a range check; a kind that has no case in tag gives an empty
    // text.
    return LiveNotesPresentation::tag(MeetingNote::Kind(kind));
}

QString LiveNotesPanelState::symbolFor(int kind)
{
    return LiveNotesPresentation::symbol(MeetingNote::Kind(kind));
}

void LiveNotesPanelState::setCopied(bool copied)
{
    // The new value is stored before the signal goes out, so a slot that reads copied gets the new
    // one.
    if (std::exchange(m_copied, copied) != copied) emit copiedChanged();
}
