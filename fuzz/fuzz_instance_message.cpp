// A line a second copy of the app sends to the running one: an action, a link, or "come forward", tried
// in the order the running copy tries them.
#include "FuzzCheck.h"

#include "app/QuilletAppAction.h"
#include "platform/IncomingUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray line = fuzzBytes(data, size);
    if (const auto action = QuilletAppAction::decode(line)) {
        fuzzCheck(QuilletAppAction::names().contains(action->name()), "an action is one of the named ones");
        fuzzCheck(QuilletAppAction::decode(action->encode()) == action, "an action survives its own encoding");
        return 0;
    }
    const auto message = InstanceMessage::decode(line);
    if (!message) return 0;
    if (message->url) fuzzCheck(message->url->size() <= line.size(), "a link is no longer than its line");
    const auto reread = InstanceMessage::decode(message->encode());
    fuzzCheck(reread.has_value(), "a message's encoding reads back");
    if (!message->url || fuzzIsWellFormed(*message->url))
        fuzzCheck(reread->url == message->url, "a message survives its own encoding");
    fuzzCheck(!message->encode().contains('\n'), "a message stays on one line");
    return 0;
}
