#include "admincommandline.h"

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
    for (qsizetype i = 2; i < arguments.size() && line.error.isEmpty(); ++i) {
        const QString &option = arguments.at(i);
        QString value;
        if (option == QLatin1String("--db")) {
            if (valueOf(i, &value))
                line.db = value;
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
                line.workstations = value.toInt(&ok);
                if (!ok || line.workstations <= 0)
                    line.error = QStringLiteral("--workstations: ожидается число больше нуля");
            }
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
        "URL: sqlite:ПАПКА или postgresql://пользователь@узел:порт/база. Без --db берётся\n"
        "переменная ZIVEDE_DB, затем файл zivede.conf (рядом с программой или в\n"
        "~/.config/zivede/).\n");
}
