#pragma once

#include <functional>

class AppDelegate;

// The process entry: single-instance check, then the app's objects, then the event loop.
namespace QuilletApp {

// `onLaunched` lets a test build attach to the running delegate; the shipped app passes nothing.
int main(int argc, char *argv[], const std::function<void(AppDelegate &)> &onLaunched = {});

} // namespace QuilletApp
