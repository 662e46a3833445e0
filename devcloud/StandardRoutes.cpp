#include "devcloud/StandardRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/AssistRoutes.h"
#include "devcloud/DocumentRoutes.h"
#include "devcloud/HealthRoutes.h"
#include "devcloud/KnowledgeBaseRoutes.h"
#include "devcloud/STTFaults.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/SearchRoutes.h"
#include "devcloud/SummaryRoutes.h"
#include "devcloud/UpdateRoutes.h"

namespace devcloud {

void installStandardRoutes(DevCloudServer &server)
{
    installHealthRoutes(server);
    installAccountRoutes(server);
    installAssistRoutes(server);   // after the accounts: it checks their tokens
    installDocumentRoutes(server); // after the accounts too
    installSearchRoutes(server);
    installSTTRoutes(server);
    installSTTFaultRoutes(server); // after the stream it acts on
    installUpdateRoutes(server);
    installSummaryRoutes(server);       // after the accounts: it checks their tokens
    installKnowledgeBaseRoutes(server); // after the accounts too
}

} // namespace devcloud
