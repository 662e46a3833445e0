#pragma once

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWindow;

// The app's chooser of existing files (meeting documents, library documents), over one of its windows: in
// the overlay's dark look, opening in the folder the user last chose files from this session, the home
// folder at first, never the folder the app was started in. One chooser at a time in the whole app.
class DocumentPicker : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QList<QUrl> &)>;

    explicit DocumentPicker(QObject *parent = nullptr);
    ~DocumentPicker() override;

    // Shows a chooser attached to `over`. `completion` gets the chosen files, in the order chosen; none when
    // the user cancels or the chooser is closed. While a chooser of any picker is open, that one (or the box
    // it shows, a file not found) is brought to the front instead, and this request is dropped.
    void open(QWindow *over, const QString &title, const QStringList &nameFilters, Completion completion);
    // Closes an open chooser as cancelled, with any box it shows.
    void close();
    // The chooser on screen, if any.
    QFileDialog *dialog() const { return m_dialog; }

    // Where the next chooser opens.
    static QString startFolder();

private:
    QPointer<QFileDialog> m_dialog;
};
