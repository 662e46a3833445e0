#pragma once

#include "support/FileSystemCalls.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <unistd.h>

// A disk that is full, for one test: the durable writes' calls take `bytesLeft` more bytes and then fail
// with ENOSPC, as a full tmpfs answers; and when `failingSync` is 0 or more, the sync of that number (0 is
// the first) fails with ENOSPC while the others pass.
class FullDisk {
public:
    explicit FullDisk(qint64 bytesLeft = 0, int failingSync = -1)
    {
        s_bytesLeft = bytesLeft;
        s_syncsBefore = failingSync < 0 ? INT_MIN : failingSync;
    }

private:
    static ssize_t write(int fd, const void *data, size_t size)
    {
        const qint64 room = s_bytesLeft.load();
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = ::write(fd, data, std::min<size_t>(size, size_t(room)));
        if (written > 0) s_bytesLeft -= written;
        return written;
    }
    static int fsync(int fd)
    {
        if (s_syncsBefore.fetch_sub(1) == 0) {
            errno = ENOSPC;
            return -1;
        }
        return ::fsync(fd);
    }

    static inline std::atomic<qint64> s_bytesLeft;
    static inline std::atomic<int> s_syncsBefore;
    const FileSystemCalls::Calls m_calls{write, fsync, FileSystemCalls::current().link}; // links as before
    const FileSystemCalls::Override m_override{m_calls};
};
