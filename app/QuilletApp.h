#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class AppDelegate;

// The process entry: single-instance check, then the app's objects, then the event loop.
namespace QuilletApp {

// What the program tells of itself: its build, and what a development program or a test build changes.
struct Options {
    std::function<void(AppDelegate &)> onLaunched; // attaches to the running delegate
    QByteArray updatePublicKey;                    // the update feed's key in place of the release key
    bool development = false;                      // takes --cloud-url, --update-key and --clock-rate
    QString buildNumber;                           // what the program was made with ("dev" in development)
};

int main(int argc, char *argv[], const Options &options = {});

} // namespace QuilletApp
