#include "admincommandline.h"

#include "historycommand.h"
#include "snapshotcommand.h"

namespace {

bool isImportCommand(AdminCommandLine::Command command)
{
    return command == AdminCommandLine::Command::ImportCheck ||
           command == AdminCommandLine::Command::ImportLoad;
}

// The options of import-check, import-load and install-dates; false when
// the argument at i is none of them.
bool parseImportOption(AdminCommandLine &line, const QStringList &arguments, qsizetype &i)
{
    using Command = AdminCommandLine::Command;
    const QString &option = arguments.at(i);
    auto value = [&](QString *target) {
        if (i + 1 >= arguments.size())
            line.error = QStringLiteral("После %1 нужно значение").arg(option);
        else
            *target = arguments.at(++i);
    };
    if (option == QLatin1String("--logs") && isImportCommand(line.command)) {
        value(&line.logs);
    } else if (option == QLatin1String("--replace") && isImportCommand(line.command)) {
        line.replace = true;
    } else if (option == QLatin1String("--confirm") && line.command == Command::ImportLoad) {
        value(&line.confirmCode);
        line.confirmGiven = true;
    } else if (option == QLatin1String("--count") && line.command == Command::InstallDates) {
        line.countOnly = true;
    } else if (isImportCommand(line.command) && !option.startsWith(QLatin1String("--")) &&
               line.file.isEmpty()) {
        line.file = option;
    } else {
        return false;
    }
    return true;
}

void checkImportLine(AdminCommandLine &line, const QString &command)
{
    if (isImportCommand(line.command) && line.file.isEmpty())
        line.error = QStringLiteral("Команде %1 нужен файл книги").arg(command);
    else if (line.command == AdminCommandLine::Command::ImportLoad && !line.confirmGiven)
        line.error = QStringLiteral("Команде import-load нужен код подтверждения --confirm КОД");
}

} // namespace

AdminCommandLine AdminCommandLine::parse(const QStringList &arguments)
{
    AdminCommandLine line;
    if (arguments.size() < 2) {
        line.error = QStringLiteral("Не указана команда");
        return line;
    }
    const QString command = arguments.at(1);
    if (command == QLatin1String("init"))
        line.command = Command::Init;
    else if (command == QLatin1String("demo"))
        line.command = Command::Demo;
    else if (command == QLatin1String("generate"))
        line.command = Command::Generate;
    else if (command == QLatin1String("exec"))
        line.command = Command::Exec;
    else if (command == QLatin1String("snapshot"))
        line.command = Command::Snapshot;
    else if (command == QLatin1String("report"))
        line.command = Command::Report;
    else if (command == QLatin1String("import-check"))
        line.command = Command::ImportCheck;
    else if (command == QLatin1String("import-load"))
        line.command = Command::ImportLoad;
    else if (command == QLatin1String("install-dates"))
        line.command = Command::InstallDates;
    else if (command == QLatin1String("upgrade"))
        line.command = Command::Upgrade;
    else if (command == QLatin1String("history"))
        line.command = Command::History;
    else if (command == QLatin1String("help") || command == QLatin1String("--help") ||
             command == QLatin1String("-h"))
        line.command = Command::Help;
    else {
        line.error = QStringLiteral("Неизвестная команда \"%1\"").arg(command);
        return line;
    }

    auto valueOf = [&](qsizetype &i, QString *value) {
        if (i + 1 >= arguments.size()) {
            line.error = QStringLiteral("После %1 нужно значение").arg(arguments.at(i));
            return false;
        }
        *value = arguments.at(++i);
        return true;
    };
    bool sqlGiven = false;
    qsizetype firstOption = 2;
    if (line.command == Command::Snapshot)
        firstOption = SnapshotCommand::parse(arguments, &line);
    else if (line.command == Command::Report)
        firstOption = line.report.parseNumber(arguments, firstOption, &line.error);
    for (qsizetype i = firstOption; i < arguments.size() && line.error.isEmpty(); ++i) {
        const QString &option = arguments.at(i);
        QString value;
        if (option == QLatin1String("--db")) {
            if (valueOf(i, &value)) {
                line.db = value;
                line.dbGiven = true;
            }
        } else if (option == QLatin1String("--force") && line.command == Command::Init) {
            line.force = true;
        } else if (option == QLatin1String("--rollback") && line.command == Command::Exec) {
            line.rollback = true;
        } else if (option == QLatin1String("--sql") && line.command == Command::Exec) {
            if (valueOf(i, &value)) {
                line.sql = value;
                sqlGiven = true;
            }
        } else if (option == QLatin1String("--param") && line.command == Command::Exec) {
            TypedParameter parameter;
            if (valueOf(i, &value) && TypedParameter::parse(value, &parameter, &line.error))
                line.parameters.push_back(parameter);
        } else if (option == QLatin1String("--workstations") && line.command == Command::Generate) {
            bool ok = false;
            if (valueOf(i, &value)) {
                const qint64 count = value.toLongLong(&ok);
                line.workstations = ok && count > 0 && count <= mostWorkstations ? int(count) : 0;
                if (!ok)
                    line.error = QStringLiteral("--workstations: \"%1\" не число").arg(value);
                else if (line.workstations == 0)
                    line.error = QStringLiteral("--workstations: ожидается число от 1 до %1, "
                                                "указано %2")
                                     .arg(mostWorkstations)
                                     .arg(value);
            }
        } else if (line.command == Command::Report &&
                   line.report.parseOption(arguments, i, &line.error)) {
            // taken by the report's options
        } else if (line.command == Command::History &&
                   HistoryCommand::parseOption(arguments, i, &line.history, &line.error)) {
            // taken by the history's options
        } else if (parseImportOption(line, arguments, i)) {
            // taken by the import's commands
        } else {
            line.error =
                QStringLiteral("Неизвестный параметр \"%1\" команды %2").arg(option, command);
        }
    }
    if (line.error.isEmpty() && line.command == Command::Exec &&
        (!sqlGiven || line.sql.trimmed().isEmpty()))
        line.error = QStringLiteral("Команде exec нужен текст --sql");
    if (line.error.isEmpty() && line.command == Command::Generate && line.workstations == 0)
        line.error = QStringLiteral("Команде generate нужно --workstations N");
    if (line.error.isEmpty() && line.command == Command::Report)
        line.error = line.report.check();
    if (line.error.isEmpty())
        checkImportLine(line, command);
    return line;
}

QString AdminCommandLine::usage()
{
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
