#pragma once

namespace devcloud {

class DevCloudServer;

// Every endpoint group of the service. The executable and in-process tests both install them through this,
// so they always serve the same thing. Each group lives in its own file (HealthRoutes, ...).
void installStandardRoutes(DevCloudServer &server);

} // namespace devcloud
