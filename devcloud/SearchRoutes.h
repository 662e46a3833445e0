#pragma once

namespace devcloud {

class DevCloudServer;

// Stand-ins for the outside search services, each under its own prefix so that the app's three search
// base addresses can point at it: "/search/tavily" (web search, needs a non-empty "api_key"),
// "/search/duckduckgo" (instant answers) and "/search/github" (code and repository search). Results are
// made from the query, so tests can tell which service answered what.
void installSearchRoutes(DevCloudServer &server);

} // namespace devcloud
