#include "rendering/CodeLinesModel.h"

void CodeLinesModel::setLinesFrom(qsizetype firstRow, const QStringList &lines)
{
    firstRow = std::clamp<qsizetype>(firstRow, 0, m_lines.size());
    const qsizetype wanted = firstRow + lines.size();
    const qsizetype common = std::min(m_lines.size(), wanted);
    // Each run of changed rows is announced once: a block switching to its highlighted rows changes them all.
    qsizetype runStart = -1;
    for (qsizetype row = firstRow; row <= common; ++row) {
        const bool changed = row < common && m_lines.at(row) != lines.at(row - firstRow);
        if (changed) {
            m_lines[row] = lines.at(row - firstRow);
            if (runStart < 0) runStart = row;
        } else if (runStart >= 0) {
            emit dataChanged(index(int(runStart)), index(int(row - 1)), {TextRole});
            runStart = -1;
        }
    }
    if (wanted > m_lines.size()) {
        beginInsertRows({}, int(m_lines.size()), int(wanted - 1));
        m_lines.append(lines.sliced(m_lines.size() - firstRow));
        endInsertRows();
    } else if (wanted < m_lines.size()) {
        beginRemoveRows({}, int(wanted), int(m_lines.size() - 1));
        m_lines.resize(wanted);
        endRemoveRows();
    }
}

int CodeLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant CodeLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    switch (role) {
    case NumberRole:
        return QString::number(index.row() + 1);
    case TextRole:
        return m_lines.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> CodeLinesModel::roleNames() const
{
    return {{NumberRole, "number"}, {TextRole, "lineText"}};
}
