// Times the way back from a reload: a snapshot of a generated register and
// its restore, on each engine.

#include "snapshotfigures.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Snapshot and restore figures"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("workstations"), QStringLiteral("Register size."),
                      QStringLiteral("n"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs per figure (median)."),
                      QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("backend"), QStringLiteral("sqlite, postgresql or all."),
                      QStringLiteral("name"), QStringLiteral("all")});
    parser.process(app);
    // Without "all", the one name given is passed on as it stands, so any other name goes to
    // printSnapshotFigures unchanged.
    QStringList backends{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    if (parser.value(QStringLiteral("backend")) != QLatin1String("all"))
        backends = {parser.value(QStringLiteral("backend"))};
    const int workstations = parser.value(QStringLiteral("workstations")).toInt();
    // Zero, a negative number or text that is not a number all give one run, so each median has at
    // least one figure.
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    // The engines run one after the other in this one process, and the exit code is 0 whichever of
    // them was skipped or failed.
    for (const QString &backend : backends)
        printSnapshotFigures(backend, workstations, runs);
    return 0;
}
