#pragma once

#include "support/FileSystemCalls.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Files the system will not open for writing, for one test: a journal opened to be appended to
// (`Refused::journal`), or the new file that replaces a snapshot, an index or a profile (`Refused::replacement`),
// fails to open with `error`, as a read-only file system (EROFS), a file or folder the user may not write
// (EACCES) or a full disk (ENOSPC) answers. Reads, and every other call, go through.
class RefusedOpens {
public:
    enum class Refused { journal, replacement };
    RefusedOpens(Refused refused, int error)
    {
        s_refused = refused;
        s_error = error;
    }

private:
    static bool endsWith(const char *path, const char *end)
    {
        const size_t length = std::strlen(path), endLength = std::strlen(end);
        return length >= endLength && std::strcmp(path + length - endLength, end) == 0;
    }
    static int open(const char *path, int flags, mode_t mode)
    {
        const bool writes = (flags & O_ACCMODE) != O_RDONLY;
        const bool refused =
            s_refused == Refused::journal ? writes && endsWith(path, ".journal") : (flags & O_TMPFILE) == O_TMPFILE;
        if (refused) return errno = s_error.load(), -1;
        return ::open(path, flags, mode);
    }

    static inline std::atomic<Refused> s_refused;
    static inline std::atomic<int> s_error;
    const FileSystemCalls::Calls m_calls{::write, ::fsync, ::link, ::mkdir, ::chmod, open};
    const FileSystemCalls::Override m_override{m_calls};
};
