#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class UserDefaults;

// The searchable zone list of a scheduled meeting: the current and recent zones, then every zone, each with
// its offset at the meeting's date. Choosing a zone remembers it first among the recent ones.
class MeetingTimeZoneChooserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the setup form")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    Q_PROPERTY(QString selection READ selection NOTIFY rowsChanged)
    Q_PROPERTY(bool showsRecent READ showsRecent NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList recentRows READ recentRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList matchRows READ matchRows NOTIFY rowsChanged)
public:
    explicit MeetingTimeZoneChooserModel(UserDefaults &defaults, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString selection() const { return m_selection; }
    // The meeting's zone and the instant whose offsets are shown.
    void setSelection(const QString &zone, const QDateTime &date);
    bool showsRecent() const { return m_query.isEmpty(); }
    QStringList recent() const;
    QVariantList recentRows() const;
    QVariantList matchRows() const;

    // Remembers the zone and reports the choice; the host stores it and closes the chooser.
    Q_INVOKABLE void choose(const QString &zone);

signals:
    void rowsChanged();
    void chosen(const QString &zone);

private:
    QVariantList rows(const QStringList &zones) const;

    UserDefaults &m_defaults;
    QString m_query;
    QString m_selection;
    QDateTime m_date;
};
