/*
 * Turns the report options into the criteria the report's statements take, then has a
 * ReportBuilder write the workbook through a SpreadsheetApplication. Unset departments and dates
 * are filled from the register first, so the builder always gets a complete set. While it runs, an
 * optional progress line is rewritten on err, and it is cleared before any outcome message. Each
 * builder outcome becomes an exit code: 0 when built, noDataExitCode when there is no data, and 1
 * otherwise. An OfficeError is caught and reported as 1; any other exception leaves run.
 */
#include "reportcommand.h"

#include "criterialists.h"
#include "officeerror.h"
#include "reportbuilder.h"
#include "spreadsheetapplication.h"
#include "toraquery.h"
#include "workbook.h"

#include <QFileInfo>

namespace {

// The command line acts for the whole register, as an administrator.
const QString fullScope = QStringLiteral(" >=0");

const QString periodSql =
    QStringLiteral("select MIN(INSDATE) FIRSTDATE, MAX(INSDATE) LASTDATE from "
                   "ZEM_DEVELOPER.INVENT_ARMDEVS@PROD");

} // namespace

ReportCommand::ReportCommand(TOraSession &session, QTextStream &out, QTextStream &err)
    : m_session(session)
    , m_out(out)
    , m_err(err)
{
}

// Copies each choice into ReportCriteria, both as flags and as the ready-made lists that the
// statements splice in.
ReportCriteria ReportCommand::criteria(const ReportOptions &options)
{
    ReportCriteria criteria;
    CriteriaLists lists(m_session);

    QList<qint64> departments = options.departments;
    // "All" replaces any explicit list with every department CriteriaLists returns for the full
    // scope, so the statement still gets a concrete id list.
    if (options.allDepartments) {
        departments.clear();
        for (const ReportDepartment &department : lists.departments(fullScope, true, true))
            departments << department.id;
    }
    criteria.terrsIn = ReportCriteria::departmentList(departments);

    const DeviceTypes types{options.systemUnits, options.monitors, options.printers,
                            options.upsUnits};
    criteria.systemUnits = types.systemUnits;
    criteria.monitors = types.monitors;
    criteria.printers = types.printers;
    criteria.upsUnits = types.upsUnits;
    // The four type flags are kept on their own and also joined into one list by typeList.
    criteria.typesIn =
        ReportCriteria::typeList(types.systemUnits, types.monitors, types.printers, types.upsUnits);

    // Every model is the default: the statement then takes each row's own
    // rather than a list of all of them read first.
    criteria.everyModel = options.allModels;
    criteria.automaticModels = options.withAutomatic;
    if (!options.allModels)
        criteria.modelsIn = ReportCriteria::modelList(options.models);
    // Written-off devices are chosen by the flag value: "1" takes them and "0" leaves them out.
    criteria.accUtiledIn = options.withWrittenOff ? QStringLiteral("1") : QStringLiteral("0");

    criteria.dateBegin = options.from;
    criteria.dateEnd = options.to;
    // The register is read only when a date is missing, and one query gives both ends. Example:
    // with --from 2024-01-10 and no --to, and a LASTDATE of 2024-05-03 14:20, the end becomes
    // 2024-05-04.
    if (!criteria.dateBegin.isValid() || !criteria.dateEnd.isValid()) {
        TOraQuery period(&m_session);
        period.setSql(periodSql);
        period.open();
        const QDate first = period.fieldAsDateTime(QStringLiteral("FIRSTDATE")).date();
        // The end date counts up to its midnight: the day after the last
        // installation takes it in whatever its time.
        const QDate last = period.fieldAsDateTime(QStringLiteral("LASTDATE")).date().addDays(1);
        // When the field gives no valid date, today stands in, so the criteria never carry an
        // invalid date.
        if (!criteria.dateBegin.isValid())
            criteria.dateBegin = first.isValid() ? first : QDate::currentDate();
        if (!criteria.dateEnd.isValid())
            criteria.dateEnd = last.isValid() ? last : QDate::currentDate();
    }
    return criteria;
}

int ReportCommand::run(const ReportOptions &options)
{
    const ReportCriteria criteria = this->criteria(options);

    SpreadsheetApplication spreadsheet;
    ReportBuilder builder(m_session, spreadsheet);
    // The callback writes "\r" first so each count overwrites the last one on the same terminal
    // line. It always answers true.
    if (m_progressShown) {
        builder.setProgress([this, &options](int rows) {
            m_err << "\rОтчет " << options.number << ": записано строк " << rows;
            m_err.flush();
            return true;
        });
    }
    // The path is made absolute, so the closing line names the file whatever the working
    // directory.
    const QString path = QFileInfo(options.outFile).absoluteFilePath();
    try {
        const ReportBuilder::Outcome outcome = builder.build(options.number, criteria, path);
        if (m_progressShown) {
            // The progress line makes way for what follows.
            m_err << "\r\033[K";
            m_err.flush();
        }
        switch (outcome) {
        case ReportBuilder::Outcome::Built:
            break;
        // No data is its own exit code (3), so a caller can tell an empty selection from a
        // failure.
        case ReportBuilder::Outcome::NoData:
            m_err << ReportBuilder::noDataMessage << '\n';
            m_err.flush();
            return noDataExitCode;
        case ReportBuilder::Outcome::NoLayout:
            m_err << ReportBuilder::noLayoutMessage << '\n';
            m_err.flush();
            return 1;
        case ReportBuilder::Outcome::NoReport:
            m_err << ReportBuilder::noReportMessage << '\n';
            m_err.flush();
            return 1;
        case ReportBuilder::Outcome::Stopped:
            return 1; // nothing here stops a report
        }
    } catch (const OfficeError &error) {
        m_err << error.message() << '\n';
        m_err.flush();
        return 1;
    }
    // The summary goes to out only after a Built outcome, with the row count the builder reports.
    m_out << "Отчет " << options.number << ": строк " << builder.rowCount() << ", файл " << path
          << '\n';
    m_out.flush();
    return 0;
}
