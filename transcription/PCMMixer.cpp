#include "transcription/PCMMixer.h"

#include <algorithm>

PCMMixer::PCMMixer(qsizetype maxLag)
    : m_maxLag(maxLag)
{
}

int PCMMixer::addInput()
{
    m_inputs.push_back({m_nextId, m_handedOn});
    return m_nextId++;
}

void PCMMixer::removeInput(int input)
{
    std::erase_if(m_inputs, [&](const Input &i) { return i.id == input; });
}

void PCMMixer::push(int input, std::span<const float> samples)
{
    const auto found = std::ranges::find(m_inputs, input, &Input::id);
    if (found == m_inputs.end()) return;
    found->end = std::max(found->end, m_handedOn); // what it missed was handed on without it
    const auto offset = size_t(found->end - m_handedOn);
    if (m_sums.size() < offset + samples.size()) m_sums.resize(offset + samples.size(), 0.0f);
    float *sums = m_sums.data() + offset;
    for (size_t i = 0; i < samples.size(); ++i)
        sums[i] += samples[i];
    found->end += qint64(samples.size());
    m_furthest = std::max(m_furthest, found->end);
}

qint64 PCMMixer::complete() const
{
    qint64 complete = m_furthest;
    for (const Input &input : m_inputs)
        if (input.end >= m_furthest - m_maxLag) complete = std::min(complete, input.end);
    return std::max(complete, m_handedOn);
}

std::span<const float> PCMMixer::take()
{
    const auto count = size_t(complete() - m_handedOn);
    m_out.resize(count);
    std::ranges::transform(m_sums.begin(), m_sums.begin() + qsizetype(count), m_out.begin(),
                           [](float x) { return std::clamp(x, -1.0f, 1.0f); });
    m_sums.erase(m_sums.begin(), m_sums.begin() + qsizetype(count));
    m_handedOn += qint64(count);
    return m_out;
}
