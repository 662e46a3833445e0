#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

struct sf_private_tag;

// The speech-format audio of one capture (16 kHz mono float), kept in a WAV file in the temporary folder
// for analysis after the meeting: "quillet-meeting-<UUID>.wav", readable by the user alone. The file is
// made on the first buffer; creation and write errors only mean a shorter or no recording. Written on the
// capture's delivery thread, finished on the main thread.
class AnalysisRecording {
public:
    AnalysisRecording() = default;
    ~AnalysisRecording(); // a recording nobody took is removed
    AnalysisRecording(const AnalysisRecording &) = delete;
    AnalysisRecording &operator=(const AnalysisRecording &) = delete;

    void write(const QList<float> &samples);
    // Closes the file and hands over its path; nothing when no file was made. Later writes are dropped.
    std::optional<QString> finish();

private:
    void close();

    QMutex m_lock;
    sf_private_tag *m_file = nullptr;
    QString m_path;
    bool m_finished = false;
};
