#include "snapshotfigures.h"

#include "benchregister.h"
#include "dberror.h"
#include "registersnapshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double secondsOf(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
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
        QString first;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QString name = snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
            takes << secondsOf(timer);
            if (first.isEmpty())
                first = name;
        }
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            snapshots.restore(first);
            restores << secondsOf(timer);
        }
        std::printf("  snapshot: %.2f s (median of %d)\n", median(takes), runs);
        std::printf("  restore, its own snapshot of the current rows included: %.2f s "
                    "(median of %d)\n",
                    median(restores), runs);
        const QString folder = reg.settings().sqliteFolder();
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
