#pragma once

#include "assist/SearchSnippet.h"
#include "settings/AssistMode.h"
#include "support/CancelToken.h"

#include <QList>
#include <QNetworkRequest>
#include <QObject>

#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;
class SettingsStore;

// Fresh facts from the web and code examples from GitHub for an answer, fetched at the same time and
// formatted as one prompt block. Never fails: a failing service falls back to another or to nothing. The
// user's web-search key and GitHub token travel only over https (or to this machine) and are never logged.
class LiveSearchService : public QObject {
    Q_OBJECT
public:
    static constexpr int maxResults = 5;
    static constexpr int requestTimeoutMs = 60'000;

    LiveSearchService(SettingsStore &settings, QNetworkAccessManager &network, QObject *parent = nullptr);

    // Empty when the mode searches nothing or nothing was found. Cancelling ends it with what it has.
    QCoro::Task<QString> fetchContext(QString query, AssistMode mode, CancelToken token = {});
    QCoro::Task<QList<SearchSnippet>> searchWeb(QString query, CancelToken token = {});
    QCoro::Task<QList<SearchSnippet>> searchGitHub(QString query, CancelToken token = {});

    // Search results are untrusted material, like documents: the block says so before the results.
    static QString formatForPrompt(const QList<SearchSnippet> &web, const QList<SearchSnippet> &git);

private:
    // Nothing when the service failed (the caller then asks the instant-answer service).
    QCoro::Task<std::optional<QList<SearchSnippet>>> tavilySearch(QString query, QString apiKey, CancelToken token);
    QCoro::Task<QList<SearchSnippet>> duckDuckGoSearch(QString query, CancelToken token);
    QCoro::Task<QList<SearchSnippet>> searchGitHubRepos(QString query, CancelToken token);
    QNetworkRequest gitHubRequest(const QString &path, const QString &query) const;

    SettingsStore &m_settings;
    QNetworkAccessManager &m_network;
};
