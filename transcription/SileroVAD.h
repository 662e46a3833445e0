#pragma once

#include <QList>
#include <QString>

#include <array>
#include <memory>

class HannSpectrum;

// The voice-activity model: one speech probability per 32 ms window (with 64 samples of context), its
// recurrent state carried from window to window. Its few layers run here over the weights where their file
// is mapped; every instance open at once shares one mapping.
class SileroVAD {
public:
    // The weights file, in the program's data folder.
    static QString modelPath();

    // Absent when the weights file is missing or not the layout this build reads.
    static std::unique_ptr<SileroVAD> load();
    ~SileroVAD();

    // 0 for a list that is not 576 samples long.
    float probability(const QList<float> &frame576);

    struct Model;

private:
    explicit SileroVAD(std::shared_ptr<const Model> model);

    std::shared_ptr<const Model> m_model;
    std::unique_ptr<HannSpectrum> m_spectrum;
    std::array<float, 128> m_hidden{};
    std::array<float, 128> m_cell{};
};
