#pragma once

#include "platform/PortalRequest.h"

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

class Clock;

// Why a page did not open: the user is given its address to open by hand.
struct BrowserOpenError {
    QUrl url;
    QString reason; // the desktop's own words, for the log
    // Says the page did not open and ends with its address.
    QString description() const;

    // A text that ends with the address a description gives, parted into what it says up to the address and the
    // address itself, for a view that shows the address where it can be copied; none when it gives none.
    struct ByHand {
        QString said;
        QString address;
    };
    static std::optional<ByHand> addressToOpenByHand(const QString &text);
};
// What became of a page short of a failure: the user may dismiss the desktop's app chooser, which is their own
// choice and nothing to report as a fault.
enum class BrowserOpenOutcome { opened, cancelled };
using BrowserOpenResult = std::expected<BrowserOpenOutcome, BrowserOpenError>;
using BrowserOpened = std::function<void(const BrowserOpenResult &)>;

// What the portal's answer to OpenURI means for `url`; nothing when there is no portal to ask, and the desktop's
// other way is tried.
std::optional<BrowserOpenResult> portalOpenResult(const QUrl &url, const PortalRequest::Outcome &outcome);

// Opens a page in the user's web browser.
class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // Never waits for the desktop: `done` hears the outcome later on `context`'s thread, and not at all once
    // `context` is gone.
    virtual void open(const QUrl &url, QObject *context, BrowserOpened done) = 0;
};

// The desktop portal's OpenURI where the session bus has a portal, else `xdg-open`, whose exit status says
// whether anything took the page (starting it proves nothing: it may find no handler). An `xdg-open` still
// running after `settleMs` runs the browser it started and counts as done.
class DesktopBrowserLauncher final : public BrowserLauncher {
public:
    static constexpr qint64 settleMs = 5000;

    // `portalService` is the portal's bus name; tests give their own.
    explicit DesktopBrowserLauncher(Clock &clock, QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QString portalService = PortalRequest::serviceName);

    void open(const QUrl &url, QObject *context, BrowserOpened done) override;

private:
    void openWithXdgOpen(const QUrl &url, QObject *context, BrowserOpened done);

    Clock &m_clock;
    QDBusConnection m_bus;
    QString m_portalService;
};
