#include "rendering/CodeLinesModel.h"

void CodeLinesModel::setLinesFrom(qsizetype firstRow, const QStringList &lines)
{
    firstRow = std::clamp<qsizetype>(firstRow, 0, m_lines.size());
    const qsizetype wanted = firstRow + lines.size();
    const qsizetype common = std::min(m_lines.size(), wanted);
    for (qsizetype row = firstRow; row < common; ++row) {
        const QString &line = lines.at(row - firstRow);
        if (m_lines.at(row) == line) continue;
        m_lines[row] = line;
        emit dataChanged(index(int(row)), index(int(row)), {TextRole});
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
