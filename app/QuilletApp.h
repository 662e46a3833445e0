#pragma once

#include <QByteArray>

#include <functional>

class AppDelegate;

// The process entry: single-instance check, then the app's objects, then the event loop.
namespace QuilletApp {

// What a test build changes; the shipped app passes nothing.
struct Options {
    std::function<void(AppDelegate &)> onLaunched; // attaches to the running delegate
    QByteArray updatePublicKey;                    // the update feed's key in place of the release key
};

int main(int argc, char *argv[], const Options &options = {});

} // namespace QuilletApp
