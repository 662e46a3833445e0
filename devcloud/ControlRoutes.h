#pragma once

#include "devcloud/RecordedRequest.h"
#include "devcloud/ResponseWriter.h"

namespace devcloud {

class DevCloudServer;

// The control interface for scripts and out-of-process tests:
//   POST /_devcloud/script    one scripted reply as JSON (ScriptedReply::fromJson)
//   GET  /_devcloud/requests  the record, oldest first (RecordedRequest::toJson)
//   POST /_devcloud/reset     forget scripts and record
namespace ControlRoutes {
bool handles(const QString &path);
void answer(DevCloudServer &server, const RecordedRequest &request, ResponseWriter writer);
} // namespace ControlRoutes

} // namespace devcloud
