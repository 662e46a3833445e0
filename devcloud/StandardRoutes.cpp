#include "devcloud/StandardRoutes.h"

#include "devcloud/HealthRoutes.h"

namespace devcloud {

void installStandardRoutes(DevCloudServer &server)
{
    installHealthRoutes(server);
}

} // namespace devcloud
