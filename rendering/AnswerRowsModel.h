#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AnswerBodyModel;

// The rows of an answer in one flat list: every line row of its prose blocks and one row per code
// block, in order, so a view can make only the rows it shows. It follows the body's blocks and their
// lines as they change: a streamed delta that grows the last line changes that one row, a new line or
// block inserts rows at the end, and rows before them keep their places. Main thread only.
class AnswerRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AnswerBodyModel *body READ body WRITE setBody NOTIFY bodyChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "prose" or "code"
        BlockRole,                   // the row's block: a ProseLinesModel or a CodeBlockModel
        BlockOpacityRole,
        BlockGapRole, // the space between two blocks, above a block's first row
        HtmlRole,     // of a prose row, as ProseLinesModel gives them
        BulletRole,
        IndentRole,
        TopGapRole,
        HangsRole,
        EstimatedHeightRole, // a guess at the row's height before it is laid out
    };
    static constexpr qreal blockSpacing = 12;

    explicit AnswerRowsModel(QObject *parent = nullptr);

    AnswerBodyModel *body() const { return m_body; }
    void setBody(AnswerBodyModel *body);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void bodyChanged();

private:
    struct Block {
        QObject *model = nullptr;
        bool code = false;
        qsizetype rows = 0;
        qsizetype firstRow = 0;
    };
    qsizetype rowsOf(const Block &block) const;
    // The block holding flat row `row`.
    qsizetype blockAt(qsizetype row) const;
    void renumberFrom(qsizetype block);
    void rebuild();
    void insertBlocks(int first, int last);
    void removeBlocks(int first, int last);
    void watch(qsizetype block);
    qsizetype indexOfModel(const QObject *model) const;

    QPointer<AnswerBodyModel> m_body;
    QList<Block> m_blocks;
    qsizetype m_rowCount = 0;
};
