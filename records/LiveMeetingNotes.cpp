/*
 * Collects transcript lines and turns them into notes through an asynchronous requester,
 * presenting the notes as a list model. Each ingested line goes into the stored transcript and,
 * during a session, into the pending queue; a tick loop decides when the queue is flushed as one
 * batch. One request runs at a time, guarded by the generating flag. Since the object can be reset
 * or destroyed while a coroutine is suspended, the code checks a QPointer and a generation id
 * after waiting. The character totals must change together with their lists.
 */
#include "records/LiveMeetingNotes.h"

#include "support/Clock.h"
#include "support/Text.h"

#include <QPointer>

namespace {

qint64 charactersOf(const QString &text)
{
    // The extra one stands for the line feed: lines of 2 and 1 characters count as 3 + 2 = 5.
    return Text::graphemeCount(text) + 1;
}

qint64 charactersOf(const QList<LiveMeetingNotes::Line> &lines)
{
    qint64 total = 0;
    for (const LiveMeetingNotes::Line &line : lines)
        total += line.characters;
    return total;
}

} // namespace

LiveMeetingNotes::LiveMeetingNotes(QObject *parent)
    : LiveMeetingNotes(Clock::system(), parent)
{
}

LiveMeetingNotes::LiveMeetingNotes(Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
    , m_lastFlushMs(clock.elapsedMs())
{
}

LiveMeetingNotes::~LiveMeetingNotes()
{
    stopTicks();
}

int LiveMeetingNotes::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a note, and notes have no children.
    return parent.isValid() ? 0 : count();
}

QVariant LiveMeetingNotes::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count()) return {};
    const MeetingNote &note = m_notes.at(index.row());
    switch (role) {
    case IdRole:
        return note.id.toString(QUuid::WithoutBraces);
    case TextRole:
        return note.text;
    case BodyRole:
        return note.body();
    case KindRole:
        return int(note.kind());
    case TimeLabelRole:
        return note.timeLabel();
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveMeetingNotes::roleNames() const
{
    return {
        {IdRole, "noteId"}, {TextRole, "text"}, {BodyRole, "body"}, {KindRole, "kind"}, {TimeLabelRole, "timeLabel"}};
}

QString LiveMeetingNotes::fullTranscript() const
{
    QStringList texts;
    texts.reserve(m_lines.size());
    for (const Line &line : m_lines)
        texts << line.text;
    return texts.join(u'\n');
}

QString LiveMeetingNotes::markdownBullets() const
{
    QStringList lines;
    for (const MeetingNote &note : m_notes)
        lines << note.markdownLine();
    return lines.join(u'\n');
}

void LiveMeetingNotes::removeNote(const MeetingNote &note)
{
    removeNote(note.id.toString(QUuid::WithoutBraces));
}

void LiveMeetingNotes::removeNote(const QString &id)
{
    const bool before = hasContent();
    bool removed = false;
    // Backwards, so that a removal does not shift the rows still to be visited.
    for (int row = count() - 1; row >= 0; --row) {
        if (m_notes.at(row).id.toString(QUuid::WithoutBraces) != id) continue;
        beginRemoveRows({}, row, row);
        m_notes.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (!removed) return;
    emit notesChanged();
    updateHasContent(before);
}

void LiveMeetingNotes::ingest(const QString &text)
{
    const QString trimmed = Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
    if (trimmed.isEmpty()) return;
    const bool before = hasContent();
    const Line line{m_clock.now(), trimmed, charactersOf(trimmed)};
    m_lines.append(line);
    m_lineChars += line.characters;
    // The oldest lines go first. Unlike the queue below, a single line over the limit is dropped
    // as well, leaving the store empty.
    while (m_lineChars > maxStoredTranscriptChars && !m_lines.isEmpty())
        m_lineChars -= m_lines.takeFirst().characters;
    updateHasContent(before);
    // Outside a session lines are kept for the transcript but never sent.
    if (!m_isSessionActive) return;
    m_pending.append(line);
    m_pendingChars += line.characters;
    // The newest line always stays, however long it is.
    while (m_pendingChars > maxPendingChars && m_pending.size() >= 2)
        m_pendingChars -= m_pending.takeFirst().characters;
}

void LiveMeetingNotes::beginSession()
{
    // Without an export in between, a new session continues with the earlier notes, lines and
    // queue.
    if (m_exported) reset();
    setSessionActive(true);
    m_lastFlushMs = m_clock.elapsedMs();
    // Ends an earlier loop before a new token is made, so that two loops never tick side by side.
    stopTicks();
    m_tick = CancelToken();
    runTicks(*m_tick);
}

QCoro::Task<> LiveMeetingNotes::runTicks(CancelToken token)
{
    QPointer self(this);
    // Held apart from the object, because the loop runs on across suspensions that the object may
    // not survive.
    Clock *clock = &m_clock;
    while (!token.isCancelled()) {
        co_await clock->sleep(tickMs, token);
        if (!self || token.isCancelled()) co_return;
        co_await flushIfDue(token);
        if (!self) co_return;
    }
}

QCoro::Task<> LiveMeetingNotes::flushIfDue(CancelToken token)
{
    if (m_isGenerating) co_return;
    const bool eager = m_pendingChars >= eagerFlushChars;
    // With 300 characters waiting since the session began, the ticks up to 70 s pass and the one
    // at about 80 s sends them.
    const bool timed = m_pendingChars >= minCharsForTimedFlush && m_clock.elapsedMs() - m_lastFlushMs >= idleFlushMs;
    if (eager || timed) co_await flush(1, token);
}

QCoro::Task<> LiveMeetingNotes::flush(qint64 minChars, CancelToken token)
{
    if (m_isGenerating || m_pendingChars < minChars || !m_requester || !isEnabled()) co_return;
    const QUuid generation = m_generation;
    // The queue is emptied before the request is awaited, so lines arriving meanwhile gather in a
    // new one.
    const QList<Line> batch = std::exchange(m_pending, {});
    m_pendingChars = 0;
    // Set at the attempt, not at success: a failed batch below the eager limit waits 75 s for its
    // retry, a larger one only until the next tick.
    m_lastFlushMs = m_clock.elapsedMs();
    setGenerating(true);

    Request request;
    QStringList texts;
    for (const Line &line : batch)
        texts << line.text;
    request.transcript = texts.join(u'\n');
    for (const MeetingNote &note : m_notes)
        request.previousNotes << note.text;
    request.context = contextProvider();

    QPointer self(this);
    const Requester requester = m_requester; // a copy: the hook may be replaced while the request runs
    const auto answer = co_await requester(request, token);
    // After a reset the answer belongs to nothing that is still shown.
    if (!self || generation != m_generation) co_return;
    if (answer) {
        QList<MeetingNote> written;
        // Every note of a batch carries the time of the batch's first line.
        for (const QString &text : *answer)
            written.append(MeetingNote{.text = text, .at = batch.first().at});
        appendNotes(written);
        setLastError(QString());
    } else {
        // The batch goes back in front of what arrived meanwhile, also when listening stopped and cancelled
        // the request: the last flush sends it then.
        m_pending = batch + m_pending;
        // Counted anew from both parts. The sum may exceed the queue's limit until the next line
        // is ingested and trims it.
        m_pendingChars = charactersOf(m_pending);
        if (!token.isCancelled()) setLastError(retryingText);
    }
    setGenerating(false);
}

QCoro::Task<> LiveMeetingNotes::endSession(CancelToken token)
{
    const QUuid generation = m_generation;
    // This also cancels the token that a request started by the tick was given.
    stopTicks();
    setSessionActive(false);
    QPointer self(this);
    Clock *clock = &m_clock;
    // 150 polls of 200 ms make the 30 s limit.
    for (int poll = 0; poll < finishPolls && m_isGenerating; ++poll) {
        co_await clock->sleep(finishPollMs, token);
        if (!self) co_return;
    }
    // A reset during the wait means that the queue now belongs to something else.
    if (generation != m_generation || token.isCancelled()) co_return;
    // Does nothing if the earlier request is still running after the wait.
    co_await flush(finalFlushMinChars, token);
}

void LiveMeetingNotes::reset()
{
    const bool before = hasContent();
    // From here on a running flush sees a foreign generation and returns without touching the
    // state, which is why the generating flag is cleared here.
    m_generation = QUuid::createUuid();
    setGenerating(false);
    stopTicks();
    beginResetModel();
    m_notes.clear();
    m_lines.clear();
    m_pending.clear();
    endResetModel();
    m_lineChars = 0;
    m_pendingChars = 0;
    emit notesChanged();
    setLastError(QString());
    m_exported = false;
    setSessionActive(false);
    updateHasContent(before);
}

void LiveMeetingNotes::appendNotes(const QList<MeetingNote> &notes)
{
    // An empty insertion would give the model a last row before its first.
    if (notes.isEmpty()) return;
    const bool before = hasContent();
    beginInsertRows({}, count(), count() + int(notes.size()) - 1);
    m_notes.append(notes);
    endInsertRows();
    emit notesChanged();
    updateHasContent(before);
}

void LiveMeetingNotes::setGenerating(bool generating)
{
    if (std::exchange(m_isGenerating, generating) != generating) emit isGeneratingChanged();
}

void LiveMeetingNotes::setLastError(const QString &error)
{
    if (std::exchange(m_lastError, error) != error) emit lastErrorChanged();
}

void LiveMeetingNotes::setSessionActive(bool active)
{
    if (std::exchange(m_isSessionActive, active) != active) emit isSessionActiveChanged();
}

void LiveMeetingNotes::stopTicks()
{
    // The member is emptied before the cancellation, so code that runs in response finds no active
    // tick.
    if (m_tick) std::exchange(m_tick, std::nullopt)->cancel();
}

void LiveMeetingNotes::updateHasContent(bool before)
{
    if (hasContent() != before) emit hasContentChanged();
}
