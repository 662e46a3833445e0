#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

// Sums several streams of speech-format samples into one. Each input comes in chunks of its own size and
// at its own moments; the mix is handed on as far as every input has come, so that the same moment of
// each is added together. An input that has brought nothing for `maxWaitMs` (a stream that has not
// delivered yet, or stalls, or whose audio the server sends late and in bursts) holds nothing back: it
// counts as silent for what is handed on without it, and what it brings later follows on from the end
// of what was handed on. The mix is handed on no further than any input's own audio has come (its
// samples counted from where it started), so late bursts laid after one another never make it run ahead
// of the time; none of the inputs' samples is lost or added twice, and none holds the others back for
// longer than the wait. Sums are clipped to
// -1...1. Times are milliseconds on any steady clock. The buffers grow to the usual chunk size and are
// reused from then on.
class PCMMixer {
public:
    explicit PCMMixer(qint64 maxWaitMs);

    // A new input; it starts at the end of what was handed on.
    int addInput(qint64 nowMs);
    // What the input added stays in the mix; it holds nothing back any more.
    void removeInput(int input);
    void push(int input, std::span<const float> samples, qint64 nowMs);
    // The mix as far as it is complete now, taken out of the mixer; valid until the next call.
    std::span<const float> take(qint64 nowMs);

private:
    struct Input {
        int id;
        qint64 end;     // the position after its last sample
        qint64 heardMs; // when it last brought samples, or was added
        qint64 ownEnd;  // where its last sample would be had nothing been handed on without it
    };
    qint64 complete(qint64 nowMs) const;

    const qint64 m_maxWaitMs;
    std::vector<Input> m_inputs;
    std::vector<float> m_sums; // from m_handedOn on
    std::vector<float> m_out;
    qint64 m_handedOn = 0;
    qint64 m_furthest = 0;
    qint64 m_limit = 0; // the furthest any input's own audio has come
    int m_nextId = 0;
};
