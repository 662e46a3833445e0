#include "transcription/SileroVAD.h"

#include "support/FreeMemoryRelease.h"
#include "support/ProgramFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include <onnxruntime_cxx_api.h>

#include <chrono>
#include <cstring>
#include <malloc.h>
#include <mutex>

struct SileroVAD::Model {
    std::unique_ptr<QFile> file; // mapped: the session reads its weights there, so it goes last
    Ort::Env env;
    Ort::Session session;
};

namespace {

Q_LOGGING_CATEGORY(lcTranscription, "com.quillet.app.transcription")

// The runtime's set-up, measured with the model: one global pool of one thread (no per-session threads,
// the caller runs the graph) that never spins. The memory arena and memory patterns were measured too:
// turning them off changed neither the resident figure nor the time per window, so the defaults stay.
Ort::ThreadingOptions threading()
{
    Ort::ThreadingOptions options;
    options.SetGlobalIntraOpNumThreads(1);
    options.SetGlobalInterOpNumThreads(1);
    options.SetGlobalSpinControl(0);
    return options;
}

Ort::SessionOptions sessionOptions()
{
    Ort::SessionOptions options;
    options.DisablePerSessionThreads();
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    options.AddConfigEntry("session.intra_op.allow_spinning", "0");
    options.AddConfigEntry("session.inter_op.allow_spinning", "0");
    // The model comes in the runtime's own form (made at build time), read where it is mapped: its weights
    // are not copied onto the heap.
    options.AddConfigEntry("session.load_model_format", "ORT");
    options.AddConfigEntry("session.use_ort_model_bytes_directly", "1");
    options.AddConfigEntry("session.use_ort_model_bytes_for_initializers", "1");
    return options;
}

std::shared_ptr<SileroVAD::Model> loadModel()
{
    // Read in place, from the file mapped into memory.
    auto file = std::make_unique<QFile>(SileroVAD::modelPath());
    const uchar *bytes = file->open(QIODevice::ReadOnly) ? file->map(0, file->size()) : nullptr;
    if (!bytes || file->size() == 0) {
        qCWarning(lcTranscription) << "the voice-activity model could not be read:" << file->fileName();
        return nullptr;
    }
    try {
        Ort::Env env(threading(), ORT_LOGGING_LEVEL_WARNING, "quillet-vad");
        Ort::Session session(env, bytes, size_t(file->size()), sessionOptions());
        auto model = std::make_shared<SileroVAD::Model>(std::move(file), std::move(env), std::move(session));
        // Building the session leaves freed heap behind: hand it back.
        FreeMemoryRelease::releaseNow();
        return model;
    } catch (const Ort::Exception &error) {
        qCWarning(lcTranscription) << "the voice-activity model did not load:" << error.what();
        return nullptr;
    }
}

// The one model every instance shares while any is open.
struct SharedModel {
    std::mutex lock;
    std::shared_future<std::shared_ptr<SileroVAD::Model>> model;
    int users = 0;
    bool failed = false;
    std::future<void> releasing; // the last user's model going, off that user's thread
};

SharedModel &shared()
{
    static SharedModel instance;
    return instance;
}

} // namespace

QString SileroVAD::modelPath()
{
    return ProgramFiles::dataFile(QStringLiteral("silero_vad_v5.ort"));
}

SileroVAD::SileroVAD(std::shared_future<std::shared_ptr<Model>> model)
    : m_model(std::move(model))
{
}

std::unique_ptr<SileroVAD> SileroVAD::open()
{
    SharedModel &state = shared();
    const std::lock_guard locker(state.lock);
    if (state.failed || !QFile::exists(modelPath())) return nullptr;
    static std::once_flag atExit;
    std::call_once(atExit, [] { qAddPostRoutine(&SileroVAD::finishRelease); });
    if (!state.model.valid()) state.model = std::async(std::launch::async, &loadModel).share();
    ++state.users;
    return std::unique_ptr<SileroVAD>(new SileroVAD(state.model));
}

std::unique_ptr<SileroVAD> SileroVAD::load()
{
    auto vad = open();
    if (!vad || !vad->loaded()) return nullptr;
    return vad;
}

SileroVAD::~SileroVAD()
{
    std::shared_future<std::shared_ptr<Model>> last;
    SharedModel &state = shared();
    {
        const std::lock_guard locker(state.lock);
        if (--state.users == 0) std::swap(last, state.model);
    }
    m_model = {};
    if (!last.valid()) return;
    // The last user: the model goes (once its load has finished) and its heap goes back to the system, on a
    // thread of its own: ending the session and trimming the heap take the caller's thread tens of
    // milliseconds, and the caller is the main thread when listening stops.
    auto releasing = std::async(std::launch::async, [last = std::move(last)]() mutable {
        last = {};
        FreeMemoryRelease::releaseNow();
    });
    std::future<void> earlier;
    {
        const std::lock_guard locker(state.lock);
        earlier = std::exchange(state.releasing, std::move(releasing));
    }
    // Going out of scope, an earlier release still under way is waited for here: rare, and short.
}

void SileroVAD::finishRelease()
{
    std::future<void> releasing;
    std::shared_future<std::shared_ptr<Model>> loading;
    {
        SharedModel &state = shared();
        const std::lock_guard locker(state.lock);
        releasing = std::move(state.releasing);
        loading = state.model;
    }
    // A load still under way (a quit right after Listen started) ends first: its thread would otherwise run
    // inside the runtime while the exit handlers tear the runtime down.
    if (loading.valid()) loading.wait();
    if (releasing.valid()) releasing.wait();
}

bool SileroVAD::loadEnded() const
{
    return m_model.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool SileroVAD::loaded()
{
    if (m_ready) return true;
    const std::shared_ptr<Model> &model = m_model.get();
    if (!model) {
        SharedModel &state = shared();
        const std::lock_guard locker(state.lock);
        state.failed = true;
        return false;
    }
    m_ready = model.get();
    return true;
}

float SileroVAD::probability(const QList<float> &frame576)
{
    if (frame576.size() != 576 || !loaded()) return 0.0f;
    try {
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<int64_t, 2> inputShape{1, 576};
        const std::array<int64_t, 3> stateShape{2, 1, 128};
        int64_t sampleRate = 16000;
        std::array<Ort::Value, 3> inputs{Ort::Value::CreateTensor<float>(memory,
                                                                         const_cast<float *>(frame576.constData()), 576,
                                                                         inputShape.data(), inputShape.size()),
                                         Ort::Value::CreateTensor<float>(memory, m_state.data(), m_state.size(),
                                                                         stateShape.data(), stateShape.size()),
                                         Ort::Value::CreateTensor<int64_t>(memory, &sampleRate, 1, nullptr, 0)};
        const std::array<const char *, 3> inputNames{"input", "state", "sr"};
        const std::array<const char *, 2> outputNames{"output", "stateN"};
        std::vector<Ort::Value> outputs =
            m_ready->session.Run(Ort::RunOptions{nullptr}, inputNames.data(), inputs.data(), inputs.size(),
                                 outputNames.data(), outputNames.size());
        if (outputs.size() != 2) return 0.0f;
        if (outputs[1].GetTensorTypeAndShapeInfo().GetElementCount() == m_state.size())
            std::memcpy(m_state.data(), outputs[1].GetTensorData<float>(), m_state.size() * sizeof(float));
        if (outputs[0].GetTensorTypeAndShapeInfo().GetElementCount() == 0) return 0.0f;
        return outputs[0].GetTensorData<float>()[0];
    } catch (const Ort::Exception &) {
        return 0.0f;
    }
}
