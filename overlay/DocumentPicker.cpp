#include "overlay/DocumentPicker.h"

#include "overlay/OverlayWidgetLook.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWindow>

namespace {

// The folder of the files chosen last, for every chooser of the process.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// The chooser last opened by any picker; open until it is closed (hidden), gone once it deleted itself.
QPointer<QFileDialog> &lastChooser()
{
    static QPointer<QFileDialog> chooser;
    return chooser;
}

// Its windows are what a user answers first: the box it shows (a file not found) over the chooser itself.
void bringToFront(QFileDialog &chooser)
{
    chooser.raise();
    chooser.activateWindow();
    for (QDialog *box : chooser.findChildren<QDialog *>()) {
        if (!box->isVisible()) continue;
        box->raise();
        box->activateWindow();
    }
}

} // namespace

DocumentPicker::DocumentPicker(QObject *parent)
    : QObject(parent)
{
}

DocumentPicker::~DocumentPicker()
{
    delete m_dialog;
}

QString DocumentPicker::startFolder()
{
    const QString last = lastFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void DocumentPicker::open(QWindow *over, const QString &title, const QStringList &nameFilters, Completion completion)
{
    if (QFileDialog *open = lastChooser(); open && open->isVisible()) {
        bringToFront(*open);
        return;
    }
    // A chooser that was closed goes by itself once its own event handling is over; deleting it here could pull
    // it from under a loop it still runs.
    if (m_dialog) m_dialog->deleteLater();
    m_dialog = new QFileDialog(nullptr, title, startFolder());
    lastChooser() = m_dialog;
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setFileMode(QFileDialog::ExistingFiles);
    m_dialog->setNameFilters(nameFilters);
    m_dialog->setWindowModality(Qt::WindowModal);
    OverlayWidgetLook::apply(*m_dialog);
    // Attached to our window, as a sheet is: it stays over it and moves with it.
    m_dialog->winId();
    if (QWindow *handle = m_dialog->windowHandle(); handle && over) handle->setTransientParent(over);
    QFileDialog *dialog = m_dialog;
    connect(dialog, &QFileDialog::finished, this, [dialog, completion = std::move(completion)](int result) {
        const QList<QUrl> chosen = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
        if (!chosen.isEmpty() && chosen.first().isLocalFile())
            lastFolder() = QFileInfo(chosen.first().toLocalFile()).absolutePath();
        if (completion) completion(chosen);
    });
    m_dialog->open();
}

void DocumentPicker::close()
{
    if (!m_dialog) return;
    for (QDialog *box : m_dialog->findChildren<QDialog *>())
        if (box->isVisible()) box->reject();
    m_dialog->reject();
}
