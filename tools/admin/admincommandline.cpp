/*
 * Turns zivede-admin's arguments into an AdminCommandLine without acting on them. The second
 * argument picks a row of the commands table. That row says which options take a value and which
 * are switches, and a QCommandLineParser is built from those names plus --db. If the parser
 * accepts the line, read hands the found options to a per-command reader. If it refuses,
 * parseError rewrites the failure in Russian. Any error ends up in the line's error field; nothing
 * is thrown.
 */
#include "admincommandline.h"

#include "historycommand.h"
#include "snapshotcommand.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

using Command = AdminCommandLine::Command;

// A command, and the names of its options (separated by spaces) besides
// every command's --db: those taking a value, and the switches.
struct CommandOptions
{
    const char *name;
    Command command;
    const char *valueOptions;
    const char *switches;
};

// Lookup is by exact name with find_if, so "--help" and "-h" count as commands here, matched
// before any parser exists.
constexpr CommandOptions commands[] = {
    {"init", Command::Init, "", "force"},
    {"demo", Command::Demo, "", ""},
    {"generate", Command::Generate, "workstations", ""},
    {"exec", Command::Exec, "sql param", "rollback"},
    {"report", Command::Report, ReportOptions::valueOptions, ReportOptions::switchOptions},
    {"snapshot", Command::Snapshot, "", ""},
    {"import-check", Command::ImportCheck, "logs", "replace"},
    {"import-load", Command::ImportLoad, "logs confirm", "replace"},
    {"install-dates", Command::InstallDates, "", "count"},
    {"upgrade", Command::Upgrade, "", ""},
    {"history", Command::History, HistoryCommand::valueOptions, ""},
    {"help", Command::Help, "", ""},
    {"--help", Command::Help, "", ""},
    {"-h", Command::Help, "", ""},
};

// Empty parts are skipped, so "" gives an empty list and a doubled space adds no blank option.
QStringList namesIn(const char *names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString unknownArgument(const QString &argument, const QString &command)
{
    return QStringLiteral("Неизвестный параметр \"%1\" команды %2").arg(argument, command);
}

// The parser's own texts are English: its failure is told again, naming the
// argument at fault. It fails on an unknown option, on a value given to a
// switch (--force=yes), or on a value missing after the last argument.
QString parseError(const QCommandLineParser &parser, const QStringList &arguments,
                   const QStringList &switches)
{
    // The command heads the list because parse drops the program's name.
    const QString &command = arguments.first();
    const QStringList unknown = parser.unknownOptionNames();
    // Each argument after the command is examined until the first one that matches a failure
    // cause.
    for (const QString &argument : arguments.mid(1)) {
        // Only the part before '=' is compared, so "--force=yes" yields the name "force".
        QString name = argument.section(QLatin1Char('='), 0, 0);
        // Positional arguments such as a file name cannot be at fault here and are skipped.
        if (!name.startsWith(QLatin1Char('-')))
            continue;
        // "--name" loses two dashes and "-name" one, matching how the parser stores names in
        // single-dash word mode.
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        // For "init --force=yes", "force" is a switch and the argument holds '=', so the whole
        // argument is named as unknown.
        if (unknown.contains(name) ||
            (argument.contains(QLatin1Char('=')) && switches.contains(name)))
            return unknownArgument(argument, command);
    }
    // When no argument is unknown or misused, the only cause left is a value-taking option at the
    // end; for "exec --sql" this reports that --sql needs a value.
    return QStringLiteral("После %1 нужно значение").arg(arguments.last());
}

// The value is fetched first but is only trusted after isSet, so a missing option and an empty
// value get different messages.
QString readWorkstations(const QCommandLineParser &parser, AdminCommandLine &line)
{
    const QString value = parser.value(QStringLiteral("workstations"));
    if (!parser.isSet(QStringLiteral("workstations")))
        return QStringLiteral("Команде generate нужно --workstations N");
    bool ok = false;
    // toLongLong rejects text such as "ten" or "5x"; conversion to qint64 lets values far above
    // int's range still reach the range message.
    const qint64 count = value.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("--workstations: \"%1\" не число").arg(value);
    // For example, "0" and "20000000" both fail here, with the text quoted exactly as typed.
    if (count < 1 || count > AdminCommandLine::mostWorkstations)
        return QStringLiteral("--workstations: ожидается число от 1 до %1, указано %2")
            .arg(AdminCommandLine::mostWorkstations)
            .arg(value);
    // The bound of 10000000 keeps the count within int.
    line.workstations = int(count);
    return {};
}

// Every --param is parsed in the order given, and the first malformed one stops reading with
// TypedParameter's own message.
QString readExec(const QCommandLineParser &parser, AdminCommandLine &line)
{
    QString error;
    for (const QString &value : parser.values(QStringLiteral("param"))) {
        TypedParameter parameter;
        if (!TypedParameter::parse(value, &parameter, &error))
            return error;
        line.parameters.push_back(parameter);
    }
    line.sql = parser.value(QStringLiteral("sql"));
    line.rollback = parser.isSet(QStringLiteral("rollback"));
    // SQL made only of spaces counts as missing.
    if (line.sql.trimmed().isEmpty())
        return QStringLiteral("Команде exec нужен текст --sql");
    return {};
}

// Only the first positional is taken as the workbook; anything after it stays in the list for read
// to refuse.
QString readImport(const QCommandLineParser &parser, QStringList &positional,
                   AdminCommandLine &line, const QString &command)
{
    if (!positional.isEmpty())
        line.file = positional.takeFirst();
    line.logs = parser.value(QStringLiteral("logs"));
    line.replace = parser.isSet(QStringLiteral("replace"));
    if (line.file.isEmpty())
        return QStringLiteral("Команде %1 нужен файл книги").arg(command);
    // Only import-load needs a confirmation code; import-check stops once the file is known.
    if (line.command != Command::ImportLoad)
        return {};
    line.confirmCode = parser.value(QStringLiteral("confirm"));
    // isSet is tested rather than the value, so "--confirm ''" passes here and is judged later
    // against the day's code.
    if (!parser.isSet(QStringLiteral("confirm")))
        return QStringLiteral("Команде import-load нужен код подтверждения --confirm КОД");
    return {};
}

// The command's options and arguments, once the parser took the line.
QString read(const QCommandLineParser &parser, AdminCommandLine &line, const QString &command)
{
    // Every command has --db, so it is read before the switch; dbGiven keeps an explicit empty
    // value apart from an absent one.
    line.db = parser.value(QStringLiteral("db"));
    line.dbGiven = parser.isSet(QStringLiteral("db"));
    // positional is a mutable copy: readers take what they need from it and the rest is checked
    // after the switch.
    QStringList positional = parser.positionalArguments();
    QString error;
    switch (line.command) {
    case Command::Init:
        line.force = parser.isSet(QStringLiteral("force"));
        break;
    case Command::Generate:
        error = readWorkstations(parser, line);
        break;
    case Command::Exec:
        error = readExec(parser, line);
        break;
    case Command::Report:
        // Report and snapshot read their own positionals, such as report N or snapshot restore
        // NAME.
        error = line.report.read(parser, positional);
        break;
    case Command::Snapshot:
        error = SnapshotCommand::read(positional, &line);
        break;
    case Command::ImportCheck:
    case Command::ImportLoad:
        error = readImport(parser, positional, line, command);
        break;
    case Command::InstallDates:
        line.countOnly = parser.isSet(QStringLiteral("count"));
        break;
    case Command::History:
        error = HistoryCommand::readOptions(parser, &line.history);
        break;
    // Demo, upgrade and help have no options of their own, so only --db and the leftover check
    // apply to them.
    default:
        break;
    }
    // A reader's error wins; otherwise any positional left over, as in "init extra", is reported
    // as unknown.
    if (error.isEmpty() && !positional.isEmpty())
        error = unknownArgument(positional.first(), command);
    return error;
}

} // namespace

// Help is recognised here but printing it is left to the caller; an error leaves every other field
// at its default or partly filled.
AdminCommandLine AdminCommandLine::parse(const QStringList &arguments)
{
    AdminCommandLine line;
    // arguments[0] is the program's name, so fewer than two means no command was given.
    if (arguments.size() < 2) {
        line.error = QStringLiteral("Не указана команда");
        return line;
    }
    const QString command = arguments.at(1);
    const auto *found =
        std::find_if(std::begin(commands), std::end(commands),
                     [&](const CommandOptions &c) { return command == QLatin1String(c.name); });
    if (found == std::end(commands)) {
        line.error = QStringLiteral("Неизвестная команда \"%1\"").arg(command);
        return line;
    }
    line.command = found->command;

    QCommandLineParser parser;
    // This makes "-force" behave like "--force" instead of being split into single-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // --db is added to every command's value options.
    const QStringList values = namesIn(found->valueOptions) << QStringLiteral("db");
    for (const QString &name : values)
        parser.addOption(QCommandLineOption(name, QString(), name));
    const QStringList switches = namesIn(found->switches);
    for (const QString &name : switches)
        parser.addOption(QCommandLineOption(name));
    // The command stands where the parser expects the program's name.
    const QStringList rest = arguments.mid(1);
    line.error =
        parser.parse(rest) ? read(parser, line, command) : parseError(parser, rest, switches);
    return line;
}

QString AdminCommandLine::usage()
{
    // The text is written to err under each usage error and to out for help.
    return QStringLiteral(
        "Использование:\n"
        "  zivede-admin init [--db URL] [--force]\n"
        "      создать пустой реестр (--force заменяет существующий)\n"
        "  zivede-admin demo [--db URL]\n"
        "      заполнить пустой реестр демонстрационными данными\n"
        "  zivede-admin generate [--db URL] --workstations N\n"
        "      заполнить пустой реестр N сгенерированными АРМ (для замеров)\n"
        "  zivede-admin exec [--db URL] --sql ТЕКСТ [--param ИМЯ=int:5] [--param ИМЯ=str:ABC]\n"
        "                    [--param ИМЯ=date:2013-04-20]\n"
        "                    [--param ИМЯ=datetime:2013-04-20T10:00:00] [--rollback]\n"
        "      выполнить один оператор SQL в диалекте Oracle, как его выполняет программа;\n"
        "      фиксирует изменения, если не указано --rollback\n"
        "  zivede-admin report N [--db URL] --out ФАЙЛ.xlsx [--from ДАТА] [--to ДАТА]\n"
        "                    [--depts all|ID,ID...] [--types sb,mon,prt,ups]\n"
        "                    [--models all|МОДЕЛЬ;МОДЕЛЬ... | --models-from ФАЙЛ]\n"
        "                    [--noname] [--written-off]\n"
        "      построить отчет N (1-4) и записать его в файл; по умолчанию весь период\n"
        "      реестра, все отделы и филиалы, все типы и модели (автоматические\n"
        "      конфигурации только с --noname), без списанных устройств. Даты\n"
        "      ГГГГ-ММ-ДД или ДД.ММ.ГГГГ. --types '' -- ни одного типа (отчет 3);\n"
        "      --models-from -- модели из файла UTF-8, по одной в строке.\n"
        "      Нет данных: код выхода 3, файл не создается\n"
        "  zivede-admin snapshot list|take|restore ИМЯ|drop ИМЯ [--db URL]\n"
        "      снимки реестра (подразделения, АРМ, конфигурации, устройства, установки):\n"
        "      список, новый снимок, восстановление из снимка (перед ним снимается\n"
        "      текущее состояние), удаление снимка\n"
        "  zivede-admin import-check ФАЙЛ [--logs ПАПКА] [--replace]\n"
        "      проверить книгу АРМ, отметить в ней пригодные строки (реестр не нужен);\n"
        "      последняя строка вывода: rows=ВСЕГО good=ПРИГОДНЫХ. Книга .xls\n"
        "      отмечается в копии .xlsx рядом с ней; уже существующую копию команда\n"
        "      заменяет только с --replace\n"
        "  zivede-admin import-load ФАЙЛ --confirm КОД [--db URL] [--logs ПАПКА] [--replace]\n"
        "      проверить книгу, снять снимок реестра, затем очистить реестр и загрузить\n"
        "      отмеченные строки; КОД - код подтверждения на сегодня; две последние\n"
        "      строки: snapshot=ИМЯ и loaded=N failed=N\n"
        "  zivede-admin install-dates [--count] [--db URL]\n"
        "      снять снимок реестра и проставить даты установки по данным учета ОС\n"
        "      (snapshot=ИМЯ, updated=N), или только подсчитать совпадения\n"
        "      инвентарных номеров (devices=N matches=N)\n"
        "  zivede-admin upgrade [--db URL]\n"
        "      дополнить реестр, созданный прежней версией (история изменений)\n"
        "  zivede-admin history [--db URL] [--arm N] [--device N] [--user ИМЯ]\n"
        "                    [--from ДАТА] [--to ДАТА]\n"
        "      история изменений реестра, от старых к новым: строка заголовка, затем по\n"
        "      строке на изменение (время, пользователь, таблица, ключ, поле, было,\n"
        "      стало через табуляцию); без изменений ничего не выводится\n"
        "Журналы импорта пишутся рядом с программой (или в папку данных программы),\n"
        "с --logs - в указанную папку.\n"
        "URL: sqlite:ПАПКА или postgresql://пользователь@узел:порт/база. Без --db берётся\n"
        "переменная ZIVEDE_DB, затем файл zivede.conf (рядом с программой, в\n"
        "~/.config/zivede/ или в /etc/zivede/).\n");
}
