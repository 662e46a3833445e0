#pragma once

namespace devcloud {

class DevCloudServer;

// POST /v1/summary/notes and POST /v1/summary, behind the account's bearer token, answering
// deterministically from the request; tests script faults and other answers with DevCloudServer::script.
void installSummaryRoutes(DevCloudServer &server);

} // namespace devcloud
