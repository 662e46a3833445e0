#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The system calls through which durable writes reach the disk. Tests put failing ones in their place to
// see what a full disk does (a write or a sync that fails with ENOSPC) without filling one, a folder whose
// file system has no hard links (a link that fails with EPERM), or a read-only one (an open for writing or a
// mode change that fails with EROFS), without mounting one.
namespace FileSystemCalls {

inline int systemOpen(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

struct Calls {
    ssize_t (*write)(int fd, const void *data, size_t size);
    int (*fsync)(int fd);
    int (*link)(const char *from, const char *to) = ::link;
    int (*mkdir)(const char *path, mode_t mode) = ::mkdir;
    int (*chmod)(const char *path, mode_t mode) = ::chmod;
    // Opens of the files the durable writes read or replace.
    int (*open)(const char *path, int flags, mode_t mode) = systemOpen;
};

// The calls in effect: the system's, unless an Override is alive. Any thread.
const Calls &current();

// Puts `calls` in place of the current ones until it goes; for tests, which keep `calls` alive meanwhile.
class Override {
public:
    explicit Override(const Calls &calls);
    ~Override();
    Override(const Override &) = delete;
    Override &operator=(const Override &) = delete;

private:
    const Calls *m_previous;
};

} // namespace FileSystemCalls
