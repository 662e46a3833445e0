#include "rendering/CodeLinesModel.h"

void CodeLinesModel::setLines(const QStringList &lines)
{
    const qsizetype common = std::min(m_lines.size(), lines.size());
    for (qsizetype row = 0; row < common; ++row) {
        if (m_lines.at(row) == lines.at(row)) continue;
        m_lines[row] = lines.at(row);
        emit dataChanged(index(int(row)), index(int(row)), {TextRole});
    }
    if (lines.size() > m_lines.size()) {
        beginInsertRows({}, int(m_lines.size()), int(lines.size() - 1));
        m_lines.append(lines.sliced(m_lines.size()));
        endInsertRows();
    } else if (lines.size() < m_lines.size()) {
        beginRemoveRows({}, int(lines.size()), int(m_lines.size() - 1));
        m_lines.resize(lines.size());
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
