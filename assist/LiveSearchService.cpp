/*
 * Queries a web search and a GitHub search side by side and turns what they return into one text
 * block for a prompt. Each side has a preferred service and a fallback: a keyed web search backed
 * by instant answers, and code search backed by repository search. An empty optional means
 * "failed, try the fallback", while an empty list is a valid answer that ends the search. Replies
 * are decoded strictly, so one malformed entry discards the reply it came in. Settings are read
 * anew for each request, and coroutines that use members after a wait first check that the service
 * still exists.
 */
#include "assist/LiveSearchService.h"

#include "settings/SettingsStore.h"
#include "support/Http.h"
#include "support/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <expected>

namespace {

// The whole text as the value of one query item: "&", "=", "+" and "#" are encoded like the rest.
QString queryValue(const QString &text)
{
    // Percent-encoded output is pure ASCII, so the Latin-1 conversion loses nothing. "C++ & Qt"
    // becomes "C%2B%2B%20%26%20Qt".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QUrl withQuery(QUrl url, const QString &query)
{
    // StrictMode takes the query as already encoded and makes the URL invalid if it is malformed,
    // instead of repairing it. The callers test isValid() before sending.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

std::optional<QJsonObject> jsonObject(const HttpResult &answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    // Malformed JSON gives a null document, so it ends here together with a top-level array.
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

// A member that must be a string; nothing when it is missing or of another type.
std::optional<QString> required(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An empty string passes; only a missing member or another type is refused.
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// An optional string member: absent (or null) reads as empty; another type makes the answer undecodable.
std::expected<std::optional<QString>, bool> optional(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::optional<QString>();
    // The error's bool carries no information; only its presence counts. Callers thus tell three
    // outcomes apart: a wrong type (no outer value), an absent member (no inner value) and a
    // string.
    if (!value.isString()) return std::unexpected(false);
    return std::optional(value.toString());
}

// The "items" list of a GitHub search, each decoded by `item`; nothing when any part does not decode.
template <typename Decode> std::optional<QList<SearchSnippet>> gitHubItems(const HttpResult &answer, Decode item)
{
    const auto object = jsonObject(answer);
    if (!object || !object->value(QLatin1String("items")).isArray()) return std::nullopt;
    QList<SearchSnippet> snippets;
    for (const QJsonValue &value : object->value(QLatin1String("items")).toArray()) {
        if (!value.isObject()) return std::nullopt;
        auto snippet = item(value.toObject());
        if (!snippet) return std::nullopt;
        snippets.append(*snippet);
    }
    // The cut comes after decoding, so a malformed sixth item still rejects the whole list. An
    // empty "items" array gives an empty list, not nullopt, which matters to the fallback in
    // searchGitHub().
    return snippets.mid(0, LiveSearchService::maxResults);
}

} // namespace

// Both references are kept, so `settings` and `network` must outlive the service.
LiveSearchService::LiveSearchService(SettingsStore &settings, QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_network(network)
{
}

QCoro::Task<QString> LiveSearchService::fetchContext(QString query, AssistMode mode, CancelToken token)
{
    // Both start at once (tasks run until their first wait); then the web result is taken, then the code result.
    auto web = mode.webSearchEnabled ? searchWeb(query, token) : QCoro::Task<QList<SearchSnippet>>();
    auto git = mode.gitSearchEnabled ? searchGitHub(query, token) : QCoro::Task<QList<SearchSnippet>>();
    QList<SearchSnippet> webSnippets;
    QList<SearchSnippet> gitSnippets;
    // The flags are tested again because a disabled search left an empty task that has no result
    // to wait for. From here on only locals and a static function are used, so the service may be
    // destroyed during these waits.
    if (mode.webSearchEnabled) webSnippets = co_await web;
    if (mode.gitSearchEnabled) gitSnippets = co_await git;
    co_return formatForPrompt(webSnippets, gitSnippets);
}

QCoro::Task<QList<SearchSnippet>> LiveSearchService::searchWeb(QString query, CancelToken token)
{
    // The fallback below reads members, and the service may be deleted while the first search is
    // waiting.
    QPointer self(this);
    const QString key = m_settings.tavilyAPIKey().value_or(QString());
    if (!key.isEmpty()) {
        auto found = co_await tavilySearch(query, key, token);
        if (!self) co_return {};
        // A decoded but empty result list is returned as it is; the fallback runs only after a
        // failure or without a key.
        if (found) co_return QList<SearchSnippet>(*found);
    }
    co_return co_await duckDuckGoSearch(query, token);
}

QCoro::Task<std::optional<QList<SearchSnippet>>> LiveSearchService::tavilySearch(QString query, QString apiKey,
                                                                                 CancelToken token)
{
    const QUrl url = Http::join(QUrl(m_settings.webSearchBaseURL()), QStringLiteral("search"));
    // The key goes only where it cannot be read on the way.
    if (!url.isValid() || !Http::allowsCredentials(url)) co_return std::nullopt;
    // The key is part of the body, which is why the URL check above has to come before this. The
    // number of results is limited by asking the service through max_results.
    const QByteArray body =
        QJsonDocument(
            QJsonObject{{"api_key", apiKey}, {"query", query}, {"max_results", maxResults}, {"include_answer", false}})
            .toJson(QJsonDocument::Compact);
    const HttpResult answer =
        co_await Http::send(m_network, Http::jsonRequest(url, requestTimeoutMs), "POST", body, token);
    if (!answer.isSuccess()) co_return std::nullopt;
    const auto object = jsonObject(answer);
    if (!object || !object->value(QLatin1String("results")).isArray()) co_return std::nullopt;
    QList<SearchSnippet> snippets;
    for (const QJsonValue &value : object->value(QLatin1String("results")).toArray()) {
        // An entry that is not an object becomes an empty one, fails the required members and so
        // rejects the whole answer.
        const QJsonObject result = value.toObject();
        const auto title = required(result, "title");
        const auto link = required(result, "url");
        const auto content = required(result, "content");
        if (!title || !link || !content) co_return std::nullopt;
        // Cutting by grapheme keeps long page content from filling the prompt without splitting a
        // visible character.
        snippets.append({.title = *title,
                         .url = *link,
                         .snippet = Text::graphemePrefix(*content, 400),
                         .source = QStringLiteral("web")});
    }
    co_return snippets;
}

QCoro::Task<QList<SearchSnippet>> LiveSearchService::duckDuckGoSearch(QString query, CancelToken token)
{
    const QUrl url =
        withQuery(Http::join(QUrl(m_settings.instantAnswerBaseURL()), QString()),
                  QStringLiteral("q=") + queryValue(query) + QStringLiteral("&format=json&no_redirect=1&no_html=1"));
    if (!url.isValid()) co_return {};
    const HttpResult answer = co_await Http::send(m_network, QNetworkRequest(url), "GET", {}, token);
    const auto object = jsonObject(answer); // the status is not looked at: a decodable body is an answer
    if (!object) co_return {};
    const auto abstract = optional(*object, "AbstractText");
    const auto abstractURL = optional(*object, "AbstractURL");
    const auto heading = optional(*object, "Heading");
    const QJsonValue topics = object->value(QLatin1String("RelatedTopics"));
    // A member of the wrong type means the body is not the expected answer, while absent or null
    // members are normal.
    if (!abstract || !abstractURL || !heading || !(topics.isUndefined() || topics.isNull() || topics.isArray()))
        co_return {};
    QList<SearchSnippet> snippets;
    // The abstract goes first, so it takes one of the five places. "Web result" replaces an absent
    // heading, but a heading that is an empty string stays empty.
    if (!abstract->value_or(QString()).isEmpty())
        snippets.append({.title = heading->value_or(QStringLiteral("Web result")),
                         .url = abstractURL->value_or(QString()),
                         .snippet = **abstract,
                         .source = QStringLiteral("web")});
    // Absent or null topics convert to an empty array, so the loop is skipped.
    for (const QJsonValue &value : topics.toArray()) {
        if (snippets.size() >= maxResults) break;
        const QJsonObject topic = value.toObject();
        const auto text = optional(topic, "Text");
        const auto link = optional(topic, "FirstURL");
        // One malformed topic drops everything, including the abstract gathered above. Topics
        // beyond the result limit are not examined.
        if (!text || !link) co_return {};
        if (text->value_or(QString()).isEmpty()) continue; // topic groups have no text of their own
        // Topics have no separate title, so the first 80 graphemes of the text serve as one and
        // the snippet repeats the full text.
        snippets.append({.title = Text::graphemePrefix(**text, 80),
                         .url = link->value_or(QString()),
                         .snippet = **text,
                         .source = QStringLiteral("web")});
    }
    co_return snippets;
}

QNetworkRequest LiveSearchService::gitHubRequest(const QString &path, const QString &query) const
{
    const QUrl url = withQuery(Http::join(QUrl(m_settings.codeSearchBaseURL()), path), query);
    QNetworkRequest request(url);
    // The timer restarts whenever data moves: it ends a transfer that stalls for a minute, not one
    // that is merely long.
    request.setTransferTimeout(requestTimeoutMs);
    request.setRawHeader("Accept", "application/vnd.github+json");
    // GitHub's API rejects requests that have no User-Agent.
    request.setRawHeader("User-Agent", "Quillet");
    // Without a token, or over a connection unfit for credentials, the request still goes out
    // anonymously. tavilySearch() gives up in that case, since its service needs the key.
    const QString token = m_settings.githubToken().value_or(QString());
    if (!token.isEmpty() && Http::allowsCredentials(url))
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

QCoro::Task<QList<SearchSnippet>> LiveSearchService::searchGitHub(QString query, CancelToken token)
{
    // Guards the repository fallback, which reads settings and the network after the wait.
    QPointer self(this);
    const QString trimmed = Text::trimmed(query, Text::Trim::whitespacesAndNewlines);
    if (trimmed.isEmpty()) co_return {};
    const QNetworkRequest request =
        gitHubRequest(QStringLiteral("search/code"), QStringLiteral("q=") + queryValue(trimmed) +
                                                         QStringLiteral("&per_page=") + QString::number(maxResults));
    if (!request.url().isValid()) co_return {};
    const HttpResult answer = co_await Http::send(m_network, request, "GET", {}, token);
    if (!self) co_return {};
    // Empty when the status was an error or the body did not decode; both lead to the repository
    // search. GitHub refuses code search without a token, so anonymous users normally get
    // repositories.
    const auto found =
        answer.isSuccess()
            ? gitHubItems(answer,
                          [](const QJsonObject &item) -> std::optional<SearchSnippet> {
                              const auto name = required(item, "name");
                              const auto path = required(item, "path");
                              const auto link = required(item, "html_url");
                              // A missing "repository" reads as an empty object, so "full_name"
                              // fails and the answer is rejected.
                              const auto repository =
                                  required(item.value(QLatin1String("repository")).toObject(), "full_name");
                              if (!name || !path || !link || !repository) return std::nullopt;
                              return SearchSnippet{.title = *repository + QStringLiteral(" \u2014 ") + *path,
                                                   .url = *link,
                                                   .snippet = *name,
                                                   .source = QStringLiteral("github")};
                          })
            : std::nullopt;
    // A successful search without hits ends here with an empty list.
    if (found) co_return QList<SearchSnippet>(*found);
    co_return co_await searchGitHubRepos(trimmed, token);
}

QCoro::Task<QList<SearchSnippet>> LiveSearchService::searchGitHubRepos(QString query, CancelToken token)
{
    const QNetworkRequest request =
        gitHubRequest(QStringLiteral("search/repositories"), QStringLiteral("q=") + queryValue(query) +
                                                                 QStringLiteral("&sort=stars&per_page=") +
                                                                 QString::number(maxResults));
    if (!request.url().isValid()) co_return {};
    const HttpResult answer = co_await Http::send(m_network, request, "GET", {}, token);
    if (!answer.isHttp()) co_return {};
    // The status is not tested for success: an error body has no "items" array and decodes to
    // nothing. A null description is accepted and replaced by a fixed text.
    const auto found = gitHubItems(answer, [](const QJsonObject &item) -> std::optional<SearchSnippet> {
        const auto name = required(item, "full_name");
        const auto link = required(item, "html_url");
        const auto description = optional(item, "description");
        if (!name || !link || !description) return std::nullopt;
        return SearchSnippet{.title = *name,
                             .url = *link,
                             .snippet = description->value_or(QStringLiteral("GitHub repository")),
                             .source = QStringLiteral("github")};
    });
    co_return found.value_or(QList<SearchSnippet>());
}

QString LiveSearchService::formatForPrompt(const QList<SearchSnippet> &web, const QList<SearchSnippet> &git)
{
    QStringList parts;
    const auto add = [&parts](const QList<SearchSnippet> &snippets, const QString &header, QChar letter) {
        if (snippets.isEmpty()) return;
        parts.append(header);
        // Numbering starts at 1 in each list, so two web hits and one GitHub hit are labelled
        // [W1], [W2] and [G1]. Result texts are joined with + rather than passed to arg(), so a
        // "%1" inside a title stays as it is.
        for (qsizetype n = 0; n < snippets.size(); ++n)
            parts.append(QStringLiteral("[%1%2] ").arg(letter).arg(n + 1) + snippets[n].title + QLatin1Char('\n') +
                         snippets[n].url + QLatin1Char('\n') + snippets[n].snippet);
    };
    add(web, QStringLiteral("LIVE WEB SEARCH (use for facts; do not invent URLs):"), QLatin1Char('W'));
    add(git, QStringLiteral("LIVE GITHUB SEARCH (reference for code patterns):"), QLatin1Char('G'));
    // Headers and results are separated by blank lines. Two empty lists give an empty string,
    // which fetchContext() passes on as "nothing found".
    return parts.join(QStringLiteral("\n\n"));
}
