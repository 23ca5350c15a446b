/*
 * Generates a register on one engine, takes a snapshot of it a number of times, then restores the
 * first of those snapshots as many times, and prints the medians of the wall time and of this
 * process's processor time for each step. For SQLite it also prints the size of the first
 * snapshot's file. A register that cannot be generated is reported as skipped, and a DbError from
 * a snapshot or a restore is reported as failed; both return false.
 */
#include "snapshotfigures.h"

#include "benchregister.h"
#include "dberror.h"
#include "registersnapshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // The upper middle is taken, not the mean of the two middle figures: with four runs the third
    // smallest is printed. An empty list gives 0.
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double secondsOf(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// This process's processor time: on a busy machine the part of a SQLite
// figure that is the work itself (PostgreSQL works in its server).
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time are added together, seconds and microseconds alike.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

bool printSnapshotFigures(const QString &backend, int workstations, int runs)
{
    std::printf("%s, %d workstations, %d devices\n", qPrintable(backend), workstations,
                workstations * 4);
    BenchRegister reg(backend, workstations);
    if (!reg.isValid()) {
        std::printf("  skipped: %s\n", qPrintable(reg.error()));
        return false;
    }
    std::printf("  register generated in %.1f s\n", reg.fillSeconds());
    try {
        // Every snapshot is kept: the figures are not to include drops.
        RegisterSnapshots snapshots(reg.settings(), 1000);
        QList<double> takes;
        QList<double> restores;
        QList<double> takeCpu;
        QList<double> restoreCpu;
        QString first;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            const double cpu = cpuSeconds();
            // The processor time is read before the timer starts, so the timer's own start falls
            // inside the processor figure.
            timer.start();
            const QString name = snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
            takes << secondsOf(timer);
            takeCpu << cpuSeconds() - cpu;
            // Only the first name is kept, so every restore goes back to that same snapshot.
            if (first.isEmpty())
                first = name;
        }
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            const double cpu = cpuSeconds();
            timer.start();
            snapshots.restore(first);
            restores << secondsOf(timer);
            restoreCpu << cpuSeconds() - cpu;
        }
        std::printf("  snapshot: %.2f s, this process's processor time %.2f s (median of %d)\n",
                    median(takes), median(takeCpu), runs);
        std::printf("  restore, its own snapshot of the current rows included: %.2f s, "
                    "this process's processor time %.2f s (median of %d)\n",
                    median(restores), median(restoreCpu), runs);
        const QString folder = reg.settings().sqliteFolder();
        // The size is printed only when the settings name a SQLite folder, where the snapshot is
        // the file "<name>.db" in its "snapshots" subfolder.
        if (!folder.isEmpty()) {
            const QDir dir(QDir(folder).filePath(QStringLiteral("snapshots")));
            const QFileInfo file(dir.filePath(first + QLatin1String(".db")));
            std::printf("  snapshot file: %.1f MB\n", file.size() / 1048576.0);
        }
    } catch (const DbError &e) {
        std::printf("  failed: %s\n", qPrintable(e.serverText()));
        return false;
    }
    return true;
}
