#pragma once

#include <QHash>
#include <QList>
#include <QString>

// An in-memory cache of at most `capacity` entries that evicts the entry that entered first. Not
// thread-safe: the render caches are used on the main thread only.
template <typename Value> class BoundedCache {
public:
    explicit BoundedCache(qsizetype capacity)
        : m_capacity(capacity)
    {
    }

    const Value *find(const QString &key) const
    {
        const auto found = m_store.constFind(key);
        return found == m_store.cend() ? nullptr : &*found;
    }

    // A present key keeps its value and its place.
    void insertIfAbsent(const QString &key, Value value)
    {
        if (m_store.contains(key)) return;
        evictForOneMore();
        m_store.insert(key, std::move(value));
        m_order.append(key);
    }

    // A present key takes the new value and becomes the newest; nothing is evicted for it.
    void insertOrRefresh(const QString &key, Value value)
    {
        if (m_store.contains(key)) {
            m_order.removeOne(key);
        } else {
            evictForOneMore();
        }
        m_store.insert(key, std::move(value));
        m_order.append(key);
    }

    // Replaces the value of a present key without moving it.
    void replace(const QString &key, Value value) { m_store[key] = std::move(value); }

    // Oldest first.
    const QList<QString> &keys() const { return m_order; }

private:
    void evictForOneMore()
    {
        while (m_order.size() >= m_capacity)
            m_store.remove(m_order.takeFirst());
    }

    qsizetype m_capacity;
    QHash<QString, Value> m_store;
    QList<QString> m_order;
};
