#include "transcription/PCMMixer.h"

#include <algorithm>

PCMMixer::PCMMixer(qint64 maxWaitMs)
    : m_maxWaitMs(maxWaitMs)
{
}

int PCMMixer::addInput(qint64 nowMs)
{
    m_inputs.push_back({m_nextId, m_handedOn, nowMs, m_handedOn});
    return m_nextId++;
}

void PCMMixer::removeInput(int input)
{
    std::erase_if(m_inputs, [&](const Input &i) { return i.id == input; });
}

void PCMMixer::push(int input, std::span<const float> samples, qint64 nowMs)
{
    const auto found = std::ranges::find(m_inputs, input, &Input::id);
    if (found == m_inputs.end()) return;
    found->heardMs = nowMs;
    found->end = std::max(found->end, m_handedOn); // what it missed was handed on without it
    const auto offset = size_t(found->end - m_handedOn);
    if (m_sums.size() < offset + samples.size()) m_sums.resize(offset + samples.size(), 0.0f);
    float *sums = m_sums.data() + offset;
    for (size_t i = 0; i < samples.size(); ++i)
        sums[i] += samples[i];
    found->end += qint64(samples.size());
    found->ownEnd += qint64(samples.size());
    m_furthest = std::max(m_furthest, found->end);
    m_limit = std::max(m_limit, found->ownEnd);
}

qint64 PCMMixer::complete(qint64 nowMs) const
{
    // An input is waited for while it has samples not yet handed on, or brought some lately. How far the
    // others have come does not count: an input the server sends late would make them all look late.
    qint64 complete = m_inputs.empty() ? m_furthest : std::min(m_furthest, m_limit);
    for (const Input &input : m_inputs)
        if (input.end > m_handedOn || nowMs - input.heardMs < m_maxWaitMs) complete = std::min(complete, input.end);
    return std::max(complete, m_handedOn);
}

std::span<const float> PCMMixer::take(qint64 nowMs)
{
    const auto count = size_t(complete(nowMs) - m_handedOn);
    m_out.resize(count);
    std::ranges::transform(m_sums.begin(), m_sums.begin() + qsizetype(count), m_out.begin(),
                           [](float x) { return std::clamp(x, -1.0f, 1.0f); });
    m_sums.erase(m_sums.begin(), m_sums.begin() + qsizetype(count));
    m_handedOn += qint64(count);
    return m_out;
}
