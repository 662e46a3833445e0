/*
 * Holds the one id awaiting confirmation: request sets it, cancel clears it, and confirm clears it
 * and then emits the deletion.
 */
#include "chat/HistoryDeletion.h"

void HistoryDeletion::request(const QString &recordId)
{
    setPendingId(recordId);
}

void HistoryDeletion::confirm()
{
    const QString chosen = m_pendingId;
    setPendingId(QString());
    // With nothing pending, confirming emits nothing.
    if (!chosen.isEmpty()) emit deleteRequested(chosen);
}

void HistoryDeletion::cancel()
{
    setPendingId(QString());
}

void HistoryDeletion::setPendingId(const QString &id)
{
    if (m_pendingId == id) return;
    m_pendingId = id;
    emit pendingIdChanged();
}
