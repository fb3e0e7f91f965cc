#pragma once

// The start of the benchmark programs that bring their own main(): a throw-away HOME where the
// benchmark's settings and history go, and the run of the registered benchmarks inside a Qt
// application object.

#include "BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace bench {

// Points HOME and the XDG folders into `home`, which must outlive the run.
inline void useThrowAwayHome(const QTemporaryDir &home)
{
    check(home.isValid(), "making a temporary HOME");
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(home.filePath(QString::fromLatin1(variable))));
    qputenv("HOME", QFile::encodeName(home.path()));
}

// Runs the registered benchmarks with an `App` (QCoreApplication or QApplication) alive.
template <typename App> int runInApplication(int argc, char **argv)
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
