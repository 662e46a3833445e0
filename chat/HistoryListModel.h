#pragma once

#include "chat/HistoryDetail.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The history pane's content: the signed-in account's saved meetings as rows grouped by day, newest
// first, and the open meeting's detail. The view binds the coordinator's records and the selection.
// A change that keeps the same meetings in the same order updates the rows in place.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The coordinator's records: maps with id, ownerID, createdAt, modeID, endedAt, isScheduled,
    // hasDetails, hasExportableContent, transcript (texts) and title.
    Q_PROPERTY(QVariantList records MEMBER m_records NOTIFY inputsChanged)
    Q_PROPERTY(QString userID MEMBER m_userID NOTIFY inputsChanged)
    Q_PROPERTY(QString liveID MEMBER m_liveID NOTIFY inputsChanged)
    Q_PROPERTY(QString selection MEMBER m_selection NOTIFY inputsChanged)

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // What the list says while it has no rows.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY inputsChanged)
    Q_PROPERTY(HistoryDetail detail READ detail NOTIFY detailChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        IconRole,
        CanExportRole,
        ExportHelpRole,
        CanDeleteRole,
        AccessibleNameRole,
        DayTitleRole, // the heading of the row's day
        StartsDayRole // the first row of its day: the heading shows above it
    };

    explicit HistoryListModel(QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    QString emptyText() const;
    HistoryDetail detail() const { return m_detail; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void inputsChanged();
    void countChanged();
    void detailChanged();

private:
    struct Row {
        QString id;
        QString title;
        QString subtitle;
        QString icon;
        bool canExport = false;
        QString exportHelp;
        bool canDelete = false;
        QString dayTitle;
        bool startsDay = false;

        bool operator==(const Row &) const = default;
    };

    void update();
    void setRows(QList<Row> rows);

    QVariantList m_records;
    QString m_userID;
    QString m_liveID;
    QString m_selection;

    QList<Row> m_rows;
    HistoryDetail m_detail;
};
