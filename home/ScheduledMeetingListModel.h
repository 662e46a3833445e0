#pragma once

#include "home/MeetingHomeRules.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The cards of one list of scheduled meetings (the strip, a day, the undated ones), as the card view
// reads them.
class ScheduledMeetingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the meeting home")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ModeNameRole,
        HasDateRole,
        BadgeTimeRole,
        BadgeSecondLineRole,
        CountdownRole,
        DocumentCountRole
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_cards.size()); }
    const QList<MeetingHomeRules::Card> &cards() const { return m_cards; }
    // Rows whose card is unchanged keep their delegates; the rest are reset.
    void setCards(const QList<MeetingHomeRules::Card> &cards);

signals:
    void countChanged();

private:
    QList<MeetingHomeRules::Card> m_cards;
};
