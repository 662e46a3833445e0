#include "devcloud/StandardRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/HealthRoutes.h"
#include "devcloud/STTRoutes.h"

namespace devcloud {

void installStandardRoutes(DevCloudServer &server)
{
    installHealthRoutes(server);
    installAccountRoutes(server);
    installSTTRoutes(server);
}

} // namespace devcloud
