#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

// Sums several streams of speech-format samples into one. Each input comes in chunks of its own size and
// at its own moments; the mix is handed on as far as every input has come, so that the same moment of
// each is added together. An input more than `maxLag` samples behind the furthest one (a stream that has
// not delivered yet, or stalls) holds nothing back: it counts as silent for what it missed and goes on
// from the end of what was handed on. Sums are clipped to -1...1. The buffers grow to the usual chunk
// size and are reused from then on.
class PCMMixer {
public:
    explicit PCMMixer(qsizetype maxLag);

    // A new input; it starts at the end of what was handed on.
    int addInput();
    // What the input added stays in the mix; it holds nothing back any more.
    void removeInput(int input);
    void push(int input, std::span<const float> samples);
    // The mix as far as it is complete, taken out of the mixer; valid until the next call.
    std::span<const float> take();

private:
    struct Input {
        int id;
        qint64 end; // the position after its last sample
    };
    qint64 complete() const;

    const qsizetype m_maxLag;
    std::vector<Input> m_inputs;
    std::vector<float> m_sums; // from m_handedOn on
    std::vector<float> m_out;
    qint64 m_handedOn = 0;
    qint64 m_furthest = 0;
    int m_nextId = 0;
};
