/*
 * Appends samples to a WAV file opened on demand, and gives its path to whoever finishes the
 * recording. A mutex orders writes against the finish. A set m_path means this object still owns
 * the file, and the destructor then deletes it.
 */
#include "transcription/AnalysisRecording.h"

#include "transcription/PCMConverter.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

AnalysisRecording::~AnalysisRecording()
{
    close();
    if (!m_path.isEmpty()) QFile::remove(m_path);
}

void AnalysisRecording::write(const QList<float> &samples)
{
    if (samples.isEmpty()) return;
    QMutexLocker locker(&m_lock);
    // Without this check a late buffer would find m_file null and start a second file.
    if (m_finished) return;
    if (!m_file) {
        const QString path = QDir(QDir::tempPath())
                                 .filePath(QStringLiteral("quillet-meeting-%1.wav")
                                               .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
        // Meeting audio: the user's alone from the first byte.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // m_file stays null, so the next buffer tries again under a new name.
        if (fd < 0) return;
        SF_INFO format{};
        format.samplerate = PCMConverter::speechRate;
        format.channels = 1;
        format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        m_file = sf_open_fd(fd, SFM_WRITE, &format, SF_TRUE);
        if (!m_file) {
            ::close(fd);
            QFile::remove(path);
            return;
        }
        m_path = path;
    }
    sf_write_float(m_file, samples.constData(), samples.size());
}

std::optional<QString> AnalysisRecording::finish()
{
    QMutexLocker locker(&m_lock);
    m_finished = true;
    close();
    if (m_path.isEmpty()) return std::nullopt;
    // Emptying m_path keeps the destructor from removing a file that now belongs to the caller.
    return std::exchange(m_path, QString());
}

void AnalysisRecording::close()
{
    if (m_file) sf_close(std::exchange(m_file, nullptr));
}
