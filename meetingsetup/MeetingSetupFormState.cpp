/*
 * Puts the meeting setup form between QML and the interview coordinator. Getters compute their
 * values from the coordinator's current setup, and setters go through edit(), which writes a
 * changed setup back. The coordinator's signals are joined into the one signal that makes QML read
 * every changing property again. The actions check the same conditions that enable their buttons,
 * so a call from QML cannot bypass them. Only the chooser's error text is form content kept here.
 */
#include "meetingsetup/MeetingSetupFormState.h"

#include "interview/InterviewCoordinator.h"
#include "meetingsetup/MeetingSetupLabels.h"
#include "meetingsetup/MeetingTimeZoneChooserModel.h"
#include "meetingsetup/ReadinessRowsState.h"
#include "records/MeetingTimeLabels.h"
#include "settings/AssistMode.h"
#include "support/Clock.h"

#include <QJSEngine>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// The start offered when a date is switched on: at 14:20 the form proposes 15:20.
constexpr qint64 defaultLeadSeconds = 3600;
MeetingSetupFormState *sharedState = nullptr;
} // namespace

MeetingSetupFormState::MeetingSetupFormState(InterviewCoordinator &interviews, UserDefaults &defaults, Clock &clock,
                                             QObject *parent)
    : QObject(parent)
    , m_interviews(interviews)
    , m_clock(clock)
    , m_zoneChooser(new MeetingTimeZoneChooserModel(defaults, this))
    , m_readinessRows(new ReadinessRowsState(interviews, this))
{
    // Only the first instance registers, so a second one made while it lives does not replace what
    // QML uses.
    if (!sharedState) sharedState = this;
    for (const auto signal : {&InterviewCoordinator::setupChanged, &InterviewCoordinator::readinessChanged,
                              &InterviewCoordinator::documentsChanged, &InterviewCoordinator::transitioningChanged})
        connect(&interviews, signal, this, &MeetingSetupFormState::changed);
    connect(&interviews, &InterviewCoordinator::setupChanged, this, &MeetingSetupFormState::syncZoneChooser);
    // Once an import is running, an earlier message that the chooser could not open no longer
    // applies.
    connect(&interviews, &InterviewCoordinator::documentsChanged, this, [this] {
        if (m_interviews.importingDocuments()) m_pickerError.clear();
    });
    // A zone picked in the chooser takes the same path as any other edit. The chooser then gets
    // its selection back through syncZoneChooser() when the setup changes.
    connect(m_zoneChooser, &MeetingTimeZoneChooserModel::chosen, this, &MeetingSetupFormState::setTimeZone);
    syncZoneChooser();
}

MeetingSetupFormState::~MeetingSetupFormState()
{
    // Leaves no dangling pointer behind, and lets a form state made later become the shared one.
    if (sharedState == this) sharedState = nullptr;
}

MeetingSetupFormState *MeetingSetupFormState::shared()
{
    return sharedState;
}

MeetingSetupFormState *MeetingSetupFormState::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // C++ owns.
    if (sharedState) QJSEngine::setObjectOwnership(sharedState, QJSEngine::CppOwnership);
    return sharedState;
}

// Reads, changes and writes back in one go. It does not emit changed() itself; the form refreshes
// through the coordinator's signals, so a value kept outside the setup needs its own emit.
void MeetingSetupFormState::edit(const std::function<void(InterviewSetup &)> &change)
{
    InterviewSetup setup = m_interviews.setup();
    change(setup);
    m_interviews.setSetup(setup);
}

void MeetingSetupFormState::syncZoneChooser()
{
    // A meeting without a zone or start is shown in the chooser with the system's zone and the
    // current time.
    const InterviewSetup &setup = m_interviews.setup();
    m_zoneChooser->setSelection(setup.timeZoneID.value_or(QString::fromUtf8(QTimeZone::systemTimeZoneId())),
                                setup.scheduledAt.value_or(m_clock.now()));
}

QString MeetingSetupFormState::title() const
{
    return MeetingSetupLabels::title(m_interviews.scheduling(), m_interviews.isResuming(),
                                     m_interviews.setup().meetingTitle);
}

bool MeetingSetupFormState::scheduling() const
{
    return m_interviews.scheduling();
}

QString MeetingSetupFormState::meetingTitle() const
{
    return m_interviews.setup().meetingTitle.value_or(QString());
}

void MeetingSetupFormState::setMeetingTitle(const QString &title)
{
    const QString cut = MeetingSetupLabels::meetingTitle(title);
    edit([&cut](InterviewSetup &setup) { setup.meetingTitle = cut; });
    // A longer text than was kept: the field shows what is stored.
    if (cut != title) emit changed();
}

QString MeetingSetupFormState::modeID() const
{
    return m_interviews.setup().modeID;
}

void MeetingSetupFormState::setModeID(const QString &modeID)
{
    edit([&modeID](InterviewSetup &setup) { setup.modeID = modeID; });
}

QVariantList MeetingSetupFormState::modes()
{
    QVariantList modes;
    for (const AssistMode &mode : AssistMode::selectablePresets())
        modes.append(QVariantMap{{u"id"_s, mode.id}, {u"name"_s, mode.name}});
    return modes;
}

int MeetingSetupFormState::modeIndex() const
{
    // Uses the same list, in the same order, as modes(), so the index matches the picker's row.
    const QList<AssistMode> presets = AssistMode::selectablePresets();
    for (qsizetype i = 0; i < presets.size(); ++i)
        if (presets.at(i).id == modeID()) return int(i);
    return -1;
}

bool MeetingSetupFormState::listensToAudio() const
{
    return m_interviews.setup().listensToAudio();
}

void MeetingSetupFormState::setListensToAudio(bool listens)
{
    // Setting the same value again must not throw away a readiness result that still holds.
    if (listens == listensToAudio()) return;
    edit([listens](InterviewSetup &setup) { setup.audioEnabled = listens; });
    m_interviews.invalidateReadiness();
}

QString MeetingSetupFormState::audioCaption() const
{
    return MeetingSetupLabels::audioCaption(listensToAudio());
}

QVariantList MeetingSetupFormState::documents() const
{
    QVariantList documents;
    for (const MeetingDocument &document : m_interviews.setup().attachedDocuments())
        documents.append(
            QVariantMap{{u"id"_s, document.id.toString(QUuid::WithoutBraces)}, {u"name"_s, document.name}});
    return documents;
}

bool MeetingSetupFormState::importing() const
{
    return m_interviews.importingDocuments();
}

bool MeetingSetupFormState::canAttach() const
{
    return !importing() && m_interviews.setup().attachedDocuments().size() < MeetingDocumentPolicy::maxDocuments;
}

QString MeetingSetupFormState::attachLabel() const
{
    return MeetingSetupLabels::attachButton(importing());
}

QString MeetingSetupFormState::documentError() const
{
    const QString error = m_interviews.documentError();
    // The coordinator's error wins; the chooser's message shows only when there is no other.
    return error.isEmpty() ? m_pickerError : error;
}

bool MeetingSetupFormState::hasDate() const
{
    return m_interviews.setup().scheduledAt.has_value();
}

void MeetingSetupFormState::setHasDate(bool hasDate)
{
    // Switching on a date that is already set would otherwise replace the chosen start with the
    // default one.
    if (hasDate == this->hasDate()) return;
    const QDateTime later = m_clock.now().addSecs(defaultLeadSeconds);
    edit([hasDate, &later](InterviewSetup &setup) {
        if (hasDate)
            setup.scheduledAt = later;
        else
            setup.scheduledAt.reset();
    });
}

// The day, hour and minute shown all come from here, so they agree on one zone. A start stored as
// 23:30 UTC reads as 08:30 on the next day in Tokyo.
QDateTime MeetingSetupFormState::scheduledInZone() const
{
    const InterviewSetup &setup = m_interviews.setup();
    return setup.scheduledAt.value_or(m_clock.now()).toTimeZone(MeetingSetupLabels::meetingZone(setup.timeZoneID));
}

QString MeetingSetupFormState::scheduledDay() const
{
    return scheduledInZone().date().toString(Qt::ISODate);
}

int MeetingSetupFormState::hour() const
{
    return scheduledInZone().time().hour();
}

int MeetingSetupFormState::minute() const
{
    return scheduledInZone().time().minute();
}

void MeetingSetupFormState::setScheduledTime(int year, int month, int day, int hour, int minute)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    // Impossible input such as 30 February or hour 24 is dropped before it reaches the setup.
    if (!date.isValid() || !time.isValid()) return;
    const QDateTime at(date, time, MeetingSetupLabels::meetingZone(m_interviews.setup().timeZoneID));
    if (!at.isValid()) return;
    // Stored as an instant in UTC: 09:00 in Tokyo on 1 December becomes 00:00 UTC that day.
    const QDateTime utc = at.toUTC();
    edit([&utc](InterviewSetup &setup) { setup.scheduledAt = utc; });
}

void MeetingSetupFormState::setScheduledDay(const QString &isoDay)
{
    const QDate date = QDate::fromString(isoDay, Qt::ISODate);
    // Keeps the hour and minute now shown and replaces only the day. Without a start these come
    // from the current time, so picking a day also gives the meeting a date.
    if (date.isValid()) setScheduledTime(date.year(), date.month(), date.day(), hour(), minute());
}

void MeetingSetupFormState::setScheduledClock(int hour, int minute)
{
    // The day is taken in the meeting's zone, not in UTC, as the two can differ around midnight.
    const QDate date = scheduledInZone().date();
    setScheduledTime(date.year(), date.month(), date.day(), hour, minute);
}

QString MeetingSetupFormState::timeZoneID() const
{
    return m_interviews.setup().timeZoneID.value_or(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
}

void MeetingSetupFormState::setTimeZone(const QString &zoneID)
{
    // Only the zone is changed here; the stored start is left as it is, so the same instant is
    // read as another wall-clock time.
    edit([&zoneID](InterviewSetup &setup) { setup.timeZoneID = zoneID; });
}

QString MeetingSetupFormState::timeZoneName() const
{
    // The name is asked for at the meeting's time, since a zone can have different names in summer
    // and winter.
    return MeetingSetupLabels::zoneName(MeetingSetupLabels::meetingZone(m_interviews.setup().timeZoneID),
                                        scheduledInZone(), QLocale());
}

QString MeetingSetupFormState::timeZoneOffset() const
{
    return MeetingTimeLabels::offset(MeetingSetupLabels::meetingZone(m_interviews.setup().timeZoneID),
                                     scheduledInZone());
}

QString MeetingSetupFormState::startsSummary() const
{
    const InterviewSetup &setup = m_interviews.setup();
    return MeetingSetupLabels::startsSummary(setup.scheduledAt.value_or(m_clock.now()), setup.timeZoneID);
}

bool MeetingSetupFormState::readyToStart() const
{
    return m_interviews.canStart();
}

bool MeetingSetupFormState::checkEnabled() const
{
    return !m_interviews.checking() && !importing();
}

QString MeetingSetupFormState::primaryLabel() const
{
    return MeetingSetupLabels::primaryButton(m_interviews.isResuming(), m_interviews.setup().scheduledForLater);
}

bool MeetingSetupFormState::primaryEnabled() const
{
    // Starting needs a passed start condition and nothing in progress: no check, no transition and
    // no import.
    return readyToStart() && !m_interviews.checking() && !m_interviews.transitioning() && !importing();
}

QString MeetingSetupFormState::saveLabel() const
{
    return MeetingSetupLabels::saveButton(m_interviews.isResuming());
}

bool MeetingSetupFormState::saveEnabled() const
{
    // Saving does not depend on readiness, so a meeting can be stored before its check has passed.
    return !importing() && !m_interviews.transitioning();
}

bool MeetingSetupFormState::cancelEnabled() const
{
    return !importing();
}

void MeetingSetupFormState::removeDocument(const QString &id)
{
    // The document list stays untouched while an import is running.
    if (importing()) return;
    // Text that is not a UUID becomes the null UUID, which matches no document with a real id.
    const QUuid uuid(id);
    edit([&uuid](InterviewSetup &setup) {
        if (setup.documents) setup.documents->removeIf([&uuid](const MeetingDocument &d) { return d.id == uuid; });
    });
}

void MeetingSetupFormState::chooseDocuments()
{
    if (!canAttach()) return;
    // The chooser can outlive this form, so its completion checks the guarded pointer before using
    // it. An empty list means the user cancelled, and nothing is imported.
    QPointer self(this);
    const auto completion = [self](const QList<QUrl> &files) {
        if (self && !files.isEmpty()) self->m_interviews.importDocuments(files);
    };
    // An unset callback counts as a chooser that could not be shown, just like one that returns
    // false.
    const bool shown = m_picker && m_picker(u"Add meeting documents"_s,
                                            {u"Meeting documents (*.pdf *.docx *.txt *.md *.markdown)"_s}, completion);
    m_pickerError = shown ? QString() : pickerUnavailableMessage;
    // The chooser's message is not part of the coordinator's setup, so its change has to be
    // announced here.
    emit changed();
}

void MeetingSetupFormState::checkReadiness()
{
    if (checkEnabled()) m_interviews.runReadiness(false);
}

void MeetingSetupFormState::start()
{
    if (primaryEnabled()) m_interviews.start();
}

void MeetingSetupFormState::save()
{
    if (saveEnabled()) m_interviews.saveScheduledMeeting();
}

void MeetingSetupFormState::cancel()
{
    if (cancelEnabled()) m_interviews.cancelSetup();
}

void MeetingSetupFormState::applicationActivated()
{
    // Without a probe nothing is invalidated, and an existing result stays when no grant is
    // missing.
    if (m_grantsMissing && m_grantsMissing()) m_interviews.invalidateReadiness();
}

void MeetingSetupFormState::closed()
{
    m_interviews.cancelReadiness();
}
