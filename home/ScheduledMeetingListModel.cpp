/*
 * Serves a flat list of ready-made cards to QML, one role per card field. New content enters
 * through setCards alone, which compares it with the cards held and picks the mildest notification
 * that fits: none, a data change or a full reset.
 */
#include "home/ScheduledMeetingListModel.h"

int ScheduledMeetingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant ScheduledMeetingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size()) return {};
    const MeetingHomeRules::Card &card = m_cards.at(index.row());
    switch (role) {
    case IdRole:
        return card.id;
    case TitleRole:
        return card.title;
    case ModeNameRole:
        return card.modeName;
    case HasDateRole:
        return card.hasDate;
    case BadgeTimeRole:
        return card.badgeTime;
    case BadgeSecondLineRole:
        return card.badgeSecondLine;
    case CountdownRole:
        return card.countdown;
    case DocumentCountRole:
        return card.documentCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> ScheduledMeetingListModel::roleNames() const
{
    // QML delegates bind to these names, so renaming one breaks the views that use it.
    return {{IdRole, "meetingId"},        {TitleRole, "title"},
            {ModeNameRole, "modeName"},   {HasDateRole, "hasDate"},
            {BadgeTimeRole, "badgeTime"}, {BadgeSecondLineRole, "badgeSecondLine"},
            {CountdownRole, "countdown"}, {DocumentCountRole, "documentCount"}};
}

void ScheduledMeetingListModel::setCards(const QList<MeetingHomeRules::Card> &cards)
{
    if (cards == m_cards) return;
    // Same ids in the same order: cards A, B with a new countdown on B pass, while B, A does not.
    // The sizes are compared first because std::equal would otherwise read past the end of a
    // shorter m_cards.
    const bool sameRows =
        cards.size() == m_cards.size() && std::equal(cards.begin(), cards.end(), m_cards.begin(),
                                                     [](const auto &a, const auto &b) { return a.id == b.id; });
    if (sameRows) {
        m_cards = cards;
        // Without a role list the signal covers all roles, and it spans all rows, changed or not.
        if (!m_cards.isEmpty()) emit dataChanged(index(0), index(int(m_cards.size()) - 1));
        return;
    }
    beginResetModel();
    m_cards = cards;
    endResetModel();
    emit countChanged();
}
