#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The rows of a long list that lie in or near the visible part of a scroll view, with the place of
// each, so a view makes items for those rows only: rows that scroll out of sight leave the scene.
// Places come from the heights the items report once laid out, and from the source's
// "estimatedHeight" for rows never shown; a row that changes height moves only the rows after it.
// Unbounded, it holds every row. Main thread only.
class VisibleRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    // The visible part, in the coordinates the rows are placed in; ignored while unbounded. Its top and
    // height, not its two edges: a view that jumps moves the top alone, so the part never spans the rows
    // between where it was and where it goes.
    Q_PROPERTY(bool bounded READ bounded WRITE setBounded NOTIFY windowChanged)
    Q_PROPERTY(qreal windowTop READ windowTop WRITE setWindowTop NOTIFY windowChanged)
    Q_PROPERTY(qreal windowHeight READ windowHeight WRITE setWindowHeight NOTIFY windowChanged)
    // The height of all rows, laid out or estimated.
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentHeightChanged)
public:
    enum Role { SourceRowRole = Qt::UserRole + 1000, RowYRole };
    // Rows this far above and below the visible part are made too, so scrolling finds them ready.
    static constexpr qreal overscan = 200;

    explicit VisibleRowsModel(QObject *parent = nullptr);

    QAbstractItemModel *source() const { return m_source; }
    void setSource(QAbstractItemModel *source);
    bool bounded() const { return m_bounded; }
    void setBounded(bool bounded);
    qreal windowTop() const { return m_windowTop; }
    void setWindowTop(qreal top);
    qreal windowHeight() const { return m_windowHeight; }
    void setWindowHeight(qreal height);
    qreal contentHeight() const { return m_tops.last(); }

    // The height of source row `sourceRow` as its item is laid out.
    Q_INVOKABLE void setRowHeight(int sourceRow, qreal height);
    // The source rows held, [first, first + count).
    int firstRow() const { return int(m_first); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void windowChanged();
    void contentHeightChanged();

private:
    struct Range {
        qsizetype first = 0;
        qsizetype end = 0;
        bool operator==(const Range &) const = default;
    };
    Range wanted() const;
    qreal estimate(qsizetype sourceRow) const;
    void placeFrom(qsizetype sourceRow);
    void movedFrom(qsizetype sourceRow); // announces the new places of the held rows from there on
    void applyHeight(qsizetype sourceRow, qreal height);
    void updateWindow();
    void scheduleUpdate();
    void reset();
    void sourceRowsInserted(int first, int last);
    void sourceRowsRemoved(int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<QAbstractItemModel> m_source;
    int m_estimateRole = -1;
    bool m_bounded = false;
    qreal m_windowTop = 0;
    qreal m_windowHeight = 0;
    QList<qreal> m_heights;
    QList<bool> m_measured;
    QList<qreal> m_tops{0.0}; // m_tops[i] is the top of row i; the last entry is the content height
    qsizetype m_first = 0;
    qsizetype m_end = 0;
    int m_structural = 0; // inside an insertion or removal of held rows
    bool m_updating = false;
    bool m_updateScheduled = false;
    QList<std::pair<qsizetype, qreal>> m_pendingHeights;
};
