#pragma once

#include <QString>

#include <atomic>

// What the child has done, in a small file both processes map: the parent reads it after the kill to
// know which save was running. A killed process's stores to a shared mapping are never lost.
struct SaveProgress {
    std::atomic<qint64> ready;     // 1 once the store is open and saving begins
    std::atomic<qint64> started;   // the version whose save began last
    std::atomic<qint64> completed; // the version whose save returned last
    std::atomic<qint64> stage;     // the step of the save under way, as the subject marks it (0: none)

    // Maps `path` (created zeroed when `reset`); nullptr when it could not.
    static SaveProgress *map(const QString &path, bool reset);
    static void unmap(SaveProgress *progress);
};
