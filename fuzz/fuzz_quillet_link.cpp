// A link handed to the app: only the sign-in callback is read, from its raw text.
#include "FuzzCheck.h"

#include "account/BrowserSignInModels.h"
#include "platform/IncomingUrl.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString link = QString::fromUtf8(fuzzBytes(data, size));
    // Called before the early return, so links that are no callback run through it as well.
    const bool ours = isQuilletUrl(link);
    const auto parameters = BrowserSignIn::callbackParameters(link);
    if (!parameters) return 0;
    fuzzCheck(ours && link.startsWith(QStringLiteral("quillet://auth/callback?")), "a callback is our exact address");
    fuzzCheck(!parameters->code.isEmpty() && !parameters->state.isEmpty(), "a callback has a code and a state");
    // Percent-decoding can only shorten text: "%41" is three characters and becomes one.
    fuzzCheck(parameters->code.size() <= link.size() && parameters->state.size() <= link.size(),
              "decoded parameters are no longer than the link");
    // The same parameters, written anew, read back as they are.
    const QString rebuilt = QStringLiteral("quillet://auth/callback?code=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(parameters->code)) + QStringLiteral("&state=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(parameters->state));
    // The values were percent-encoded above, so that a "&" or "%" inside one is not taken for
    // syntax: the code "a&b" is written "a%26b" and must come back as "a&b".
    const auto reread = BrowserSignIn::callbackParameters(rebuilt);
    fuzzCheck(reread && reread->code == parameters->code && reread->state == parameters->state,
              "a callback's parameters survive being written again");
    return 0;
}
