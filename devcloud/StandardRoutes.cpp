#include "devcloud/StandardRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/HealthRoutes.h"

namespace devcloud {

void installStandardRoutes(DevCloudServer &server)
{
    installHealthRoutes(server);
    installAccountRoutes(server);
}

} // namespace devcloud
