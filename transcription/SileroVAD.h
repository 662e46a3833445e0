#pragma once

#include <QList>
#include <QString>

#include <array>
#include <future>
#include <memory>

// The voice-activity model over onnxruntime: one speech probability per 32 ms window (with 64 samples
// of context), its recurrent state carried from window to window. Every instance shares one loaded model,
// which is loaded on a worker thread when the first instance opens it and freed when the last one goes.
class SileroVAD {
public:
    // The model file, in the program's data folder.
    static QString modelPath();

    // Starts loading the shared model, or joins the load under way, without waiting for it. Absent when
    // the model file is missing or this process already failed to load it.
    static std::unique_ptr<SileroVAD> open();
    // As open(), then waits for the model: absent when onnxruntime cannot load it.
    static std::unique_ptr<SileroVAD> load();
    ~SileroVAD();

    // Waits for a load under way, and until the model its last user left has gone with the runtime's
    // threads. Runs when the application object goes: the process's exit handlers free what those threads
    // still read.
    static void finishRelease();
    // Whether the model's load has ended, well or not, without waiting for it.
    bool loadEnded() const;

    // Waits for the load under way; true when the model is ready to run.
    bool loaded();
    // 0 for a list that is not 576 samples long, while the model is not loaded, and on any failed run.
    float probability(const QList<float> &frame576);

    struct Model;

private:
    explicit SileroVAD(std::shared_future<std::shared_ptr<Model>> model);

    std::shared_future<std::shared_ptr<Model>> m_model;
    Model *m_ready = nullptr; // once the load has finished well
    std::array<float, 256> m_state{};
};
