/*
 * Fills the register in bulk, one INSERT ... SELECT per table, each built on a numbers series n(i)
 * for i = 1..count and joined with inline VALUES lists of people, models and the four device
 * types. Keys are worked out from one value drawn from each sequence, so the same arithmetic in
 * different statements gives matching workstation, device and configuration ids. Afterwards the
 * sequences are set to the last key used. m_sqlite, fixed at construction, picks the SQLite or
 * PostgreSQL text for the series, the dates, the padded numbers and the sequence update.
 */
#include "generatedregister.h"

#include "dberror.h"
#include "demodata.h"
#include "demoregister.h"
#include "sqliteengine.h"
#include "toraquery.h"
#include "torasession.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace DemoData;

namespace {

// Makes an SQL string literal from UTF-8 text, doubling single quotes: O'Neil becomes 'O''Neil'.
QString quoted(const char *utf8)
{
    QString text = QString::fromUtf8(utf8);
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// k counts the men first and then the women, starting at 0, so with 3 men and 2 women the women
// get k 3 and 4; peopleCount below is the same total, so the join on k always finds a row.
QString peopleValues()
{
    QStringList rows;
    int k = 0;
    for (const auto *people : {&men, &women}) {
        for (const Person &person : *people) {
            rows << QStringLiteral("(%1, %2, %3, %4)")
                        .arg(k++)
                        .arg(quoted(person.surname), quoted(person.name),
                             quoted(person.patronymic));
        }
    }
    return QStringLiteral("p(k, fam, nam, fat) AS (VALUES %1)").arg(rows.join(QLatin1String(", ")));
}

constexpr int peopleCount = int(std::size(men) + std::size(women));
constexpr int modelsPerType = 4;

// Only device types 2, 3 and 4 get models, with k 0..3 per type; type 1, the system unit, finds no
// row in the LEFT JOIN and gets a NULL model.
QString modelValues()
{
    QStringList rows;
    for (int k = 0; k < modelsPerType; ++k) {
        rows << QStringLiteral("(%1, 2, %2)").arg(k).arg(quoted(monitors[k]))
             << QStringLiteral("(%1, 3, %2)").arg(k).arg(quoted(printers[k]))
             << QStringLiteral("(%1, 4, %2)").arg(k).arg(quoted(upsUnits[k]));
    }
    return QStringLiteral("m(k, devtype, model) AS (VALUES %1)")
        .arg(rows.join(QLatin1String(", ")));
}

const QString typeValues = QStringLiteral("t(devtype) AS (VALUES (1), (2), (3), (4))");

} // namespace

GeneratedRegister::GeneratedRegister(TOraSession &session)
    : m_session(session)
    , m_sqlite(session.settings().backend() == ConnectionSettings::Backend::Sqlite)
{
}

void GeneratedRegister::writeWorkstations(int count)
{
    if (count <= 0)
        return;
    TOraQuery named(&m_session);
    named.setSql(QStringLiteral("select SHIPID from ZEM_DEVELOPER.INVENT_SHIPS@PROD "
                                "where NAME not like 'AUTOSB$DEVID%' order by SHIPID"));
    named.open();
    QStringList namedCases;
    for (; !named.eof(); named.next())
        namedCases << QString::number(named.fieldAsInteger(QStringLiteral("SHIPID")));
    named.close();
    // Without a named configuration, the CASE below would have no WHEN branch.
    if (namedCases.isEmpty())
        throw DbError(QStringLiteral("В реестре нет именованных конфигураций"));
    // With named ids 17, 18 and 19, workstation i = 5 takes branch 5 % 3 = 2 and gets 18.
    QString namedShip = QStringLiteral("CASE i % %1").arg(namedCases.size());
    for (int k = 0; k < namedCases.size(); ++k)
        namedShip += QStringLiteral(" WHEN %1 THEN %2").arg(k).arg(namedCases.at(k));
    namedShip += QLatin1String(" END");

    // One value is taken from each sequence as the base key; the rest of each range is computed,
    // not drawn.
    const qint64 armBase =
        draw(QStringLiteral("select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual"),
             QStringLiteral("ARMID"));
    const qint64 devBase =
        draw(QStringLiteral("select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual"),
             QStringLiteral("DEVID"));
    const qint64 shipBase =
        draw(QStringLiteral("SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL"),
             QStringLiteral("SHIPID"));

    const QString armId = QStringLiteral("(%1 + i - 1)").arg(armBase);
    // Four devices per workstation, in type order 1..4: with devBase 1000, workstation i = 2 has
    // devices 1004..1007, and unitId, its type-1 system unit, is 1004.
    const QString devId = QStringLiteral("(%1 + (i - 1) * 4 + t.devtype - 1)").arg(devBase);
    const QString unitId = QStringLiteral("(%1 + (i - 1) * 4)").arg(devBase);
    const QString autoShipId = QStringLiteral("(%1 + i - 1)").arg(shipBase);
    // The day is an offset in 0..1460 from the base date: i = 1 with type 1 gives 37 + 11 = 48.
    const QString day = dayExpression(QStringLiteral("((i * 37 + t.devtype * 11) % 1461)"));
    const int depts = DemoRegister::lastDeptId() - DemoRegister::firstDeptId + 1;

    // Every fourth system unit has its own, automatic configuration.
    run(numbers(count) +
        QStringLiteral(" INSERT INTO zem_developer.invent_ships (shipid, name, cpu, ram, hdd)"
                       " SELECT %1, 'AUTOSB$DEVID' || CAST(%2 AS TEXT), 2000 + (i % 8) * 200,"
                       " 1024 * (1 + i % 4), 80 * (1 + i % 6) FROM n WHERE i % 4 = 0")
            .arg(autoShipId, unitId));
    // The owner is person (i * 13) % peopleCount, every tenth workstation has no patronymic, and i
    // = 7 gets room 100 + 200 + 7 + 1 = 308.
    run(numbers(count) +
        QStringLiteral(
            ", %1"
            " INSERT INTO zem_developer.invent_arms (armid, terdept, ownfam, ownnam, ownfat, room)"
            " SELECT %2, %3 + (i * 7) % %4, p.fam, p.nam,"
            " CASE WHEN i % 10 = 0 THEN NULL ELSE p.fat END,"
            " CAST(100 + (i % 5) * 100 + i % 29 + 1 AS TEXT)"
            " FROM n JOIN p ON p.k = (i * 13) % %5")
            .arg(peopleValues(), armId)
            .arg(DemoRegister::firstDeptId)
            .arg(depts)
            .arg(peopleCount));
    // Each workstation gets four device rows. Only the system unit has a configuration: its own
    // automatic one, inserted above under the name built from unitId, when i % 4 = 0, and a named
    // one otherwise.
    run(numbers(count) +
        QStringLiteral(
            ", %1, %2"
            " INSERT INTO zem_developer.invent_devreestr (devid, devtype, invnum, model, shipid)"
            " SELECT %3, t.devtype, %4, m.model,"
            " CASE WHEN t.devtype = 1 THEN CASE WHEN i % 4 = 0 THEN %5 ELSE %6 END END"
            " FROM n CROSS JOIN t LEFT JOIN m ON m.devtype = t.devtype AND m.k = i % %7")
            .arg(typeValues, modelValues(), devId, inventoryExpression(devId), autoShipId,
                 namedShip, QString::number(modelsPerType)));
    // utlflag is 1 when (i + devtype) % 13 = 0, for instance for the system unit of i = 12.
    run(numbers(count) +
        QStringLiteral(", %1"
                       " INSERT INTO zem_developer.invent_armdevs (armid, devid, insdate, utlflag)"
                       " SELECT %2, %3, %4, CASE WHEN (i + t.devtype) % 13 = 0 THEN 1 ELSE 0 END"
                       " FROM n CROSS JOIN t")
            .arg(typeValues, armId, devId, day));
    // Only the system units of every third workstation get a date, keyed by the same padded number
    // that INVENT_DEVREESTR holds.
    run(numbers(count) +
        QStringLiteral(", %1"
                       " INSERT INTO zem_developer.invent_dates (inum, instdat)"
                       " SELECT %2, %3 FROM n CROSS JOIN t WHERE t.devtype = 1 AND i % 3 = 0")
            .arg(typeValues, inventoryExpression(devId), day));

    // With count 10 and armBase 500, INVENT_ARMS_SEQ ends at 509; the device sequence moves by
    // four keys per workstation.
    setSequence(QStringLiteral("INVENT_ARMS_SEQ"), armBase + count - 1);
    setSequence(QStringLiteral("INVENT_DEVS_SEQ"), devBase + qint64(count) * 4 - 1);
    setSequence(QStringLiteral("INVENT_SHIPS_SEQ"), shipBase + count - 1);
}

qint64 GeneratedRegister::draw(const QString &sequenceSql, const QString &column)
{
    TOraQuery query(&m_session);
    query.setSql(sequenceSql);
    query.open();
    return query.fieldAsInteger(column);
}

void GeneratedRegister::setSequence(const QString &name, qint64 lastValue)
{
    if (!m_sqlite) {
        run(QStringLiteral("SELECT setval('zem_developer.%1', %2)")
                .arg(name.toLower())
                .arg(lastValue));
        return;
    }
    // SQLite keeps each sequence as a row in its own file, reached here through a separate
    // connection; MAX leaves a value that is already higher as it is.
    const QString connection = QStringLiteral("zivede_generated_sequences");
    QString failure;
    {
        // The handles live in this block, so none is left when removeDatabase runs below; an error
        // is kept and thrown only after that.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(m_session.settings().sqliteFolder())
                               .filePath(QLatin1String(SqliteEngine::sequencesFileName)));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteEngine::busyTimeoutMs));
        QSqlQuery query(db);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            query.prepare(
                QStringLiteral("UPDATE SEQUENCES SET VALUE = MAX(VALUE, ?) WHERE NAME = ?"));
            query.addBindValue(lastValue);
            query.addBindValue(name);
            if (!query.exec())
                failure = query.lastError().text();
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw DbError(failure);
}

QString GeneratedRegister::numbers(int count) const
{
    // Both forms define n(i) = 1..count and end without a comma, so callers append ", " and more
    // CTEs.
    if (m_sqlite)
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < %1)")
            .arg(count);
    return QStringLiteral("WITH n(i) AS (SELECT generate_series(1, %1))").arg(count);
}

QString GeneratedRegister::dayExpression(const QString &daysSince2010) const
{
    if (m_sqlite)
        return QStringLiteral("date('2010-01-01', '+' || %1 || ' days') || ' 00:00:00'")
            .arg(daysSince2010);
    return QStringLiteral("timestamp '2010-01-01' + %1 * interval '1 day'").arg(daysSince2010);
}

QString GeneratedRegister::inventoryExpression(const QString &devId) const
{
    // Eight digits, zero padded: device 1234 becomes 00001234.
    if (m_sqlite)
        return QLatin1String("printf('%08d', ") + devId + QLatin1Char(')');
    return QStringLiteral("lpad(CAST(%1 AS TEXT), 8, '0')").arg(devId);
}

void GeneratedRegister::run(const QString &sql)
{
    // The session's own transaction: the rows are committed with the rest.
    m_session.beginTransactionIfNeeded();
    m_session.executeNative(sql);
}
