/*
 * Carries out a checked command line and turns the outcome into an exit code. run answers usage
 * errors and help without touching the database, then hands the rest to runCommand. runCommand
 * loads the configuration and serves import-check, init, upgrade and snapshot without a session
 * opened here. For the remaining commands it opens a TOraSession tagged with the tool's user. A
 * DbError from any command is caught in run and reported with its statement.
 */
#include "admintool.h"

#include "appconfig.h"
#include "dberror.h"
#include "historycommand.h"
#include "importcommands.h"
#include "registerprovisioner.h"
#include "registersnapshots.h"
#include "reportcommand.h"
#include "snapshotcommand.h"
#include "statementrunner.h"
#include "toraquery.h"
#include "torasession.h"

#include <QElapsedTimer>

namespace {

// The table name is pasted into the SQL, so only the fixed names used in this file are passed. The
// count comes back under the alias N.
qint64 count(TOraSession &session, const char *table)
{
    TOraQuery query(&session);
    query.setSql(
        QStringLiteral("select count(*) N from ZEM_DEVELOPER.%1@PROD").arg(QLatin1String(table)));
    query.open();
    return query.fieldAsInteger(QStringLiteral("N"));
}

} // namespace

AdminTool::AdminTool(QTextStream &out, QTextStream &err)
    : m_out(out)
    , m_err(err)
{
}

int AdminTool::run(const AdminCommandLine &line)
{
    // Usage errors go to err followed by the full usage text, and give exit code 2 without loading
    // any configuration.
    if (!line.error.isEmpty()) {
        m_err << line.error << "\n\n" << AdminCommandLine::usage();
        m_err.flush();
        return 2;
    }
    if (line.command == AdminCommandLine::Command::Help) {
        m_out << AdminCommandLine::usage();
        m_out.flush();
        return 0;
    }
    try {
        // Only DbError is caught here; other exceptions pass through run unhandled.
        return runCommand(line);
    } catch (const DbError &e) {
        // The server's text comes first, then the statement that failed, when there is one, so the
        // SQL can be rerun with exec.
        m_err << e.serverText() << '\n';
        if (!e.statement().isEmpty())
            m_err << "SQL: " << e.statement() << '\n';
        m_err.flush();
        return 1;
    }
}

int AdminTool::runCommand(const AdminCommandLine &line)
{
    // The check reads the workbook alone: no register is needed for it.
    if (line.command == AdminCommandLine::Command::ImportCheck)
        return ImportCommands(nullptr, m_out, m_err).check(line.file, line.logs, line.replace);

    // An optional value is passed only when --db was present; otherwise nullopt leaves AppConfig
    // to find its own source.
    const AppConfig config =
        AppConfig::load(line.dbGiven ? std::optional<QString>(line.db) : std::nullopt);
    if (!config.isValid())
        throw DbError(config.error());

    // Init, upgrade and snapshot are given the connection settings rather than the session opened
    // below.
    if (line.command == AdminCommandLine::Command::Init) {
        RegisterProvisioner::init(config.connection, line.force);
        m_out << "Создан пустой реестр: " << config.connection.url << '\n';
        m_out.flush();
        return 0;
    }

    if (line.command == AdminCommandLine::Command::Upgrade) {
        const QStringList steps = RegisterProvisioner::upgrade(config.connection);
        if (steps.isEmpty())
            m_out << "Реестр не требует обновления: " << config.connection.url << '\n';
        for (const QString &step : steps)
            m_out << "Добавлено: " << step << '\n';
        m_out.flush();
        return 0;
    }

    if (line.command == AdminCommandLine::Command::Snapshot) {
        SnapshotCommand(config.connection, config.snapshotsKept, m_out).run(line);
        return 0;
    }

    TOraSession session;
    session.setSettings(config.connection);
    // The history user is set before connecting, so changes this run makes are recorded as
    // zivede-admin's.
    session.setHistoryUser(HistoryCommand::toolUser());
    session.connectToDatabase();
    switch (line.command) {
    case AdminCommandLine::Command::Demo:
    case AdminCommandLine::Command::Generate: {
        QElapsedTimer timer;
        timer.start();
        if (line.command == AdminCommandLine::Command::Demo)
            RegisterProvisioner::fillDemo(session);
        else
            RegisterProvisioner::fillGenerated(session, line.workstations);
        // Since C++17 the operands of << are evaluated left to right, so the time is taken before
        // the three counting queries run.
        m_out << "Реестр заполнен за " << timer.elapsed() << " мс: АРМ "
              << count(session, "INVENT_ARMS") << ", устройств "
              << count(session, "INVENT_DEVREESTR") << ", подразделений "
              << count(session, "INVENT_DEPTS") << '\n';
        break;
    }
    case AdminCommandLine::Command::Exec:
        StatementRunner(session, m_out).run(line.sql, line.parameters, line.rollback);
        break;
    case AdminCommandLine::Command::History:
        HistoryCommand(session, m_out).run(line.history);
        break;
    case AdminCommandLine::Command::Report: {
        ReportCommand command(session, m_out, m_err);
        command.setProgressShown(m_progressShown);
        // The report's own exit code is returned, which includes 3 when there is no data.
        return command.run(line.report);
    }
    case AdminCommandLine::Command::ImportLoad:
    case AdminCommandLine::Command::InstallDates: {
        ImportCommands commands(&session, m_out, m_err);
        // The register is copied before the load's wipe and before the dates
        // change, so that "snapshot restore" can bring it back.
        commands.setRegisterChangeHook(&RegisterSnapshots::takeBefore);
        if (line.command == AdminCommandLine::Command::ImportLoad)
            return commands.load(line.file, line.confirmCode, line.logs, line.replace);
        return commands.installDates(line.countOnly);
    }
    default:
        break;
    }
    // This flush covers demo, generate, exec and history, which do not return on their own.
    m_out.flush();
    return 0;
}
