/*
 * Reads and runs the snapshot subcommands. read takes the action, and for restore and drop the
 * snapshot name, off the positional arguments. run builds a RegisterSnapshots from the stored
 * settings and kept count, tags it with the tool's history user, and performs the one action. Each
 * action prints a line on out, and list prints a tab-separated table.
 */
#include "snapshotcommand.h"

#include "historycommand.h"
#include "registersnapshots.h"

namespace {

// The accepted actions; run has one branch for each.
const QStringList subcommands = {QStringLiteral("list"), QStringLiteral("take"),
                                 QStringLiteral("restore"), QStringLiteral("drop")};

// Only restore and drop act on an existing snapshot, so only they need a name.
bool needsName(const QString &subcommand)
{
    return subcommand == QLatin1String("restore") || subcommand == QLatin1String("drop");
}

} // namespace

// Example: "restore S1 extra" sets the action to restore and the name to S1, and leaves "extra" in
// positional.
QString SnapshotCommand::read(QStringList &positional, AdminCommandLine *line)
{
    if (positional.isEmpty())
        return QStringLiteral(
            "Команде snapshot нужно действие: list, take, restore ИМЯ или drop ИМЯ");
    line->snapshotCommand = positional.takeFirst();
    if (!subcommands.contains(line->snapshotCommand))
        return QStringLiteral("Неизвестное действие snapshot \"%1\" (list, take, restore, drop)")
            .arg(line->snapshotCommand);
    if (!needsName(line->snapshotCommand))
        return {};
    if (positional.isEmpty())
        return QStringLiteral("Команде snapshot %1 нужно имя снимка").arg(line->snapshotCommand);
    line->snapshotName = positional.takeFirst();
    return {};
}

SnapshotCommand::SnapshotCommand(const ConnectionSettings &settings, int kept, QTextStream &out)
    : m_settings(settings)
    , m_kept(kept)
    , m_out(out)
{
}

void SnapshotCommand::run(const AdminCommandLine &line)
{
    // A fresh RegisterSnapshots is built for each run. The history user is set before any action,
    // so every change is recorded under the tool's name.
    RegisterSnapshots snapshots(m_settings, m_kept);
    snapshots.setHistoryUser(HistoryCommand::toolUser());
    // run relies on read having refused unknown actions; any other value prints nothing and only
    // flushes.
    const QString &subcommand = line.snapshotCommand;
    if (subcommand == QLatin1String("list")) {
        list(snapshots);
    } else if (subcommand == QLatin1String("take")) {
        // Named only once it is made: a failed take prints nothing here.
        const QString name = snapshots.take(QLatin1String(RegisterSnapshots::manualAction));
        m_out << "Сделан снимок реестра: " << name << '\n';
    } else if (subcommand == QLatin1String("restore")) {
        // A restore first keeps the current state under a new name. The message gives that name
        // and the command that restores it.
        const QString before = snapshots.restore(line.snapshotName);
        m_out << "Реестр восстановлен из снимка " << line.snapshotName << ".\n"
              << "Прежнее состояние сохранено в снимке " << before
              << "; вернуть его: " << RegisterSnapshots::restoreCommand(m_settings, before) << '\n';
    } else if (subcommand == QLatin1String("drop")) {
        snapshots.drop(line.snapshotName);
        m_out << "Снимок " << line.snapshotName << " удалён\n";
    }
    m_out.flush();
}

// The header is snapshot, time and action, followed by one column per table from tables(). Each
// row writes its rowCounts in that order.
void SnapshotCommand::list(RegisterSnapshots &snapshots)
{
    const QList<RegisterSnapshot> all = snapshots.list();
    m_out << "Снимок\tВремя\tДействие\t" << RegisterSnapshots::tables().join(QLatin1Char('\t'))
          << '\n';
    for (const RegisterSnapshot &snapshot : all) {
        m_out << snapshot.name << '\t'
              << snapshot.takenAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) << '\t'
              << snapshot.action;
        for (const qint64 rows : snapshot.rowCounts)
            m_out << '\t' << rows;
        // A snapshot with no counts gets a marker in place of the table columns.
        if (snapshot.rowCounts.isEmpty())
            m_out << "\tснимок не читается";
        m_out << '\n';
    }
}
