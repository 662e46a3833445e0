#pragma once

#include "support/FileSystemCalls.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Folders the system refuses, for one test: making a folder fails with `mkdirError` and changing a mode with
// `chmodError` (0 lets that call through), as a read-only file system (EROFS), another user's folder (EPERM)
// or a parent the user may not write to (EACCES) answers; writes, syncs and links go through.
class RefusedFolders {
public:
    RefusedFolders(int mkdirError, int chmodError)
    {
        s_mkdirError = mkdirError;
        s_chmodError = chmodError;
    }

private:
    static int mkdir(const char *path, mode_t mode)
    {
        if (const int error = s_mkdirError.load()) return errno = error, -1;
        return ::mkdir(path, mode);
    }
    static int chmod(const char *path, mode_t mode)
    {
        if (const int error = s_chmodError.load()) return errno = error, -1;
        return ::chmod(path, mode);
    }

    static inline std::atomic<int> s_mkdirError;
    static inline std::atomic<int> s_chmodError;
    const FileSystemCalls::Calls m_calls{::write, ::fsync, ::link, mkdir, chmod};
    const FileSystemCalls::Override m_override{m_calls};
};
