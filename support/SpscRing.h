#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <type_traits>

// A bounded queue between exactly one producer thread and one consumer thread, without locks and without
// allocating after construction: the producer copies an item in, the consumer copies the oldest out. A
// full ring refuses the item and counts it, so that an audio thread never waits for its consumer and the
// loss is still known.
template <typename T> class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied as they are");

public:
    explicit SpscRing(qsizetype capacity)
        : m_capacity(quint64(std::max<qsizetype>(capacity, 1)))
        , m_slots(std::make_unique<T[]>(m_capacity))
    {
    }
    SpscRing(const SpscRing &) = delete;
    SpscRing &operator=(const SpscRing &) = delete;

    // Producer only. False, and counted as an overrun, when the ring is full.
    bool push(const T &item)
    {
        const quint64 tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) == m_capacity) {
            m_overruns.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        m_slots[tail % m_capacity] = item;
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer only. False when the ring is empty.
    bool pop(T &item)
    {
        const quint64 head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire)) return false;
        item = m_slots[head % m_capacity];
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Either thread; a snapshot.
    qsizetype size() const
    {
        return qsizetype(m_tail.load(std::memory_order_acquire) - m_head.load(std::memory_order_acquire));
    }
    qsizetype capacity() const { return qsizetype(m_capacity); }
    // Items refused so far because the ring was full; the consumer may take the count with takeOverruns().
    quint64 overruns() const { return m_overruns.load(std::memory_order_relaxed); }
    quint64 takeOverruns() { return m_overruns.exchange(0, std::memory_order_relaxed); }

private:
    const quint64 m_capacity;
    std::unique_ptr<T[]> m_slots;
    // Ever-growing counts of items written and read; their difference is the fill, the slot is count % capacity.
    alignas(64) std::atomic<quint64> m_tail = 0;
    alignas(64) std::atomic<quint64> m_head = 0;
    std::atomic<quint64> m_overruns = 0;
};
