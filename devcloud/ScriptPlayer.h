#pragma once

#include "devcloud/ResponseWriter.h"
#include "devcloud/ScriptedReply.h"

namespace devcloud {

// Answers an HTTP request as `reply` says (status and body, an event stream, or a drop). The delay before
// answering is the server's business, not this.
void playScriptedReply(const ScriptedReply &reply, ResponseWriter writer);

} // namespace devcloud
