#pragma once

#include "support/FileSystemCalls.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

// A file system without hard links, for one test: every link() fails with `error`, as FAT and exFAT
// answer EPERM; writes and syncs go through.
class NoHardLinks {
public:
    explicit NoHardLinks(int error = EPERM) { s_error = error; }

private:
    static int link(const char *, const char *)
    {
        errno = s_error.load();
        return -1;
    }

    static inline std::atomic<int> s_error;
    const FileSystemCalls::Calls m_calls{::write, ::fsync, link};
    const FileSystemCalls::Override m_override{m_calls};
};
