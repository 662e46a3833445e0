#pragma once

#include <QtGlobal>

// Keeps the unwritten part of a long file write small: after every `window` bytes it starts writing that
// window to the disk and waits for the one before. Without it the page cache holds hundreds of megabytes
// of the file, and any sync meanwhile (a settings file saved on the main thread) waits for the journal to
// write them first: seen as a 400 ms stall while a 200 MB document was imported. Any thread; one pacer per
// file descriptor, told of every write in order.
class WritebackPacer {
public:
    static constexpr qint64 defaultWindow = qint64(8) << 20;

    explicit WritebackPacer(int fd, qint64 window = defaultWindow)
        : m_fd(fd)
        , m_window(window)
    {
    }
    void wrote(qint64 bytes);

private:
    int m_fd;
    qint64 m_window;
    qint64 m_written = 0;
    qint64 m_started = 0; // bytes whose writing to the disk has been started
};
