#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

#include <gtest/gtest.h>

namespace namingtest {

// Runs the event loop until the future finishes, and gives its result.
template <typename T> T resultOf(QFuture<T> future)
{
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    EXPECT_FALSE(future.isCanceled());
    return future.isCanceled() ? T() : future.result();
}

} // namespace namingtest
