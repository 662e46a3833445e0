#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One row of the trust panel; `status` is "" when the row has none.
struct TrustPanelRow {
    Q_GADGET
    QML_VALUE_TYPE(trustPanelRow)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
public:
    QString symbol;
    QString label;
    QString detail;
    QString status;
};

// The trust panel's three rows: what the app reaches into and when. The meeting-audio row's status is the
// real capture state rather than a fixed word, so it never says "Off" while the app is listening.
class TrustPanelContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool meetingListening READ meetingListening WRITE setMeetingListening NOTIFY rowsChanged)
    Q_PROPERTY(bool systemAudioActive READ systemAudioActive WRITE setSystemAudioActive NOTIFY rowsChanged)
    // TrustPanelRow values.
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY rowsChanged)
public:
    using Row = TrustPanelRow;

    using QObject::QObject;

    static QList<Row> rows(bool meetingListening, bool systemAudioActive);
    static QString meetingAudioStatus(bool meetingListening, bool systemAudioActive);
    // What assistive technologies read as the row's value: status, ". ", detail.
    Q_INVOKABLE static QString accessibleValue(const QString &status, const QString &detail);

    bool meetingListening() const { return m_meetingListening; }
    void setMeetingListening(bool listening);
    bool systemAudioActive() const { return m_systemAudioActive; }
    void setSystemAudioActive(bool active);
    QVariantList rowList() const;

signals:
    void rowsChanged();

private:
    bool m_meetingListening = false;
    bool m_systemAudioActive = false;
};
