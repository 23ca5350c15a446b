/*
 * Fills a register with a repeatable sample. writeOrganisation inserts departments, users and
 * privileges, with ids counted from fixed starts. writeWorkstations inserts the named
 * configurations, then the requested number of workstations, each with devices, links and some
 * commissioning dates. Every insert goes through the caller's session, and one random generator,
 * constructed with a fixed seed, drives every choice, so the sequence of calls decides the data.
 * Workstation, device and configuration ids come from the register's sequences. Prepared queries
 * are kept as members and rebound for each row.
 */
#include "demoregister.h"

#include "demodata.h"
#include "toraquery.h"
#include "torasession.h"

using namespace DemoData;

namespace {

// nextValue reads the column named by each alias, so the aliases must match the column names
// passed to it.
const char *const armSequenceSql = "select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual";
const char *const devSequenceSql = "select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual";
const char *const shipSequenceSql = "SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL";

const char *const insertDeptSql =
    "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) "
    "values (:DEPTID, :DTNAME, :FFLAG)";
const char *const insertOperSql =
    "insert into OPER@PROD (OPER_ID, NAME, PWD) values (:OPER_ID, :NAME, :PWD)";
const char *const insertPrivSql =
    "insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) "
    "values (:USERID, :TERDEPT, :ADMIN)";
const char *const insertArmSql =
    "insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (terdept, ownfam, ownnam, ownfat, room, armid) "
    "values (:terdept, :ownfam, :ownnam, :ownfat, :room, :armid)";
const char *const insertShipSql =
    "insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
    "values(:SHIPID, :NAME, :CPU, :RAM, :HDD)";
const char *const insertSystemUnitSql =
    "insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, INVNUM, DEVTYPE, SHIPID) "
    "values(:DEVID, :INVNUM, :DEVTYPE, :SHIPID)";
const char *const insertModelDeviceSql =
    "insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, INVNUM, DEVTYPE, MODEL) "
    "values(:DEVID, :INVNUM, :DEVTYPE, :MODEL)";
const char *const insertLinkSql =
    "insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) "
    "values(:ARMID, :DEVID, :INSDATE, :UTLFLAG)";
const char *const insertDateSql =
    "insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values (:INUM, :INSTDAT)";

// The last six entries carry filFlag 1; writeOrganisation's firstBranch relies on exactly twelve
// entries coming before them.
struct Dept
{
    const char *name;
    int filFlag;
};

// Names as the accounting staff typed them, in mixed case: the lists upper-case them.
const Dept departments[] = {
    {"Бухгалтерия", 0},
    {"Отдел кадров", 0},
    {"Планово-экономический отдел", 0},
    {"Юридический отдел", 0},
    {"Отдел информационных технологий", 0},
    {"Канцелярия", 0},
    {"Отдел снабжения", 0},
    {"Служба безопасности", 0},
    {"Отдел продаж", 0},
    {"Архив", 0},
    {"Приёмная директора", 0},
    {"Технический отдел", 0},
    {"Филиал в Твери", 1},
    {"Филиал в Рязани", 1},
    {"Филиал в Калуге", 1},
    {"Филиал в Туле", 1},
    {"Филиал в Ярославле", 1},
    {"Филиал в Смоленске", 1},
};

struct Oper
{
    const char *name;
    const char *password;
};

// OPER_ID is the position plus one: 1 administrator (and import user),
// 2 a user with one department and one branch, 3 a user with no privileges.
const Oper users[] = {
    {"ADMIN", "ADMIN1"},    {"PETROVA", "PETROVA1"}, {"SIDOROV", "SIDOROV1"}, {"ИВАНОВ", "12345"},
    {"КУЗНЕЦОВА", "12345"}, {"СМИРНОВ", "12345"},    {"ПОПОВА", "12345"},     {"ВАСИЛЬЕВ", "12345"},
    {"НОВИКОВА", "12345"},  {"ФЁДОРОВ", "12345"},    {"МОРОЗОВА", "12345"},   {"ВОЛКОВ", "12345"},
    {"СОКОЛОВА", "12345"},
};

QString text(const char *utf8)
{
    // The literals in this file are UTF-8 Cyrillic, so they are decoded explicitly.
    return QString::fromUtf8(utf8);
}

} // namespace

// The generator gets the same seed on every construction. Each per-row insert is prepared once
// here and only rebound afterwards.
DemoRegister::DemoRegister(TOraSession &session)
    : m_session(session)
    , m_random(20130809)
    , m_sequence(std::make_unique<TOraQuery>(&session))
    , m_insertArm(std::make_unique<TOraQuery>(&session))
    , m_insertUnit(std::make_unique<TOraQuery>(&session))
    , m_insertModelDevice(std::make_unique<TOraQuery>(&session))
    , m_insertLink(std::make_unique<TOraQuery>(&session))
    , m_insertShip(std::make_unique<TOraQuery>(&session))
    , m_insertDate(std::make_unique<TOraQuery>(&session))
{
    m_insertArm->setSql(QLatin1String(insertArmSql));
    m_insertUnit->setSql(QLatin1String(insertSystemUnitSql));
    m_insertModelDevice->setSql(QLatin1String(insertModelDeviceSql));
    m_insertLink->setSql(QLatin1String(insertLinkSql));
    m_insertShip->setSql(QLatin1String(insertShipSql));
    m_insertDate->setSql(QLatin1String(insertDateSql));
}

DemoRegister::~DemoRegister() = default;

int DemoRegister::lastDeptId()
{
    // Departments take consecutive ids in array order from firstDeptId, so the 18 entries end at
    // firstDeptId + 17.
    return firstDeptId + int(std::size(departments)) - 1;
}

void DemoRegister::writeOrganisation()
{
    // One query object serves three statements; its SQL is replaced before each group and its
    // parameters rebound for each row.
    TOraQuery query(&m_session);
    query.setSql(QLatin1String(insertDeptSql));
    int deptId = firstDeptId;
    for (const Dept &dept : departments) {
        query.setParamAsInteger(QStringLiteral("DEPTID"), deptId++);
        query.setParamAsString(QStringLiteral("DTNAME"), text(dept.name));
        query.setParamAsInteger(QStringLiteral("FFLAG"), dept.filFlag);
        query.execute();
    }

    query.setSql(QLatin1String(insertOperSql));
    int operId = 1;
    for (const Oper &user : users) {
        query.setParamAsInteger(QStringLiteral("OPER_ID"), operId++);
        query.setParamAsString(QStringLiteral("NAME"), text(user.name));
        query.setParamAsString(QStringLiteral("PWD"), text(user.password));
        query.execute();
    }

    struct Privilege
    {
        int user;
        int dept;
        int admin;
    };
    // firstBranch is the thirteenth department, the first with filFlag 1.
    const int firstBranch = firstDeptId + 12;
    // User 1 gets TERDEPT 0 with ADMIN set, and user 2 gets the first department and the first
    // branch. No other user gets a privilege row.
    const Privilege privileges[] = {{1, 0, 1}, {2, firstDeptId, 0}, {2, firstBranch, 0}};
    query.setSql(QLatin1String(insertPrivSql));
    for (const Privilege &privilege : privileges) {
        query.setParamAsInteger(QStringLiteral("USERID"), privilege.user);
        query.setParamAsInteger(QStringLiteral("TERDEPT"), privilege.dept);
        query.setParamAsInteger(QStringLiteral("ADMIN"), privilege.admin);
        query.execute();
    }
}

void DemoRegister::writeWorkstations(int count)
{
    // The named configurations go first, and their ids fill m_namedShips, which insertDevice draws
    // from for most system units; this loop must therefore run before any workstation.
    for (const Configuration &configuration : configurations) {
        const qint64 shipId = nextValue(QLatin1String(shipSequenceSql), QStringLiteral("SHIPID"));
        m_insertShip->setParamAsInteger(QStringLiteral("SHIPID"), shipId);
        m_insertShip->setParamAsString(QStringLiteral("NAME"), text(configuration.name));
        m_insertShip->setParamAsInteger(QStringLiteral("CPU"), configuration.cpu);
        m_insertShip->setParamAsInteger(QStringLiteral("RAM"), configuration.ram);
        m_insertShip->setParamAsInteger(QStringLiteral("HDD"), configuration.hdd);
        m_insertShip->execute();
        m_namedShips << shipId;
    }

    // With count 0, only the configurations are written.
    for (int i = 0; i < count; ++i) {
        const qint64 armId = nextValue(QLatin1String(armSequenceSql), QStringLiteral("ARMID"));
        const Person &person = m_random.bounded(2) ? pick(men) : pick(women);
        m_insertArm->setParamAsInteger(QStringLiteral("ARMID"), armId);
        // The department is drawn uniformly from all eighteen.
        m_insertArm->setParamAsInteger(QStringLiteral("TERDEPT"),
                                       firstDeptId + m_random.bounded(int(std::size(departments))));
        m_insertArm->setParamAsString(QStringLiteral("OWNFAM"), text(person.surname));
        m_insertArm->setParamAsString(QStringLiteral("OWNNAM"), text(person.name));
        // Some users have no patronymic on record.
        m_insertArm->setParamAsString(QStringLiteral("OWNFAT"), m_random.bounded(10) == 0
                                                                    ? QString()
                                                                    : text(person.patronymic));
        const int floor = 1 + m_random.bounded(5);
        // The room is the floor times 100 plus 1 to 30: floor 3 with a draw of 4 gives 305. One
        // room in eight gets a letter suffix.
        QString room = QString::number(floor * 100 + 1 + m_random.bounded(30));
        if (m_random.bounded(8) == 0)
            room += QStringLiteral("А");
        m_insertArm->setParamAsString(QStringLiteral("ROOM"), room);
        m_insertArm->execute();

        // The system unit, the first monitor and any type 4 device share the workstation's install
        // date; a second monitor and a printer get dates of their own.
        const QDate installed = randomDate();
        insertDevice(armId, 1, installed, false);
        insertDevice(armId, 2, installed, false);
        if (m_random.bounded(6) == 0) // a second monitor
            insertDevice(armId, 2, randomDate(), false);
        // A draw below 2 out of 5 gives two workstations in five a printer.
        if (m_random.bounded(5) < 2)
            insertDevice(armId, 3, randomDate(), false);
        if (m_random.bounded(2) == 0)
            insertDevice(armId, 4, installed, false);
        // A device written off and left on the workstation beside its replacement.
        if (m_random.bounded(10) == 0)
            insertDevice(armId, 2 + m_random.bounded(3), installed.addYears(-2), true);
    }
}

qint64 DemoRegister::nextValue(const QString &sequenceSql, const QString &column)
{
    // The query is closed after each read, so the next call can set new SQL on it.
    m_sequence->setSql(sequenceSql);
    m_sequence->open();
    const qint64 value = m_sequence->fieldAsInteger(column);
    m_sequence->close();
    return value;
}

void DemoRegister::insertDevice(qint64 armId, int devType, const QDate &installed, bool writtenOff)
{
    const qint64 devId = nextValue(QLatin1String(devSequenceSql), QStringLiteral("DEVID"));
    // A few devices never got an inventory number.
    const QString inventoryNumber = m_random.bounded(30) == 0 ? QString() : nextInventoryNumber();
    QString model;
    qint64 shipId = 0;
    switch (devType) {
    case 1:
        // Seven system units in ten take a named configuration. The rest get one of their own,
        // named after the device id, with each figure drawn from cpus, rams and hdds.
        if (m_random.bounded(10) < 7) {
            shipId = m_namedShips.at(m_random.bounded(int(m_namedShips.size())));
        } else {
            // The unit's own values: an automatic configuration named after it.
            shipId = nextValue(QLatin1String(shipSequenceSql), QStringLiteral("SHIPID"));
            m_insertShip->setParamAsInteger(QStringLiteral("SHIPID"), shipId);
            m_insertShip->setParamAsString(QStringLiteral("NAME"),
                                           QStringLiteral("AUTOSB$DEVID%1").arg(devId));
            m_insertShip->setParamAsInteger(QStringLiteral("CPU"), pick(cpus));
            m_insertShip->setParamAsInteger(QStringLiteral("RAM"), pick(rams));
            m_insertShip->setParamAsInteger(QStringLiteral("HDD"), pick(hdds));
            m_insertShip->execute();
        }
        break;
    case 2:
        model = text(pick(monitors));
        break;
    case 3:
        model = text(pick(printers));
        break;
    default:
        model = text(pick(upsUnits));
        break;
    }

    // A system unit is inserted with SHIPID and no MODEL, and any other type with MODEL and no
    // SHIPID.
    TOraQuery &insert = devType == 1 ? *m_insertUnit : *m_insertModelDevice;
    insert.setParamAsInteger(QStringLiteral("DEVID"), devId);
    insert.setParamAsString(QStringLiteral("INVNUM"), inventoryNumber);
    insert.setParamAsInteger(QStringLiteral("DEVTYPE"), devType);
    if (devType == 1)
        insert.setParamAsInteger(QStringLiteral("SHIPID"), shipId);
    else
        insert.setParamAsString(QStringLiteral("MODEL"), model);
    insert.execute();

    // Every device is linked to its workstation at its install date, with UTLFLAG 1 only for the
    // written-off one.
    m_insertLink->setParamAsInteger(QStringLiteral("ARMID"), armId);
    m_insertLink->setParamAsInteger(QStringLiteral("DEVID"), devId);
    m_insertLink->setParamAsDate(QStringLiteral("INSDATE"), installed);
    m_insertLink->setParamAsInteger(QStringLiteral("UTLFLAG"), writtenOff ? 1 : 0);
    m_insertLink->execute();

    // The accounting system knows the commissioning date of about a third of
    // the devices, not always the day the device was put on the workstation.
    if (!inventoryNumber.isEmpty() && m_random.bounded(3) == 0) {
        // Dates are written only for devices with an inventory number, since the row is written
        // against INUM. The date falls 0 to 19 days before installation, at midnight.
        m_insertDate->setParamAsString(QStringLiteral("INUM"), inventoryNumber);
        m_insertDate->setParamAsDateTime(
            QStringLiteral("INSTDAT"),
            QDateTime(installed.addDays(-m_random.bounded(20)), QTime(0, 0)));
        m_insertDate->execute();
    }
}

QString DemoRegister::nextInventoryNumber()
{
    // The counter is incremented first, so the first number is 10001, zero-padded to eight digits:
    // 00010001.
    return QStringLiteral("%1").arg(10000 + ++m_inventoryCounter, 8, 10, QLatin1Char('0'));
}

QDate DemoRegister::randomDate()
{
    const QDate first(2010, 1, 1);
    // daysTo gives the span and the +1 includes the last day, so every day of the range, both ends
    // included, is equally likely.
    return first.addDays(m_random.bounded(int(first.daysTo(QDate(2013, 12, 31))) + 1));
}
