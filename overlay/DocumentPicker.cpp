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
    delete m_dialog;
    m_dialog = new QFileDialog(nullptr, title, startFolder());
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
    if (m_dialog) m_dialog->reject();
}
