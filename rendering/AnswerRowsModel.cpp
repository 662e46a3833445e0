/*
 * Flattens the body's stack of blocks into one list of rows by keeping, for each block, its row
 * count and the flat row it starts at. Changes come from two levels: the body reports blocks added
 * or removed, and each prose block reports its own lines, which are shifted by the block's start
 * and announced again. Each change of row counts must be followed by a renumbering of the later
 * blocks before the insert or removal is ended, since lookups rely on those starts. Reads go the
 * other way, from a flat row to its block and line, and then to the child model or the body.
 */
#include "rendering/AnswerRowsModel.h"

#include "rendering/AnswerBodyModel.h"
#include "rendering/CodeBlockModel.h"
#include "rendering/ProseLinesModel.h"

namespace {

// Rough figures for a row not yet laid out: a line of 12-point text holds some 80 characters of the
// column and is 17 points high; a code block adds its header to its capped body.
constexpr qreal proseLineHeight = 17;
// Used as a divisor that rounds up, so it must stay above zero.
constexpr qsizetype charactersPerLine = 80;
constexpr qreal codeHeaderHeight = 32;

} // namespace

AnswerRowsModel::AnswerRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// The old body and its blocks are disconnected before the new one is connected, so a late signal
// from them cannot change rows that now belong to another body. Setting the same body again does
// nothing and emits nothing.
void AnswerRowsModel::setBody(AnswerBodyModel *body)
{
    if (body == m_body) return;
    if (m_body) m_body->disconnect(this);
    for (const Block &block : std::as_const(m_blocks))
        block.model->disconnect(this);
    m_body = body;
    if (m_body) {
        connect(m_body, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { insertBlocks(first, last); });
        // Removal is handled before it happens, while the body still holds the child models that
        // have to be disconnected. Insertion is handled afterwards, because the new models can
        // only be asked for once they are in the body.
        connect(m_body, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { removeBlocks(first, last); });
        connect(m_body, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    // Opacity belongs to the whole block, so a change to one body row is passed on
                    // to all the flat rows of that block. A block without rows has no valid range
                    // to announce and is passed over.
                    for (int block = topLeft.row(); block <= bottomRight.row() && block < m_blocks.size(); ++block) {
                        const Block &b = m_blocks.at(block);
                        if (b.rows > 0)
                            emit dataChanged(index(int(b.firstRow)), index(int(b.firstRow + b.rows - 1)),
                                             {BlockOpacityRole});
                    }
                });
        connect(m_body, &QAbstractItemModel::modelReset, this, &AnswerRowsModel::rebuild);
        connect(m_body, &QObject::destroyed, this, [this] { setBody(nullptr); });
    }
    rebuild();
    emit bodyChanged();
}

// The `code` flag must be set before this is called, as it alone decides the cast. A code block
// counts as one row however many lines it has.
qsizetype AnswerRowsModel::rowsOf(const Block &block) const
{
    if (block.code) return 1;
    return static_cast<const ProseLinesModel *>(block.model)->rowCount();
}

// Binary search over the starting rows, which never decrease. An empty block starts where the next
// one does, so taking the last match lands on the block that really holds the row: blocks of 3, 0
// and 2 rows start at 0, 3 and 3, and row 3 gives block 2.
qsizetype AnswerRowsModel::blockAt(qsizetype row) const
{
    // The last block whose first row is at or before `row`, skipping blocks without rows.
    auto it = std::upper_bound(m_blocks.cbegin(), m_blocks.cend(), row,
                               [](qsizetype value, const Block &block) { return value < block.firstRow; });
    qsizetype block = std::distance(m_blocks.cbegin(), it) - 1;
    while (block > 0 && m_blocks.at(block).rows == 0)
        --block;
    return block;
}

// Needs the blocks before `block` to be numbered already, and their row counts to be current.
// Blocks of 3, 1 and 2 rows get the starts 0, 3 and 4 and a total of 6. `block` may be one past
// the last block: then no start changes and only the total is taken anew.
void AnswerRowsModel::renumberFrom(qsizetype block)
{
    qsizetype row = block > 0 ? m_blocks.at(block - 1).firstRow + m_blocks.at(block - 1).rows : 0;
    for (qsizetype b = block; b < m_blocks.size(); ++b) {
        m_blocks[b].firstRow = row;
        row += m_blocks.at(b).rows;
    }
    m_rowCount = row;
}

qsizetype AnswerRowsModel::indexOfModel(const QObject *model) const
{
    // The block that changes is nearly always the last one, where the answer grows.
    for (qsizetype b = m_blocks.size() - 1; b >= 0; --b)
        if (m_blocks.at(b).model == model) return b;
    return -1;
}

// The handlers capture the model and look up its position when they run, because blocks inserted
// or removed earlier in the list would make a captured position stale. A model no longer in the
// list gives -1 and is ignored.
void AnswerRowsModel::watch(qsizetype blockIndex)
{
    QObject *model = m_blocks.at(blockIndex).model;
    if (m_blocks.at(blockIndex).code) {
        connect(static_cast<CodeBlockModel *>(model), &CodeBlockModel::lineCountChanged, this, [this, model] {
            const qsizetype b = indexOfModel(model);
            if (b < 0) return;
            const QModelIndex row = index(int(m_blocks.at(b).firstRow));
            emit dataChanged(row, row, {EstimatedHeightRole});
        });
        return;
    }
    auto *prose = static_cast<ProseLinesModel *>(model);
    connect(prose, &QAbstractItemModel::rowsInserted, this, [this, model](const QModelIndex &, int first, int last) {
        const qsizetype b = indexOfModel(model);
        if (b < 0) return;
        const qsizetype at = m_blocks.at(b).firstRow + first;
        beginInsertRows({}, int(at), int(at + last - first));
        m_blocks[b].rows += last - first + 1;
        renumberFrom(b + 1);
        endInsertRows();
        // A block's first row carries the gap above the block: the row that had it may have moved.
        if (first == 0 && m_blocks.at(b).rows > last - first + 1) {
            const QModelIndex moved = index(int(at + last - first + 1));
            emit dataChanged(moved, moved, {BlockGapRole, TopGapRole});
        }
    });
    connect(prose, &QAbstractItemModel::rowsRemoved, this, [this, model](const QModelIndex &, int first, int last) {
        const qsizetype b = indexOfModel(model);
        if (b < 0) return;
        const qsizetype at = m_blocks.at(b).firstRow + first;
        beginRemoveRows({}, int(at), int(at + last - first));
        m_blocks[b].rows -= last - first + 1;
        renumberFrom(b + 1);
        endRemoveRows();
        // The line that moved up to the front of the block now carries the block's gap. If the
        // block lost its last line, there is no such row to announce.
        if (first == 0 && m_blocks.at(b).rows > 0) {
            const QModelIndex moved = index(int(at));
            emit dataChanged(moved, moved, {BlockGapRole, TopGapRole});
        }
    });
    connect(prose, &QAbstractItemModel::dataChanged, this,
            [this, model](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &) {
                const qsizetype b = indexOfModel(model);
                if (b < 0) return;
                const qsizetype first = m_blocks.at(b).firstRow;
                // No roles are named, which tells views that any of them may have changed. The
                // estimated height depends on the text length, which has no role of its own here.
                emit dataChanged(index(int(first + topLeft.row())), index(int(first + bottomRight.row())));
            });
    // A reset does not say which lines went or came, so the whole list is built again.
    connect(prose, &ProseLinesModel::modelReset, this, &AnswerRowsModel::rebuild);
}

void AnswerRowsModel::insertBlocks(int first, int last)
{
    QList<Block> added;
    qsizetype rows = 0;
    for (int row = first; row <= last; ++row) {
        QObject *model = m_body->block(row);
        const bool code = qobject_cast<CodeBlockModel *>(model) != nullptr;
        Block block{model, code, 0, 0};
        block.rows = rowsOf(block);
        rows += block.rows;
        added.append(block);
    }
    // The new rows go where the block now at `first` starts, or at the end when the blocks are
    // appended. This is read before the list changes.
    const qsizetype at = first < m_blocks.size() ? m_blocks.at(first).firstRow : m_rowCount;
    // Blocks that have no lines yet still enter the list and are watched, but Qt's insert call
    // needs at least one row, so nothing is announced for them.
    const bool announce = rows > 0;
    if (announce) beginInsertRows({}, int(at), int(at + rows - 1));
    m_blocks.insert(first, added.size(), Block{});
    for (qsizetype i = 0; i < added.size(); ++i)
        m_blocks[first + i] = added.at(i);
    renumberFrom(first);
    for (int b = first; b <= last; ++b)
        watch(b);
    if (announce) endInsertRows();
    // The row after the new blocks, if any, now has a block above it.
    if (first == 0 && last + 1 < m_blocks.size() && m_blocks.at(last + 1).rows > 0) {
        const QModelIndex moved = index(int(m_blocks.at(last + 1).firstRow));
        emit dataChanged(moved, moved, {BlockGapRole});
    }
}

void AnswerRowsModel::removeBlocks(int first, int last)
{
    if (first >= m_blocks.size()) return;
    last = std::min<int>(last, int(m_blocks.size() - 1));
    const qsizetype from = m_blocks.at(first).firstRow;
    // With blocks of 3, 0 and 2 rows, removing the last two gives 3 and 5, so rows 3 to 4 go. If
    // all the removed blocks are empty, both ends are equal and no removal is announced.
    const qsizetype to = m_blocks.at(last).firstRow + m_blocks.at(last).rows; // one past
    for (int b = first; b <= last; ++b)
        m_blocks.at(b).model->disconnect(this);
    if (to > from) beginRemoveRows({}, int(from), int(to - 1));
    m_blocks.remove(first, last - first + 1);
    renumberFrom(first);
    if (to > from) endRemoveRows();
    if (first == 0 && !m_blocks.isEmpty() && m_blocks.first().rows > 0) {
        const QModelIndex moved = index(0);
        emit dataChanged(moved, moved, {BlockGapRole});
    }
}

void AnswerRowsModel::rebuild()
{
    beginResetModel();
    // A model that is still in the body is watched again below; without this its handlers would
    // run twice for each signal and count its lines twice.
    for (const Block &block : std::as_const(m_blocks))
        block.model->disconnect(this);
    m_blocks.clear();
    m_rowCount = 0;
    if (m_body) {
        for (int row = 0; row < m_body->rowCount(); ++row) {
            QObject *model = m_body->block(row);
            Block block{model, qobject_cast<CodeBlockModel *>(model) != nullptr, 0, 0};
            block.rows = rowsOf(block);
            m_blocks.append(block);
            watch(m_blocks.size() - 1);
        }
        renumberFrom(0);
    }
    endResetModel();
}

int AnswerRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rowCount);
}

QVariant AnswerRowsModel::data(const QModelIndex &index, int role) const
{
    // An index outside the list must stop here: with no blocks, the lookup below would give -1 and
    // read before the start of the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const qsizetype b = blockAt(index.row());
    const Block &block = m_blocks.at(b);
    const qsizetype line = index.row() - block.firstRow;
    switch (role) {
    case KindRole:
        return block.code ? QStringLiteral("code") : QStringLiteral("prose");
    case BlockRole:
        return QVariant::fromValue(block.model);
    case BlockOpacityRole:
        // Blocks and body rows correspond one to one, so the block's position is also its row in
        // the body.
        return m_body ? m_body->index(int(b)).data(AnswerBodyModel::BlockOpacityRole) : QVariant(1.0);
    case BlockGapRole:
        return b > 0 && line == 0 ? blockSpacing : 0.0;
    case EstimatedHeightRole: {
        if (block.code) {
            return codeHeaderHeight + static_cast<const CodeBlockModel *>(block.model)->cappedBodyHeight() +
                   (b > 0 ? blockSpacing : 0.0);
        }
        const auto *prose = static_cast<const ProseLinesModel *>(block.model);
        const qsizetype length = prose->index(int(line)).data(ProseLinesModel::TextLengthRole).toLongLong();
        // Rounds up, with at least one line for empty text: 0 and 80 characters give 1 line, 81
        // give 2. With a top gap of 0, 81 characters at the start of a later block come to 2 * 17
        // + 12 = 46.
        const qreal lines = qreal(std::max<qsizetype>(1, (length + charactersPerLine - 1) / charactersPerLine));
        return prose->index(int(line)).data(ProseLinesModel::TopGapRole).toReal() + lines * proseLineHeight +
               (b > 0 && line == 0 ? blockSpacing : 0.0);
    }
    default:
        break;
    }
    if (block.code) {
        // A code row has no prose: plain values, so a delegate's typed properties take them.
        switch (role) {
        case HtmlRole:
            return QString();
        case BulletRole:
        case HangsRole:
            return false;
        case IndentRole:
        case TopGapRole:
            return 0.0;
        default:
            return {};
        }
    }
    const auto *prose = static_cast<const ProseLinesModel *>(block.model);
    const QModelIndex source = prose->index(int(line));
    switch (role) {
    case HtmlRole:
        return source.data(ProseLinesModel::HtmlRole);
    case BulletRole:
        return source.data(ProseLinesModel::BulletRole);
    case IndentRole:
        return source.data(ProseLinesModel::IndentRole);
    case TopGapRole:
        return source.data(ProseLinesModel::TopGapRole);
    case HangsRole:
        return source.data(ProseLinesModel::HangsRole);
    default:
        return {};
    }
}

QHash<int, QByteArray> AnswerRowsModel::roleNames() const
{
    return {{KindRole, "kind"},
            {BlockRole, "block"},
            {BlockOpacityRole, "blockOpacity"},
            {BlockGapRole, "blockGap"},
            {HtmlRole, "html"},
            {BulletRole, "isBullet"},
            {IndentRole, "indent"},
            {TopGapRole, "topGap"},
            {HangsRole, "hangs"},
            {EstimatedHeightRole, "estimatedHeight"}};
}
