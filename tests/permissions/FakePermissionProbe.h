#pragma once

#include "permissions/PermissionProbe.h"
#include "support/SignalOrDestroyed.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <QCoroSignal>

// Answers with `facts`; while `held`, each collection waits until release().
class FakePermissionProbe : public QObject, public PermissionProbe {
    Q_OBJECT
public:
    PermissionFacts facts{PermissionsHelper::AudioCapture::available, PermissionsHelper::ScreenGrab::x11};
    bool held = false;
    int calls = 0;

    QCoro::Task<PermissionFacts> collect() override
    {
        ++calls;
        if (held) {
            // A test may end while a collection is held: resume then too, so no frame stays suspended.
            QPointer self(this);
            SignalOrDestroyed release(this, &FakePermissionProbe::released);
            co_await release;
            if (!self) co_return PermissionFacts{};
        }
        co_return facts;
    }
    // The held collection resumes on the next event-loop turn.
    void release()
    {
        emit released();
        QCoreApplication::processEvents();
    }

signals:
    void released();
};
