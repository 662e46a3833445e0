#pragma once

namespace devcloud {

class DevCloudServer;

// GET /health: the service is up, and which of its upstream providers are configured.
void installHealthRoutes(DevCloudServer &server);

} // namespace devcloud
