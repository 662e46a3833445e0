/*
 * Presents a contiguous window of a source model's rows, so that a view builds items just for rows
 * near the visible area. Every source row has a height, first estimated and later measured, and
 * the heights add up to the tops that place the rows. Source signals, window setters and reported
 * heights change these, and updateWindow() then inserts or removes rows until the held range
 * [m_first, m_end) matches wanted(). While m_structural is above zero a row change is under way,
 * so reported heights are queued and window updates put off.
 */
#include "rendering/VisibleRowsModel.h"

#include <QMetaObject>

#include <algorithm>

namespace {

// Used when the source has no "estimatedHeight" role, or its value is negative or not a number.
constexpr qreal fallbackEstimate = 20;
// Measured heights can move rows and make others due, which are measured in turn. The cap ends
// that loop even if the heights never settle.
constexpr int maxSettlePasses = 8;

} // namespace

VisibleRowsModel::VisibleRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VisibleRowsModel::setSource(QAbstractItemModel *source)
{
    if (source == m_source) return;
    if (m_source) m_source->disconnect(this);
    m_source = source;
    if (m_source) {
        // Looked up by name, since role numbers differ between models; -1 means the source offers
        // no estimates.
        m_estimateRole = m_source->roleNames().key(QByteArrayLiteral("estimatedHeight"), -1);
        connect(m_source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { sourceRowsInserted(first, last); });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { sourceRowsRemoved(first, last); });
        connect(m_source, &QAbstractItemModel::dataChanged, this, &VisibleRowsModel::sourceDataChanged);
        connect(m_source, &QAbstractItemModel::modelReset, this, &VisibleRowsModel::reset);
        // A new layout may reorder rows, and heights are kept by row number, so the measured ones
        // can't be carried over.
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &VisibleRowsModel::reset);
        connect(m_source, &QObject::destroyed, this, [this] { setSource(nullptr); });
    }
    reset();
    emit sourceChanged();
}

// Without bounds every source row is held, whatever the window's top and height.
void VisibleRowsModel::setBounded(bool bounded)
{
    if (bounded == m_bounded) return;
    m_bounded = bounded;
    emit windowChanged();
    updateWindow();
}

void VisibleRowsModel::setWindowTop(qreal top)
{
    if (top == m_windowTop) return;
    m_windowTop = top;
    emit windowChanged();
    updateWindow();
}

void VisibleRowsModel::setWindowHeight(qreal height)
{
    if (height == m_windowHeight) return;
    m_windowHeight = height;
    emit windowChanged();
    updateWindow();
}

qreal VisibleRowsModel::estimate(qsizetype sourceRow) const
{
    if (m_estimateRole < 0) return fallbackEstimate;
    bool ok = false;
    const qreal value = m_source->index(int(sourceRow), 0).data(m_estimateRole).toReal(&ok);
    return ok && value >= 0 ? value : fallbackEstimate;
}

// m_tops has one entry more than m_heights, the last being the total height. The entry at
// `sourceRow` must already be right, as the sums continue from it. With heights 20, 30, 10 the
// tops are 0, 20, 50, 60; if row 1 grows to 40, placing from 1 gives 0, 20, 60, 70.
void VisibleRowsModel::placeFrom(qsizetype sourceRow)
{
    // Read before the resize, which may change what the last entry is.
    const qreal before = m_tops.last();
    m_tops.resize(m_heights.size() + 1);
    for (qsizetype row = sourceRow; row < m_heights.size(); ++row)
        m_tops[row + 1] = m_tops.at(row) + m_heights.at(row);
    if (m_tops.last() != before) emit contentHeightChanged();
}

// Tells the view that held rows from this source row on have a new place or number. With rows 10
// to 14 held, a start of 12 signals view rows 2 to 4.
void VisibleRowsModel::movedFrom(qsizetype sourceRow)
{
    const qsizetype from = std::max(sourceRow, m_first);
    if (from < m_end)
        emit dataChanged(index(int(from - m_first)), index(int(m_end - m_first - 1)), {RowYRole, SourceRowRole});
}

void VisibleRowsModel::applyHeight(qsizetype sourceRow, qreal height)
{
    // A queued report can name a row that is gone by the time it is applied.
    if (sourceRow < 0 || sourceRow >= m_heights.size()) return;
    // Set even when the height is unchanged, so that later estimates no longer replace it.
    m_measured[sourceRow] = true;
    if (m_heights.at(sourceRow) == height) return;
    m_heights[sourceRow] = height;
    placeFrom(sourceRow);
    // The row's own top stays; just the rows below it move.
    movedFrom(sourceRow + 1);
}

void VisibleRowsModel::setRowHeight(int sourceRow, qreal height)
{
    // Items report their heights while they are being made; their places change once that is over.
    if (m_structural > 0) {
        m_pendingHeights.append({sourceRow, height});
        return;
    }
    applyHeight(sourceRow, height);
    // Which rows are due may change with the places; the items that report are not removed under them.
    scheduleUpdate();
}

// Joins any number of requests into one update on the next pass of the event loop.
void VisibleRowsModel::scheduleUpdate()
{
    if (m_updateScheduled) return;
    m_updateScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so that updateWindow() can schedule another run if it has to put
            // itself off.
            m_updateScheduled = false;
            updateWindow();
        },
        Qt::QueuedConnection);
}

// Gives the due rows as a half-open range. With three rows of height 20, a `top` of 20 and a
// `bottom` of 40 yield {1, 2}: row 0 ends exactly at `top` and row 2 starts exactly at `bottom`,
// so neither is due.
VisibleRowsModel::Range VisibleRowsModel::wanted() const
{
    const qsizetype count = m_heights.size();
    if (!m_bounded) return {0, count};
    const qreal top = m_windowTop - overscan;
    const qreal bottom = m_windowTop + m_windowHeight + overscan;
    // Nothing is due when there are no rows, or when the widened window lies wholly above or below
    // them or has no extent.
    if (count == 0 || bottom <= 0 || top >= m_tops.last() || bottom <= top) return {0, 0};
    // The first row that ends below `top`, and the first row that starts at or below `bottom`.
    const auto begin = m_tops.cbegin() + 1;
    const auto end = m_tops.cbegin() + count + 1;
    const qsizetype first = std::upper_bound(begin, end, top) - begin;
    const qsizetype last = std::lower_bound(m_tops.cbegin(), m_tops.cbegin() + count, bottom) - m_tops.cbegin();
    return {first, std::max(first, last)};
}

void VisibleRowsModel::updateWindow()
{
    // Inserting or removing rows can run view code that moves the window and lands here again; a
    // nested row change would break the begin/end pairing.
    if (m_updating || m_structural > 0) {
        scheduleUpdate();
        return;
    }
    m_updating = true;
    for (int pass = 0; pass < maxSettlePasses; ++pass) {
        const Range want = wanted();
        if (want == Range{m_first, m_end}) break;
        ++m_structural;
        // No overlap with the held rows, so all of them are replaced.
        if (want.first >= m_end || want.end <= m_first || m_first == m_end) {
            if (m_end > m_first) {
                beginRemoveRows({}, 0, int(m_end - m_first - 1));
                // The range changes between the begin and end calls, so that rowCount() is right
                // when the view reacts to the end call.
                m_first = m_end = want.first;
                endRemoveRows();
            }
            // Also moves a window that was already empty; otherwise the rows inserted next would
            // map to the wrong source rows.
            m_first = m_end = want.first;
            if (want.end > want.first) {
                beginInsertRows({}, 0, int(want.end - want.first - 1));
                m_end = want.end;
                endInsertRows();
            }
        } else {
            // Overlapping ranges drop rows at both ends before adding any, so shared rows keep
            // their items. From [10, 20) to [15, 25), view rows 0 to 4 go, then rows 5 to 9 are
            // inserted.
            if (want.end < m_end) {
                beginRemoveRows({}, int(want.end - m_first), int(m_end - m_first - 1));
                m_end = want.end;
                endRemoveRows();
            }
            if (want.first > m_first) {
                beginRemoveRows({}, 0, int(want.first - m_first - 1));
                m_first = want.first;
                endRemoveRows();
            }
            if (want.first < m_first) {
                beginInsertRows({}, 0, int(m_first - want.first - 1));
                m_first = want.first;
                endInsertRows();
            }
            if (want.end > m_end) {
                beginInsertRows({}, int(m_end - m_first), int(want.end - m_first - 1));
                m_end = want.end;
                endInsertRows();
            }
        }
        // Lowered before the queued heights are applied and the next pass compares ranges again.
        --m_structural;
        // The new items have laid themselves out: place the rows by their heights, then look again.
        for (const auto &[row, height] : std::exchange(m_pendingHeights, {}))
            applyHeight(row, height);
    }
    m_updating = false;
}

void VisibleRowsModel::reset()
{
    beginResetModel();
    ++m_structural;
    const qsizetype count = m_source ? m_source->rowCount() : 0;
    m_heights.resize(count);
    m_measured.fill(false, count);
    for (qsizetype row = 0; row < count; ++row)
        m_heights[row] = estimate(row);
    // placeFrom() needs an entry to start from, and with no rows this single zero is the total
    // height.
    m_tops = {0.0};
    placeFrom(0);
    // The view sees an empty model at the end of the reset; updateWindow() then inserts the due
    // rows.
    m_first = m_end = 0;
    --m_structural;
    // Queued heights belong to the old rows.
    m_pendingHeights.clear();
    endResetModel();
    // placeFrom() compared with zero, not with the total before the reset, so a drop to zero would
    // otherwise go unreported.
    emit contentHeightChanged();
    updateWindow();
}

void VisibleRowsModel::sourceRowsInserted(int first, int last)
{
    const qsizetype count = last - first + 1;
    QList<qreal> heights;
    for (int row = first; row <= last; ++row)
        heights.append(estimate(row));
    m_heights.insert(first, count, 0.0);
    m_measured.insert(first, count, false);
    for (qsizetype i = 0; i < count; ++i)
        m_heights[first + i] = heights.at(i);
    // Placed before the view hears of the rows, so that items made during the insertion read their
    // right tops.
    placeFrom(first);
    ++m_structural;
    // With [5, 10) held, two rows inserted at 3 shift the range to [7, 12). Inserted at 7 they
    // become view rows 2 and 3, and the range grows to [5, 12).
    if (first <= m_first && m_end > m_first) {
        // Before the held rows: they keep their items and move down.
        m_first += count;
        m_end += count;
        movedFrom(m_first);
    } else if (first > m_first && first <= m_end) {
        // Among or right after the held rows: they are held too, the window settles below.
        beginInsertRows({}, int(first - m_first), int(first - m_first + count - 1));
        m_end += count;
        endInsertRows();
        movedFrom(first + count);
    }
    --m_structural;
    for (const auto &[row, height] : std::exchange(m_pendingHeights, {}))
        applyHeight(row, height);
    updateWindow();
}

// Cuts the removed rows out of the held range, then shifts what is left. With [5, 10) held and
// rows 3 to 6 removed, view rows 0 and 1 go, leaving [5, 8); two removed rows stood before the
// range, so it ends as [3, 6).
void VisibleRowsModel::sourceRowsRemoved(int first, int last)
{
    const qsizetype count = last - first + 1;
    m_heights.remove(first, count);
    m_measured.remove(first, count);
    ++m_structural;
    const qsizetype cutFirst = std::max<qsizetype>(first, m_first);
    const qsizetype cutEnd = std::min<qsizetype>(last + 1, m_end);
    if (cutEnd > cutFirst) {
        beginRemoveRows({}, int(cutFirst - m_first), int(cutEnd - m_first - 1));
        m_end -= cutEnd - cutFirst;
        endRemoveRows();
    }
    // Removed rows before the held ones move them up.
    const qsizetype before = std::max<qsizetype>(0, std::min<qsizetype>(last + 1, m_first) - first);
    m_first -= before;
    m_end -= before;
    --m_structural;
    placeFrom(first);
    movedFrom(first);
    updateWindow();
}

void VisibleRowsModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                         const QList<int> &roles)
{
    // A row not yet laid out takes its new estimate.
    if (m_estimateRole >= 0 && (roles.isEmpty() || roles.contains(m_estimateRole))) {
        qsizetype firstMoved = -1;
        for (int row = topLeft.row(); row <= bottomRight.row() && row < m_heights.size(); ++row) {
            if (m_measured.at(row)) continue;
            const qreal height = estimate(row);
            if (height == m_heights.at(row)) continue;
            m_heights[row] = height;
            // Rows are visited in ascending order, so this is the lowest changed row and one
            // placement from it covers the rest.
            if (firstMoved < 0) firstMoved = row;
        }
        if (firstMoved >= 0) {
            placeFrom(firstMoved);
            movedFrom(firstMoved + 1);
            scheduleUpdate();
        }
    }
    // Passes on the part of the change that touches held rows, in view row numbers; with no
    // overlap nothing is emitted.
    const qsizetype from = std::max<qsizetype>(topLeft.row(), m_first);
    const qsizetype to = std::min<qsizetype>(bottomRight.row() + 1, m_end);
    if (to > from) emit dataChanged(index(int(from - m_first)), index(int(to - m_first - 1)), roles);
}

int VisibleRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_end - m_first);
}

QVariant VisibleRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    // View rows count from the start of the window, source rows from the start of the source.
    const qsizetype row = m_first + index.row();
    switch (role) {
    case SourceRowRole:
        return int(row);
    case RowYRole:
        return m_tops.at(row);
    default:
        return m_source ? m_source->index(int(row), 0).data(role) : QVariant();
    }
}

// The source's roles keep their numbers, because data() hands unknown roles straight to the
// source.
QHash<int, QByteArray> VisibleRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = m_source ? m_source->roleNames() : QHash<int, QByteArray>();
    names.insert(SourceRowRole, "sourceRow");
    names.insert(RowYRole, "rowY");
    return names;
}
