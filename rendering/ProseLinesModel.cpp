#include "rendering/ProseLinesModel.h"

#include "overlay/OverlayTheme.h"
#include "rendering/RichTextMarkup.h"

qreal ProseLinesModel::gap(ProseGapBefore gap)
{
    switch (gap) {
    case ProseGapBefore::none:
        return 0;
    case ProseGapBefore::paragraph:
        return 12;
    case ProseGapBefore::preList:
        return 10;
    case ProseGapBefore::listItem:
        return 6;
    }
    return 0;
}

void ProseLinesModel::setLines(const ProseLines &lines)
{
    const qsizetype common = std::min(m_lines.size(), lines.size());
    for (qsizetype row = 0; row < common; ++row) {
        if (m_lines.at(row) == lines.at(row)) continue;
        m_lines[row] = lines.at(row);
        m_html[row] = RichTextMarkup::html(lines.at(row).attributed, lineSpacing);
        emit dataChanged(index(int(row)), index(int(row)));
    }
    if (lines.size() > m_lines.size()) {
        beginInsertRows({}, int(m_lines.size()), int(lines.size() - 1));
        for (qsizetype row = m_lines.size(); row < lines.size(); ++row) {
            m_lines.append(lines.at(row));
            m_html.append(RichTextMarkup::html(lines.at(row).attributed, lineSpacing));
        }
        endInsertRows();
    } else if (lines.size() < m_lines.size()) {
        beginRemoveRows({}, int(lines.size()), int(m_lines.size() - 1));
        m_lines.resize(lines.size());
        m_html.resize(lines.size());
        endRemoveRows();
    }
}

void ProseLinesModel::setSubdued(bool subdued)
{
    if (subdued == m_subdued) return;
    m_subdued = subdued;
    emit styleChanged();
}

void ProseLinesModel::setTrailing(bool trailing)
{
    if (trailing == m_trailing) return;
    m_trailing = trailing;
    emit styleChanged();
}

QColor ProseLinesModel::textColor() const
{
    return m_subdued ? OverlayTheme::textSecondary() : OverlayTheme::chatBody();
}

int ProseLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ProseLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ProseLine &line = m_lines.at(index.row());
    switch (role) {
    case HtmlRole:
        return m_html.at(index.row());
    case BulletRole:
        return line.isBullet;
    case IndentRole:
        return line.isBullet ? line.listDepth * bulletIndentPerDepth : 0.0;
    case TopGapRole:
        return gap(line.gapBefore);
    default:
        return {};
    }
}

QHash<int, QByteArray> ProseLinesModel::roleNames() const
{
    return {{HtmlRole, "html"}, {BulletRole, "isBullet"}, {IndentRole, "indent"}, {TopGapRole, "topGap"}};
}
