/*
 * Maps a small file into memory as a record that several processes can share.
 */
#include "SaveProgress.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Without reset, a file that already has the right size keeps its contents, so a second process
// can join a record in use.
SaveProgress *SaveProgress::map(const QString &path, bool reset)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // Cutting to zero first makes the whole record zero again.
    if ((reset && ::ftruncate(fd, 0) != 0) || ::ftruncate(fd, sizeof(SaveProgress)) != 0) {
        ::close(fd);
        return nullptr;
    }
    // The mapping holds the file by itself, so the descriptor can be closed whether or not it
    // succeeded.
    void *address = ::mmap(nullptr, sizeof(SaveProgress), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED) return nullptr;
    return static_cast<SaveProgress *>(address);
}

void SaveProgress::unmap(SaveProgress *progress)
{
    if (progress) ::munmap(progress, sizeof(SaveProgress));
}
