#pragma once

#include <QHash>
#include <QList>
#include <QString>

// An in-memory cache of at most `capacity` entries and at most `maxBytes` of keys and values together,
// which evicts the entries that entered first. A value's bytes are what `bytesOf` (a function of the
// value) estimates it holds; an entry larger than the whole bound is not kept, so one long answer never
// holds its rendering after it has gone. Not thread-safe: the render caches are used on the main thread only.
template <typename Value> class BoundedCache {
public:
    using Bytes = qsizetype (*)(const Value &);

    BoundedCache(qsizetype capacity, qsizetype maxBytes, Bytes bytesOf)
        : m_capacity(capacity)
        , m_maxBytes(maxBytes)
        , m_bytesOf(bytesOf)
    {
    }

    const Value *find(const QString &key) const
    {
        const auto found = m_store.constFind(key);
        return found == m_store.cend() ? nullptr : &found->value;
    }

    // A present key keeps its value and its place.
    void insertIfAbsent(const QString &key, Value value)
    {
        if (m_store.contains(key)) return;
        const qsizetype bytes = entryBytes(key, value);
        if (bytes > m_maxBytes) return;
        evictFor(bytes);
        m_store.insert(key, {std::move(value), bytes});
        m_order.append(key);
        m_bytes += bytes;
    }

    // A present key takes the new value and becomes the newest; it makes no other entry go for the count,
    // only for the bytes.
    void insertOrRefresh(const QString &key, Value value)
    {
        if (const auto present = m_store.constFind(key); present != m_store.cend()) {
            m_bytes -= present->bytes;
            m_store.erase(present);
            m_order.removeOne(key);
        }
        const qsizetype bytes = entryBytes(key, value);
        if (bytes > m_maxBytes) return;
        evictFor(bytes);
        m_store.insert(key, {std::move(value), bytes});
        m_order.append(key);
        m_bytes += bytes;
    }

    // Replaces the value of a present key without moving it; a value past the bound removes the entry.
    void replace(const QString &key, Value value)
    {
        const auto present = m_store.find(key);
        if (present == m_store.end()) return;
        const qsizetype bytes = entryBytes(key, value);
        m_bytes -= present->bytes;
        if (bytes > m_maxBytes) {
            m_store.erase(present);
            m_order.removeOne(key);
            return;
        }
        *present = {std::move(value), bytes};
        m_bytes += bytes;
        for (qsizetype i = 0; m_bytes > m_maxBytes && i < m_order.size();) {
            if (m_order.at(i) == key) {
                ++i;
                continue;
            }
            m_bytes -= m_store.take(m_order.takeAt(i)).bytes;
        }
    }

    void clear()
    {
        m_store = {};
        m_order = {};
        m_bytes = 0;
    }

    // Oldest first.
    const QList<QString> &keys() const { return m_order; }
    qsizetype bytes() const { return m_bytes; }

private:
    struct Entry {
        Value value;
        qsizetype bytes = 0;
    };

    qsizetype entryBytes(const QString &key, const Value &value) const
    {
        return qsizetype(sizeof(Entry)) + key.size() * qsizetype(sizeof(QChar)) + m_bytesOf(value);
    }

    // Room for one more entry of `bytes`.
    void evictFor(qsizetype bytes)
    {
        while (!m_order.isEmpty() && (m_order.size() >= m_capacity || m_bytes + bytes > m_maxBytes))
            m_bytes -= m_store.take(m_order.takeFirst()).bytes;
    }

    qsizetype m_capacity;
    qsizetype m_maxBytes;
    Bytes m_bytesOf;
    QHash<QString, Entry> m_store;
    QList<QString> m_order;
    qsizetype m_bytes = 0;
};
