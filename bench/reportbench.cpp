// Report 4 end to end, as "Показать отчет" or "zivede-admin report" builds it:
// the criteria lists, the report's query, the sheet and the file, over a
// generated register. Each engine runs in a process of its own, so that
// each peak of memory is that engine's alone.

#include "benchregister.h"
#include "reportcommand.h"
#include "torasession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

const char resultTag[] = "result:";

// Processor time of this process, user and system: on a busy machine the
// wall time says more about the neighbours than about the report.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// In the child: prints "result: SECONDS PEAK_MB ROWS_LINE".
int measure(const QString &backend, int devices)
{
    // The generated register has four devices per workstation.
    BenchRegister reg(backend, (devices + 3) / 4);
    if (!reg.isValid()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(backend), qPrintable(reg.error()));
        return 1;
    }
    std::fprintf(stderr, "%s: register of %d devices filled in %.1f s\n", qPrintable(backend),
                 devices, reg.fillSeconds());
    QTemporaryDir folder;
    ReportOptions options;
    options.number = 4;
    options.outFile = folder.filePath(QStringLiteral("report4.xlsx"));
    options.withAutomatic = true;
    options.withWrittenOff = true;

    TOraSession session;
    session.setSettings(reg.settings());
    session.connectToDatabase();
    QString said;
    QTextStream out(&said);
    QTextStream err(stderr);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    const int code = ReportCommand(session, out, err).run(options);
    const double seconds = timer.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    if (code != 0)
        return code;
    std::printf("%s: %s", qPrintable(backend), qPrintable(said));
    std::printf("%s: file %.1f MB\n", qPrintable(backend),
                QFileInfo(options.outFile).size() / (1024.0 * 1024.0));
    std::printf("%s: processor time %.2f s\n", qPrintable(backend), cpu);
    std::printf("%s %.2f %.0f\n", resultTag, seconds, peakMemoryMb());
    return 0;
}

struct Figure
{
    bool done = false;
    double seconds = 0;
    double peakMb = 0;
};

Figure runChild(const QString &backend, int devices)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--backend"), backend, QStringLiteral("--devices"),
                 QString::number(devices), QStringLiteral("--child")});
    child.waitForFinished(-1);
    Figure figure;
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String(resultTag))) {
            if (!line.isEmpty())
                std::printf("%s\n", qPrintable(line));
            continue;
        }
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        figure.done = child.exitCode() == 0 && parts.size() == 3;
        figure.seconds = parts.value(1).toDouble();
        figure.peakMb = parts.value(2).toDouble();
        std::printf("%s: report 4 in %.2f s, peak %.0f MB\n", qPrintable(backend), figure.seconds,
                    figure.peakMb);
    }
    return figure;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Report 4 end to end (lists, query, sheet, file) on a generated register. "
                       "PostgreSQL runs when ZIVEDE_BENCH_PG or ZIVEDE_TEST_PG names a server."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("devices"), QStringLiteral("Devices in the register."),
                      QStringLiteral("n"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("backend"), QStringLiteral("sqlite, postgresql or all."),
                      QStringLiteral("name"), QStringLiteral("all")});
    parser.addOption({QStringLiteral("child"), QStringLiteral("Measure in this process.")});
    parser.process(app);
    const int devices = parser.value(QStringLiteral("devices")).toInt();
    const QString backend = parser.value(QStringLiteral("backend"));
    if (parser.isSet(QStringLiteral("child")))
        return measure(backend, devices);

    QStringList backends{QStringLiteral("sqlite")};
    if (backend == QLatin1String("postgresql") ||
        (backend == QLatin1String("all") && !BenchRegister::postgresServer().isEmpty()))
        backends << QStringLiteral("postgresql");
    if (backend == QLatin1String("postgresql"))
        backends.removeFirst();

    QString figures;
    double peak = 0;
    for (const QString &name : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        Figure figure;
        if (backends.contains(name))
            figure = runChild(name, devices);
        figures += QStringLiteral(" %1=%2").arg(
            name, figure.done ? QString::number(figure.seconds, 'f', 2) + QStringLiteral(" s")
                              : QStringLiteral("n/a"));
        peak = std::max(peak, figure.peakMb);
    }
    std::printf("reports:%s peak=%.0f MB\n", qPrintable(figures), peak);
    return 0;
}
