#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Shows a file to the user in the desktop's file manager.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const QString &filePath) = 0;
};

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to select the file; when no
// file manager answers, opens the folder that holds it instead.
class DesktopFileRevealer final : public FileRevealer {
public:
    using OpenFolder = std::function<bool(const QUrl &folder)>;
    // The default opens the folder with the desktop's handler for folders (QDesktopServices).
    explicit DesktopFileRevealer(OpenFolder openFolder = {});

    void reveal(const QString &filePath) override;

private:
    OpenFolder m_openFolder;
};
