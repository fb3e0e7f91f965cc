#pragma once

// Runs slow, plain-value work (reading and parsing calendars) on the application's work pool and hands
// the result back on the main thread, where it is dropped when the receiver has gone meanwhile.

#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

template <typename Work, typename Then>
void runOffMainThread(QObject *receiver, Work work, Then then)
{
    QPointer<QObject> guard(receiver);
    platform::workPool().start(
        [guard, work = std::move(work), then = std::move(then)]() mutable {
            auto result = work();
            // Posted to the application object, which outlives every receiver; the guard is read
            // only on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, then = std::move(then), result = std::move(result)]() mutable {
                    if (guard)
                        then(std::move(result));
                },
                Qt::QueuedConnection);
        });
}
