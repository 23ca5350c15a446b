/*
 * Carries out import-check, import-load and install-dates for zivede-admin. CommandLineAnswers
 * stands in for the program's dialogs, so RegisterLoad can run without a user. guarded turns any
 * std::exception into exit code 1 with its text on err. checkWorkbook is the first step of both
 * import commands. A session is needed only by load and installDates, so check works with the null
 * session AdminTool passes. The hook set by setRegisterChangeHook is handed on, so a snapshot
 * precedes the register's changes.
 */
#include "importcommands.h"

#include "importerror.h"
#include "importjournals.h"
#include "importworkbook.h"
#include "installationdates.h"
#include "registerload.h"
#include "userinterface.h"
#include "workbookcheck.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

// The shell's answers to the load's questions: the user said yes by running
// the command, and gave the code on the command line; messages go to err.
class CommandLineAnswers : public UserInterface
{
public:
    CommandLineAnswers(QTextStream &err, const QString &code)
        : m_err(err)
        , m_code(code)
    {
    }

    void showMessage(QWidget *, const QString &text, Icon, const QString &) override
    {
        // Texts written for dialogs use CRLF; these are turned into plain line breaks for the
        // terminal.
        m_err << QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")) << '\n';
        m_err.flush();
    }
    void showError(QWidget *parent, const QString &text) override
    {
        showMessage(parent, text, Icon::Critical, QString());
    }
    // Running the command counts as saying yes to every question.
    bool confirm(QWidget *, const QString &, const QString &) override { return true; }
    std::optional<QString> inputText(QWidget *, const QString &, const QString &,
                                     const QString &) override
    {
        // Every text request gets the code from the command line, whatever it asks for.
        return m_code;
    }
    // There is no file dialog; an empty name is the same as cancelling.
    QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }

private:
    QTextStream &m_err;
    QString m_code;
};

} // namespace

ImportCommands::ImportCommands(TOraSession *session, QTextStream &out, QTextStream &err)
    : m_session(session)
    , m_out(out)
    , m_err(err)
{
}

int ImportCommands::guarded(const std::function<int()> &command)
{
    try {
        return command();
    } catch (const std::exception &error) {
        // failureText gives the message of an exception; its CRLF breaks are converted as in
        // showMessage.
        m_err << QString(failureText(error)).replace(QLatin1String("\r\n"), QLatin1String("\n"))
              << '\n';
        m_err.flush();
        return 1;
    }
}

// The check both commands start with; none when it was refused (said on
// standard error).
std::optional<CheckResult>
ImportCommands::checkWorkbook(const QString &file, const ImportJournals &journals, bool replaceCopy)
{
    // This is tested before WorkbookCheck runs, so an existing .xlsx copy is never overwritten
    // without --replace.
    if (!replaceCopy && ImportWorkbook::wouldReplaceCopy(file)) {
        m_err << QStringLiteral("Отметки проверки книги \"%1\" записываются в её копию в формате "
                                "xlsx, но файл \"%2\" уже есть. Он не заменен; чтобы заменить "
                                "его новой копией, добавьте --replace.")
                     .arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()),
                          QDir::toNativeSeparators(ImportWorkbook::copyPath(file)))
              << '\n';
        m_err.flush();
        return std::nullopt;
    }
    CheckResult result = WorkbookCheck(journals).run(file, replaceCopy);
    if (result.headerAccepted) {
        // The marked file differs from the input when the marks went into a copy, as for an .xls
        // book.
        if (QFileInfo(result.markedFile) != QFileInfo(file))
            m_out << "Отметки проверки записаны в копию книги: "
                  << QDir::toNativeSeparators(result.markedFile) << '\n';
        return result;
    }
    // A refused header prints the fixed refusal text with the path; the caller then returns 1.
    m_err << QString::fromUtf16(WorkbookCheck::refusedHeaderText) << ' '
          << QDir::toNativeSeparators(file) << '\n';
    m_err.flush();
    return std::nullopt;
}

int ImportCommands::check(const QString &file, const QString &logsFolder, bool replaceCopy)
{
    return guarded([&] {
        const ImportJournals journals(logsFolder);
        const std::optional<CheckResult> result = checkWorkbook(file, journals, replaceCopy);
        if (!result)
            return 1;
        m_out << "Журнал проверки: "
              << QDir::toNativeSeparators(journals.path(ImportJournals::Journal::Check)) << '\n'
              << "rows=" << result->allCount << " good=" << result->goodCount << '\n';
        m_out.flush();
        return 0;
    });
}

int ImportCommands::load(const QString &file, const QString &code, const QString &logsFolder,
                         bool replaceCopy)
{
    CommandLineAnswers answers(m_err, code);
    // The code is compared with the one for today's date before anything else, so a wrong code
    // leaves the workbook unmarked and the register untouched.
    if (code != RegisterLoad::confirmationCode(QDate::currentDate())) {
        answers.showMessage(nullptr,
                            QStringLiteral("Неверный код подтверждения операции.\r\n"
                                           "Операция отменена!"),
                            UserInterface::Icon::Warning, QString());
        // A wrong code gives exit code 1 outside guarded, after the warning on err.
        return 1;
    }
    return guarded([&] {
        const ImportJournals journals(logsFolder);
        const std::optional<CheckResult> check = checkWorkbook(file, journals, replaceCopy);
        if (!check)
            return 1;
        // The counts are printed before the load, so they stay in the output even when the load
        // later fails.
        m_out << "rows=" << check->allCount << " good=" << check->goodCount << '\n';
        m_out.flush();
        // m_session is dereferenced here, so load needs the session that check can do without.
        RegisterLoad load(*m_session, answers, journals);
        // The hook may be empty; otherwise RegisterLoad calls it before wiping the register.
        load.setBeforeWipe(m_hook);
        const LoadOutcome outcome = load.run(*check);
        // A load that did not run yields exit code 1 with no journal lines.
        if (!outcome.ran)
            return 1;
        m_out << "Журнал загрузки: "
              << QDir::toNativeSeparators(journals.path(ImportJournals::Journal::Good)) << '\n'
              << "Журнал ошибок: "
              << QDir::toNativeSeparators(journals.path(ImportJournals::Journal::Error)) << '\n';
        if (!outcome.snapshot.isEmpty())
            m_out << "snapshot=" << outcome.snapshot << '\n';
        // "interrupted" is added to the same line, so a shell reading the last line sees it with
        // the counts.
        m_out << "loaded=" << outcome.loaded << " failed=" << outcome.failed;
        if (outcome.interrupted)
            m_out << " interrupted";
        m_out << '\n';
        m_out.flush();
        // An interruption still prints the counts first, then shows its message and returns 1.
        if (outcome.interrupted) {
            answers.showMessage(nullptr, outcome.interruption, UserInterface::Icon::Critical,
                                QString());
            return 1;
        }
        return 0;
    });
}

int ImportCommands::installDates(bool countOnly)
{
    // dates is built outside guarded so its snapshot name can still be read after apply throws.
    InstallationDates dates(*m_session);
    const int exitCode = guarded([&] {
        if (countOnly) {
            // When count returns nothing, a default Matches is printed in its place.
            const auto matches = dates.count().value_or(InstallationDates::Matches());
            m_out << "devices=" << matches.devices << " matches=" << matches.matches << '\n';
        } else {
            // The hook is set only for apply, because counting changes nothing.
            dates.setBeforeChange(m_hook);
            const int updated = dates.apply();
            if (!dates.snapshot().isEmpty())
                m_out << "snapshot=" << dates.snapshot() << '\n';
            m_out << "updated=" << updated << '\n';
        }
        m_out.flush();
        return 0;
    });
    // The way back stays in the output the shell reads.
    if (exitCode != 0 && !dates.snapshot().isEmpty()) {
        m_out << "snapshot=" << dates.snapshot() << '\n';
        m_out.flush();
    }
    return exitCode;
}
