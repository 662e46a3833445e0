/*
 * Starts write-back for each full window and waits for the one before: with 8 MiB windows, a first
 * 20 MiB starts two and leaves 4 MiB.
 */
#include "support/WritebackPacer.h"

#include <fcntl.h>

void WritebackPacer::wrote(qint64 bytes)
{
    m_written += bytes;
    while (m_written - m_started >= m_window) {
        ::sync_file_range(m_fd, m_started, m_window, SYNC_FILE_RANGE_WRITE);
        if (m_started >= m_window)
            ::sync_file_range(m_fd, m_started - m_window, m_window,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        m_started += m_window;
    }
}
