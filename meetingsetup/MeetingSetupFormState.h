#pragma once

#include "meetingsetup/MeetingTimeZoneChooserModel.h"
#include "meetingsetup/ReadinessRowsState.h"
#include "records/InterviewSetup.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Clock;
class InterviewCoordinator;
class QJSEngine;
class QQmlEngine;
class UserDefaults;

// The meeting setup form over the coordinator's setup: every edit is made to the setup the coordinator
// holds at that moment (never to a copy taken earlier), so what an import or another edit added meanwhile
// stays. Dates and times are edited as year, month, day, hour and minute in the meeting's own zone.
class MeetingSetupFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool scheduling READ scheduling NOTIFY changed)
    Q_PROPERTY(QString meetingTitle READ meetingTitle WRITE setMeetingTitle NOTIFY changed)
    Q_PROPERTY(QString modeID READ modeID WRITE setModeID NOTIFY changed)
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    // The row of `modes` that holds `modeID` (-1 when none does): the picker shows it from its first frame.
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY changed)
    Q_PROPERTY(bool listensToAudio READ listensToAudio WRITE setListensToAudio NOTIFY changed)
    Q_PROPERTY(QString audioCaption READ audioCaption NOTIFY changed)
    Q_PROPERTY(QVariantList documents READ documents NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(bool canAttach READ canAttach NOTIFY changed)
    Q_PROPERTY(QString attachLabel READ attachLabel NOTIFY changed)
    Q_PROPERTY(QString documentError READ documentError NOTIFY changed)
    Q_PROPERTY(bool hasDate READ hasDate WRITE setHasDate NOTIFY changed)
    Q_PROPERTY(QString scheduledDay READ scheduledDay NOTIFY changed)
    Q_PROPERTY(int hour READ hour NOTIFY changed)
    Q_PROPERTY(int minute READ minute NOTIFY changed)
    Q_PROPERTY(QString timeZoneID READ timeZoneID NOTIFY changed)
    Q_PROPERTY(QString timeZoneName READ timeZoneName NOTIFY changed)
    Q_PROPERTY(QString timeZoneOffset READ timeZoneOffset NOTIFY changed)
    Q_PROPERTY(QString startsSummary READ startsSummary NOTIFY changed)
    Q_PROPERTY(bool readyToStart READ readyToStart NOTIFY changed)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
    Q_PROPERTY(bool primaryEnabled READ primaryEnabled NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY changed)
    Q_PROPERTY(MeetingTimeZoneChooserModel *zoneChooser READ zoneChooser CONSTANT)
    Q_PROPERTY(ReadinessRowsState *readinessRows READ readinessRows CONSTANT)
public:
    // Shows a chooser of existing files titled `title`; false when it cannot be shown. `completion` gets the
    // chosen files, none when the user cancelled.
    using DocumentPicker = std::function<bool(const QString &title, const QStringList &nameFilters,
                                              std::function<void(const QList<QUrl> &)> completion)>;

    static inline const QString pickerUnavailableMessage =
        QStringLiteral("Reopen meeting setup and try adding documents again.");

    MeetingSetupFormState(InterviewCoordinator &interviews, UserDefaults &defaults, Clock &clock,
                          QObject *parent = nullptr);
    ~MeetingSetupFormState() override;

    // The first form state made (the app's), which QML gets too.
    static MeetingSetupFormState *shared();
    static MeetingSetupFormState *create(QQmlEngine *, QJSEngine *);

    void setDocumentPicker(DocumentPicker picker) { m_picker = std::move(picker); }
    // True when a grant the readiness check relies on is missing (read when the app becomes active).
    void setGrantsMissingProbe(std::function<bool()> probe) { m_grantsMissing = std::move(probe); }

    QString title() const;
    bool scheduling() const;
    QString meetingTitle() const;
    void setMeetingTitle(const QString &title);
    QString modeID() const;
    void setModeID(const QString &modeID);
    static QVariantList modes();
    int modeIndex() const;
    bool listensToAudio() const;
    void setListensToAudio(bool listens);
    QString audioCaption() const;
    QVariantList documents() const;
    bool importing() const;
    bool canAttach() const;
    QString attachLabel() const;
    QString documentError() const;
    bool hasDate() const;
    void setHasDate(bool hasDate);
    QString scheduledDay() const;
    int hour() const;
    int minute() const;
    // The meeting's start in its zone; the current time when it has none.
    QDateTime scheduledInZone() const;
    QString timeZoneID() const;
    QString timeZoneName() const;
    QString timeZoneOffset() const;
    QString startsSummary() const;
    bool readyToStart() const;
    bool checkEnabled() const;
    QString primaryLabel() const;
    bool primaryEnabled() const;
    QString saveLabel() const;
    bool saveEnabled() const;
    bool cancelEnabled() const;
    MeetingTimeZoneChooserModel *zoneChooser() const { return m_zoneChooser; }
    ReadinessRowsState *readinessRows() const { return m_readinessRows; }

    // The wall-clock time in the meeting's zone; an invalid day or time changes nothing.
    Q_INVOKABLE void setScheduledTime(int year, int month, int day, int hour, int minute);
    Q_INVOKABLE void setScheduledDay(const QString &isoDay);
    Q_INVOKABLE void setScheduledClock(int hour, int minute);
    Q_INVOKABLE void setTimeZone(const QString &zoneID);
    Q_INVOKABLE void removeDocument(const QString &id);
    Q_INVOKABLE void chooseDocuments();
    Q_INVOKABLE void checkReadiness();
    Q_INVOKABLE void start();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The app came to the front: a passed check no longer counts when a grant went missing meanwhile.
    Q_INVOKABLE void applicationActivated();
    // The form went away: a check still running stops.
    Q_INVOKABLE void closed();

signals:
    void changed();

private:
    void edit(const std::function<void(InterviewSetup &)> &change);
    void syncZoneChooser();

    InterviewCoordinator &m_interviews;
    Clock &m_clock;
    MeetingTimeZoneChooserModel *m_zoneChooser;
    ReadinessRowsState *m_readinessRows;
    DocumentPicker m_picker;
    std::function<bool()> m_grantsMissing;
    QString m_pickerError;
};
