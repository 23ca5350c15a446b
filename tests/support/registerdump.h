#pragma once

#include "dberror.h"
#include "testregister.h"
#include "torasession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include <memory>

// Whole register tables as the engine stores them, for tests that must see
// every row come back, and registers on which no snapshot can be written.

using TableRows = QList<QVariantList>;
using TableDump = QMap<QString, TableRows>;

// "TABLE:columns" of the five tables a snapshot of the register holds.
inline const QStringList equipmentTables = {
    QStringLiteral("INVENT_DEPTS:DEPT_ID, DEPT_NAME, FIL_FLAG"),
    QStringLiteral("INVENT_ARMS:ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM"),
    QStringLiteral("INVENT_SHIPS:SHIPID, NAME, CPU, RAM, HDD"),
    QStringLiteral("INVENT_DEVREESTR:DEVID, DEVTYPE, INVNUM, MODEL, SHIPID"),
    QStringLiteral("INVENT_ARMDEVS:ARMID, DEVID, INSDATE, UTLFLAG"),
};
// Those a snapshot leaves alone.
inline const QStringList otherTables = {
    QStringLiteral("INVENT_USPRIVS:USERID, TERDEPT, ADMIN"),
    QStringLiteral("OPER:OPER_ID, NAME, PWD"),
    QStringLiteral("INVENT_DATES:INUM, INSTDAT"),
};

// Every row of the tables, each value with its type name, read natively so
// that nothing of the access layer's conversions hides a change.
inline TableDump dumpTables(TOraSession &session, const QStringList &tables)
{
    session.connectToDatabase();
    TableDump result;
    for (const QString &entry : tables) {
        const QString table = entry.section(QLatin1Char(':'), 0, 0);
        const QString columns = entry.section(QLatin1Char(':'), 1);
        QSqlQuery query(session.database());
        const QString sql =
            QStringLiteral("SELECT %1 FROM ZEM_DEVELOPER.%2 ORDER BY %1").arg(columns, table);
        if (!query.exec(sql))
            throw DbError(query.lastError().text(), sql);
        TableRows rows;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant value = query.value(i);
                row << (value.isNull() ? QVariant() : value);
                row << value.typeName();
            }
            rows << row;
        }
        result.insert(table, rows);
    }
    return result;
}

// PostgreSQL: a login role that may read and change the register but create
// nothing in its database, removed again at the end.
class RoleWithoutCreate
{
public:
    explicit RoleWithoutCreate(const TestRegister &reg)
        : m_reg(reg)
        , m_name(QStringLiteral("zivede_t_norights_%1").arg(QCoreApplication::applicationPid()))
    {
        auto session = reg.openSession();
        session->executeNative(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_name));
        session->executeNative(
            QStringLiteral("GRANT USAGE ON SCHEMA zem_developer TO %1").arg(m_name));
        session->executeNative(
            QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA zem_developer TO %1").arg(m_name));
        session->executeNative(
            QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA zem_developer TO %1").arg(m_name));
    }
    ~RoleWithoutCreate()
    {
        try {
            auto session = m_reg.openSession();
            session->executeNative(QStringLiteral("DROP OWNED BY %1").arg(m_name));
            session->executeNative(QStringLiteral("DROP ROLE %1").arg(m_name));
        } catch (const DbError &) {
        }
    }
    RoleWithoutCreate(const RoleWithoutCreate &) = delete;
    RoleWithoutCreate &operator=(const RoleWithoutCreate &) = delete;

    ConnectionSettings settings() const
    {
        ConnectionSettings settings = m_reg.settings();
        QUrl url(settings.url);
        url.setUserName(m_name);
        settings.url = url.toString();
        return settings;
    }

private:
    const TestRegister &m_reg;
    QString m_name;
};

// Where no snapshot of a register can be written. SQLite: a file holds the
// name of the snapshots' folder. PostgreSQL: a role that cannot create the
// snapshot's schema.
class UnwritableSnapshots
{
public:
    explicit UnwritableSnapshots(const TestRegister &reg)
        : m_settings(reg.settings())
    {
        if (reg.backend() == QLatin1String("sqlite")) {
            m_where = QDir(m_settings.sqliteFolder()).filePath(QStringLiteral("snapshots"));
            QFile blocker(m_where);
            m_valid = blocker.open(QIODevice::WriteOnly);
        } else {
            m_role = std::make_unique<RoleWithoutCreate>(reg);
            m_settings = m_role->settings();
            m_where = QUrl(m_settings.url).path().mid(1);
            m_valid = true;
        }
    }

    bool isValid() const { return m_valid; }
    // The settings to act with.
    ConnectionSettings settings() const { return m_settings; }
    // What the failure names: the folder, or the database.
    QString where() const { return QDir::toNativeSeparators(m_where); }

private:
    ConnectionSettings m_settings;
    std::unique_ptr<RoleWithoutCreate> m_role;
    QString m_where;
    bool m_valid = false;
};
