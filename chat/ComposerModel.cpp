#include "chat/ComposerModel.h"

#include "chat/ComposerRules.h"

ComposerModel::ComposerModel(QObject *parent)
    : QObject(parent)
{
    connect(this, &ComposerModel::inputsChanged, this, &ComposerModel::update);
    update();
}

void ComposerModel::update()
{
    const auto phase = ComposerRules::capturePhase(m_capturePhase);
    const std::optional<QString> error = m_captureError.isEmpty() ? std::nullopt : std::optional(m_captureError);
    QString placeholder = ComposerRules::placeholder(phase, error, m_hasMessages, m_overlayCollapsed);
    const bool sendEnabled = ComposerRules::sendEnabled(phase, m_isLoading, m_input);
    const bool submitAllowed = ComposerRules::submitAllowed(phase, m_isLoading, m_isCapturingScreen, m_input);
    if (placeholder == m_placeholder && sendEnabled == m_sendEnabled && submitAllowed == m_submitAllowed) return;
    m_placeholder = std::move(placeholder);
    m_sendEnabled = sendEnabled;
    m_submitAllowed = submitAllowed;
    emit changed();
}
