/*
 * Replaces the whole register with the rows that an earlier check marked GOOD in a workbook. run()
 * asks for a yes and a date-derived code, then reads the marked rows before any change. It refuses
 * the load if a text is too long or the database cannot hand out new numbers, and lets the hook
 * snapshot the register. It then wipes every equipment table in one transaction and loads the rows
 * one by one, each in its own transaction, through the prepared queries of Queries. Departments
 * found or committed are cached by name across rows. Journals, the progress callback and one
 * history record report the result.
 */
#include "registerload.h"

#include "bulkactionlock.h"
#include "dberror.h"
#include "equipmenttables.h"
#include "importerror.h"
#include "importjournals.h"
#include "importrow.h"
#include "importworkbook.h"
#include "registerhistory.h"
#include "registersnapshots.h"
#include "torasession.h"
#include "userinterface.h"
#include "workbookcheck.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Journal = ImportJournals::Journal;

// One per equipment table, in the order of EquipmentTables::all.
const QString wipeSql = QStringLiteral("delete from ZEM_DEVELOPER.%1@PROD");
const QString departmentByNameSql = QStringLiteral(
    "SELECT DEPT_ID AS TDID FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD WHERE DEPT_NAME = :TDNAME");
// On an empty INVENT_DEPTS, max gives null, which departmentId replaces with firstDepartmentId.
const QString nextDepartmentIdSql =
    QStringLiteral("select max(DEPT_ID)+1 AS TDID FROM ZEM_DEVELOPER.INVENT_DEPTS@PROD");
const QString insertDepartmentSql = QStringLiteral(
    "insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) values (:TDID, :TDNAME)");
const QString workstationByKeySql =
    QStringLiteral("SELECT ARMID FROM ZEM_DEVELOPER.INVENT_ARMS@PROD WHERE OWNFAM =:FAM AND "
                   "OWNNAM =:NAM AND TERDEPT=:TDID AND ROOM=:KAB");
const QString updateWorkstationSql =
    QStringLiteral("update ZEM_DEVELOPER.INVENT_ARMS@PROD set terdept=:terdept, ownfam=:ownfam, "
                   "ownnam=:ownnam, ownfat=:ownfat, room=:room where armid=:armid");
const QString insertWorkstationSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (terdept, ownfam, ownnam, ownfat, "
                   "room, armid) values (:terdept, :ownfam, :ownnam, :ownfat, :room, :armid)");
const QString nextWorkstationIdSql =
    QStringLiteral("select INVENT_ARMS_SEQ.NextVal@PROD ARMID from dual");
const QString nextDeviceIdSql =
    QStringLiteral("select INVENT_DEVS_SEQ.NextVal@PROD DEVID from dual");
const QString configurationByNameSql =
    QStringLiteral("SELECT SHIPID FROM ZEM_DEVELOPER.INVENT_SHIPS@PROD WHERE NAME=:SHPNAME");
const QString nextConfigurationIdSql =
    QStringLiteral("SELECT INVENT_SHIPS_SEQ.NEXTVAL@PROD SHIPID FROM DUAL");
const QString insertConfigurationSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) "
                   "values(:SHIPID, :NAME, :CPU, :RAM, :HDD)");
const QString insertSystemUnitSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, INVNUM, DEVTYPE, "
                   "SHIPID) values(:DEVID, :INVNUM, :DEVTYPE, :SHIPID)");
const QString insertDeviceSql = QStringLiteral(
    "insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, INVNUM, DEVTYPE, MODEL) "
    "values(:DEVID, :INVNUM, :DEVTYPE, :MODEL)");
const QString insertInstallationSql =
    QStringLiteral("insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) "
                   "values(:ARMID, :DEVID, :INSDATE, :UTLFLAG)");

constexpr int systemUnitType = 1;
constexpr qint64 firstDepartmentId = 1000;

// Followed by the device id, names the configuration of a system unit whose model is empty.
const QString automaticConfigurationPrefix = QStringLiteral("AUTOSB$DEVID");
// Compared with the upper-cased mark text, so a mark in any letter case matches.
const QString goodMark = QStringLiteral("GOOD");

} // namespace

// One query per statement, so each keeps its prepared form over the rows.
struct RegisterLoad::Queries
{
    explicit Queries(TOraSession &session)
        : departmentByName(&session)
        , nextDepartmentId(&session)
        , insertDepartment(&session)
        , workstationByKey(&session)
        , updateWorkstation(&session)
        , insertWorkstation(&session)
        , nextWorkstationId(&session)
        , nextDeviceId(&session)
        , configurationByName(&session)
        , nextConfigurationId(&session)
        , insertConfiguration(&session)
        , insertSystemUnit(&session)
        , insertDevice(&session)
        , insertInstallation(&session)
    {
        // Each statement text is set once here; later calls only bind parameters and execute.
        departmentByName.setSql(departmentByNameSql);
        nextDepartmentId.setSql(nextDepartmentIdSql);
        insertDepartment.setSql(insertDepartmentSql);
        workstationByKey.setSql(workstationByKeySql);
        updateWorkstation.setSql(updateWorkstationSql);
        insertWorkstation.setSql(insertWorkstationSql);
        nextWorkstationId.setSql(nextWorkstationIdSql);
        nextDeviceId.setSql(nextDeviceIdSql);
        configurationByName.setSql(configurationByNameSql);
        nextConfigurationId.setSql(nextConfigurationIdSql);
        insertConfiguration.setSql(insertConfigurationSql);
        insertSystemUnit.setSql(insertSystemUnitSql);
        insertDevice.setSql(insertDeviceSql);
        insertInstallation.setSql(insertInstallationSql);
    }

    TOraQuery departmentByName;
    TOraQuery nextDepartmentId;
    TOraQuery insertDepartment;
    TOraQuery workstationByKey;
    TOraQuery updateWorkstation;
    TOraQuery insertWorkstation;
    TOraQuery nextWorkstationId;
    TOraQuery nextDeviceId;
    TOraQuery configurationByName;
    TOraQuery nextConfigurationId;
    TOraQuery insertConfiguration;
    TOraQuery insertSystemUnit;
    TOraQuery insertDevice;
    TOraQuery insertInstallation;
};

// The sheet row number, with the row's texts upper-cased as they were read.
struct RegisterLoad::MarkedRow
{
    int sheetRow = 0;
    ImportRow row;
};

RegisterLoad::RegisterLoad(TOraSession &session, UserInterface &ui, const ImportJournals &journals,
                           QWidget *parent)
    : m_session(session)
    , m_ui(ui)
    , m_journals(journals)
    , m_parent(parent)
    , m_queries(std::make_unique<Queries>(session))
{
}

// Defaulted in this file, where Queries is complete, as std::unique_ptr needs for deleting it.
RegisterLoad::~RegisterLoad() = default;

QString RegisterLoad::confirmationCode(const QDate &date)
{
    // For a year, month and day with year + month + 10 * day = 2177, the text is "2177" and mid(1,
    // 2) gives "17", its second and third digits.
    return QString::number(date.year() + date.month() + 10 * date.day()).mid(1, 2);
}

bool RegisterLoad::confirmed()
{
    const QString question = QStringLiteral("Выполнение данной процедуры приведет \r\n"
                                            "к удалению всех введенных в БД данных \r\n"
                                            "инвентаризации. Вы хотите продолжить?");
    // Two steps: a yes to the warning, then the code for the date m_clock gives.
    if (!m_ui.confirm(m_parent, QString(), question))
        return false;
    const std::optional<QString> code =
        m_ui.inputText(m_parent, QStringLiteral("Подтверждение критичной операции"),
                       QStringLiteral("Введите код подтверждения"), QString());
    // A cancelled input gives nullopt, which is read as an empty string and counts as a wrong
    // code.
    if (code.value_or(QString()) != confirmationCode(m_clock().date())) {
        m_ui.showMessage(m_parent, QStringLiteral("Неверный код подтверждения операции.\r\n"
                                                  "Операция отменена!"));
        return false;
    }
    return true;
}

LoadOutcome RegisterLoad::run(const CheckResult &check)
{
    LoadOutcome outcome;
    // Nothing has changed yet, and outcome.ran stays false.
    if (check.goodCount == 0 || check.markedFile.isEmpty()) {
        m_ui.showMessage(m_parent, QStringLiteral("Нет корректных данных для импорта."));
        return outcome;
    }
    if (!confirmed())
        return outcome;
    // Held to the end: no other bulk action, and no other user's change,
    // mixes into this load.
    const BulkActionLock lock(m_session.settings(), QStringLiteral("load"),
                              BulkActionLock::Writers::Excluded, &m_session);

    // The rows are read before anything changes, so a workbook that cannot
    // be read leaves the register as it was.
    std::vector<MarkedRow> marked;
    {
        // The workbook lives only in this block, so it is closed before any database change
        // starts.
        const ImportWorkbook workbook(check.markedFile);
        for (int k = 1; k <= check.allCount; ++k) {
            // Sheet row 1 holds the headers, so data row k is on sheet row k + 1.
            const int sheetRow = k + 1;
            // Only rows marked GOOD are kept. Their texts are upper-cased as read, the form they
            // are stored in.
            if (workbook.cellText(sheetRow, ImportRow::markColumn).toUpper() != goodMark)
                continue;
            QStringList texts;
            for (int column = 1; column <= ImportRow::columnCount; ++column)
                texts << workbook.cellText(sheetRow, column).toUpper();
            // marked ends up in ascending sheetRow order, which the load loop relies on.
            marked.push_back({sheetRow, ImportRow::fromTexts(texts)});
        }
    }

    const QString shownName = QDir::toNativeSeparators(check.markedFile);
    // The journals are cleared only after the workbook was read, so a read failure leaves the
    // previous journals as they were.
    m_journals.clear(Journal::Good);
    m_journals.clear(Journal::Error);
    const QString started = QStringLiteral("Запущена загрузка файла\r\n") + shownName;
    m_journals.write(Journal::Good, started);
    m_journals.write(Journal::Error, started);
    if (m_progress)
        m_progress(0);

    // Both of these calls refuse the load by throwing ImportError, and both run before the wipe.
    checkBeforeWipe(marked);
    outcome.snapshot = copyBeforeWipe();
    // This is the last point where stopping leaves the register untouched, though the snapshot may
    // already exist.
    if (m_stopRequested && m_stopRequested()) {
        outcome.stopped = true;
        const QString text = QStringLiteral(
            "Загрузка прервана пользователем до очистки реестра, реестр не изменен.");
        m_journals.write(Journal::Good, text);
        m_journals.write(Journal::Error, text);
        return outcome;
    }
    // The load leaves one row in the register's history, not one per row.
    const HistoryBulkScope history(m_session);
    // wipe throws after rolling back, so the flags below are set only after a committed wipe.
    wipe();
    m_wiped = true;
    outcome.ran = true;

    // One transaction per row, so that a bad row costs only itself; the
    // snapshot taken before the wipe is the way back should a power failure
    // take the last of them.
    const BulkWriteScope bulkWrite(m_session);
    // The cache starts empty for each load, so no id cached by an earlier run is reused.
    m_departments.clear();
    // next walks marked in step with k: a marked row is loaded when its sheetRow equals k + 1,
    // which works only because marked is sorted by sheetRow.
    auto next = marked.cbegin();
    for (int k = 1; k <= check.allCount; ++k) {
        if (m_stopRequested && m_stopRequested()) {
            // Rows already loaded stay in the register.
            stopAt(outcome, k + 1);
            break;
        }
        if (next != marked.cend() && next->sheetRow == k + 1) {
            const RowResult result = loadRow(next->sheetRow, next->row);
            // On a lost connection the load returns at once, without the history record and
            // without the finishing journal lines.
            if (result == RowResult::ConnectionLost) {
                outcome.interrupted = true;
                outcome.stoppedAt = next->sheetRow;
                outcome.interruption = interruptionText(outcome, next->sheetRow);
                m_journals.write(Journal::Error, outcome.interruption);
                return outcome;
            }
            // Skipped rows, those lacking FAM, NAM, TERR or KAB, count as neither loaded nor
            // failed; a row with several workstations counts as failed.
            if (result == RowResult::Loaded)
                ++outcome.loaded;
            else if (result != RowResult::Skipped)
                ++outcome.failed;
            ++next;
        }
        // Progress counts every sheet row up to allCount, marked or not: with allCount 200, k = 3
        // gives lround(1.5) = 2.
        if (m_progress)
            m_progress(int(std::lround(k * 100.0 / check.allCount)));
    }

    const QString unrecorded = RegisterHistory::recordBulk(
        m_session, {QLatin1String(RegisterHistory::loadAction), shownName, outcome.snapshot,
                    QStringLiteral("loaded=%1 failed=%2%3")
                        .arg(outcome.loaded)
                        .arg(outcome.failed)
                        .arg(outcome.stopped ? QStringLiteral(" stopped") : QString())});
    // A history that cannot be written only adds an error-journal line; the loaded rows stay.
    if (!unrecorded.isEmpty())
        m_journals.write(Journal::Error, unrecorded);
    // A stopped load has already written its journal lines in stopAt.
    if (outcome.stopped)
        return outcome;
    const QString finished = QStringLiteral("Завершена загрузка файла\r\n") + shownName;
    m_journals.write(Journal::Good, finished);
    m_journals.write(Journal::Error, finished);
    return outcome;
}

void RegisterLoad::stopAt(LoadOutcome &outcome, int sheetRow)
{
    outcome.stopped = true;
    // sheetRow is the first row that was not attempted.
    outcome.stoppedBeforeRow = sheetRow;
    QString text = QStringLiteral("Загрузка прервана пользователем перед строкой №%1: перенесено "
                                  "строк %2, с ошибками %3; перенесенные строки остаются в "
                                  "реестре.")
                       .arg(sheetRow)
                       .arg(outcome.loaded)
                       .arg(outcome.failed);
    if (!outcome.snapshot.isEmpty())
        text += QStringLiteral("\r\nСнимок реестра перед загрузкой: ") + outcome.snapshot;
    m_journals.write(Journal::Good, text);
    m_journals.write(Journal::Error, text);
}

void RegisterLoad::refuseBeforeWipe(const QString &why)
{
    // Always throws, so no code after a call to it runs.
    const QString text = QStringLiteral("Загрузка отменена, реестр не изменен.\r\n%1").arg(why);
    m_journals.write(Journal::Error, text);
    throw ImportError(text);
}

void RegisterLoad::checkBeforeWipe(const std::vector<MarkedRow> &marked)
{
    // What would make every row fail after the wipe is found before it.
    QStringList tooLong;
    // Every marked row is checked, and each of its too-long texts listed, before anything is
    // refused.
    for (const MarkedRow &row : marked) {
        for (const TooLongText &text : row.row.tooLongTexts())
            tooLong << QStringLiteral("Строка №%1").arg(row.sheetRow) + text.defectText();
    }
    if (!tooLong.isEmpty()) {
        // At most 20 lines are shown, with the total in the heading: 25 defects give "(25)", 20
        // lines and a closing "...".
        const qsizetype shown = std::min<qsizetype>(tooLong.size(), 20);
        QString why = QStringLiteral("В отмеченных строках тексты длиннее полей реестра (%1):\r\n")
                          .arg(tooLong.size()) +
                      tooLong.mid(0, shown).join(QLatin1String("\r\n"));
        if (shown < tooLong.size())
            why += QStringLiteral("\r\n...");
        why += QStringLiteral("\r\nПроверьте книгу заново: такие строки не отмечаются.");
        refuseBeforeWipe(why);
    }
    try {
        m_session.connectToDatabase();
        // The ImportError from refuseBeforeWipe is not a DbError, so it passes the catch below
        // unchanged.
        if (m_session.isReadOnly())
            refuseBeforeWipe(QStringLiteral("Реестр открыт только для чтения."));
        // A number drawn and left unused is a gap, as after any rollback.
        nextValue(m_queries->nextWorkstationId, QStringLiteral("ARMID"));
        nextValue(m_queries->nextDeviceId, QStringLiteral("DEVID"));
        nextValue(m_queries->nextConfigurationId, QStringLiteral("SHIPID"));
    } catch (const DbError &error) {
        refuseBeforeWipe(QStringLiteral("Новые номера из последовательностей реестра не "
                                        "выдаются: %1")
                             .arg(error.serverText()));
    }
}

QString RegisterLoad::interruptionText(const LoadOutcome &outcome, int sheetRow) const
{
    QString text = QStringLiteral("Связь с базой данных потеряна: загрузка прервана на строке "
                                  "№%1. Перенесено строк %2, с ошибками %3; эта строка и все "
                                  "строки после неё не загружены.")
                       .arg(sheetRow)
                       .arg(outcome.loaded)
                       .arg(outcome.failed);
    // The restore command is offered only when a snapshot was taken.
    if (!outcome.snapshot.isEmpty()) {
        text += QStringLiteral("\r\nРеестр до загрузки сохранён в снимке %1. Вернуть его: %2")
                    .arg(outcome.snapshot,
                         RegisterSnapshots::restoreCommand(m_session.settings(), outcome.snapshot));
    }
    return text;
}

QString RegisterLoad::copyBeforeWipe()
{
    // Without a hook the load goes on with no snapshot and an empty name.
    if (!m_beforeWipe)
        return {};
    QString name;
    try {
        name = m_beforeWipe(m_session, QStringLiteral("load"));
    } catch (const std::exception &error) {
        // Without the copy there is no way back from a wrong workbook: the
        // register stays as it is.
        const QString text =
            QStringLiteral("Снимок реестра не сделан, загрузка отменена, реестр не "
                           "изменен.\r\n%1")
                .arg(failureText(error));
        m_journals.write(Journal::Error, text);
        throw ImportError(text);
    }
    // An empty name from the hook is accepted but not journalled.
    if (!name.isEmpty())
        m_journals.write(Journal::Good, QStringLiteral("Снимок реестра перед загрузкой: ") + name);
    return name;
}

void RegisterLoad::wipe()
{
    // All the deletes commit together, or none of them does.
    TransactionGuard transaction(m_session);
    TOraQuery query(&m_session);
    try {
        for (const EquipmentTable &table : EquipmentTables::all) {
            // One query object is reused, with its SQL reset for each table name.
            query.setSql(wipeSql.arg(QLatin1String(table.name)));
            query.execute();
        }
        transaction.commit();
    } catch (const DbError &error) {
        // The explicit rollback leaves the register as it was before the first delete.
        m_session.rollback();
        const QString text = QStringLiteral("Очистка реестра не выполнена, реестр не изменен.\r\n"
                                            "%1")
                                 .arg(error.serverText());
        m_journals.write(Journal::Error, text);
        throw ImportError(text);
    }
}

qint64 RegisterLoad::nextValue(TOraQuery &query, const QString &field)
{
    // Closing first makes open run the query again, so each call draws a fresh sequence value;
    // closing afterwards leaves the query ready for the next call.
    query.close();
    query.open();
    const qint64 value = query.fieldAsInteger(field);
    query.close();
    return value;
}

qint64 RegisterLoad::departmentId(const QString &name)
{
    // Cached ids come only from rows found in the table or from rows loadRow has committed, never
    // from an insert that a rollback undid.
    if (const auto known = m_departments.constFind(name); known != m_departments.cend())
        return *known;
    TOraQuery &byName = m_queries->departmentByName;
    byName.close();
    byName.setParamAsString(QStringLiteral("TDNAME"), name);
    byName.open();
    // A name with no row falls through to creating a department.
    const bool found = !byName.eof();
    const qint64 existing = found ? byName.fieldAsInteger(QStringLiteral("TDID")) : 0;
    byName.close();
    if (found) {
        m_departments.insert(name, existing);
        return existing;
    }

    TOraQuery &nextId = m_queries->nextDepartmentId;
    nextId.close();
    nextId.open();
    // An empty table gives 1000; a highest DEPT_ID of 1004 gives 1005.
    const qint64 id = nextId.fieldIsNull(QStringLiteral("TDID"))
                          ? firstDepartmentId
                          : nextId.fieldAsInteger(QStringLiteral("TDID"));
    nextId.close();
    TOraQuery &insert = m_queries->insertDepartment;
    insert.setParamAsInteger(QStringLiteral("TDID"), id);
    insert.setParamAsString(QStringLiteral("TDNAME"), name);
    insert.execute();
    // The new department is held aside, not cached, until loadRow commits the row. One pair is
    // enough because each row asks for one department.
    m_newDepartment.emplace(name, id);
    return id;
}

qint64 RegisterLoad::workstationId(qint64 departmentId, const ImportRow &row)
{
    // The key is FAM, NAM, department and KAB. FAT is not part of it, so a matching workstation
    // has its FAT overwritten with this row's.
    TOraQuery &byKey = m_queries->workstationByKey;
    byKey.close();
    byKey.setParamAsString(QStringLiteral("FAM"), row.fam);
    byKey.setParamAsString(QStringLiteral("NAM"), row.nam);
    byKey.setParamAsInteger(QStringLiteral("TDID"), departmentId);
    byKey.setParamAsString(QStringLiteral("KAB"), row.kab);
    byKey.open();
    qint64 id = 0;
    TOraQuery *write = nullptr;
    if (!byKey.eof()) {
        id = byKey.fieldAsInteger(QStringLiteral("ARMID"));
        byKey.next();
        const bool several = !byKey.eof();
        byKey.close();
        // More than one match is shown with the first ARMID and refused with -1, with nothing
        // written.
        if (several) {
            m_ui.showMessage(
                m_parent, QStringLiteral("Ошибка загрузки - множественный АРМ - ARMID%1").arg(id));
            return -1;
        }
        // A single match is updated with the row's values under its own ARMID.
        write = &m_queries->updateWorkstation;
    } else {
        byKey.close();
        // A new workstation takes the next ARMID from the sequence.
        id = nextValue(m_queries->nextWorkstationId, QStringLiteral("ARMID"));
        write = &m_queries->insertWorkstation;
    }
    write->setParamAsInteger(QStringLiteral("TERDEPT"), departmentId);
    write->setParamAsString(QStringLiteral("OWNFAM"), row.fam);
    write->setParamAsString(QStringLiteral("OWNNAM"), row.nam);
    write->setParamAsString(QStringLiteral("OWNFAT"), row.fat);
    write->setParamAsString(QStringLiteral("ROOM"), row.kab);
    write->setParamAsInteger(QStringLiteral("ARMID"), id);
    write->execute();
    return id;
}

qint64 RegisterLoad::configurationId(const ImportRow &row, qint64 deviceId)
{
    // With an empty model, device 57 gets a configuration named AUTOSB$DEVID57, one per device.
    const QString name =
        row.model.isEmpty() ? automaticConfigurationPrefix + QString::number(deviceId) : row.model;
    TOraQuery &byName = m_queries->configurationByName;
    byName.close();
    byName.setParamAsString(QStringLiteral("SHPNAME"), name);
    byName.open();
    const bool found = !byName.eof();
    const qint64 existing = found ? byName.fieldAsInteger(QStringLiteral("SHIPID")) : 0;
    byName.close();
    // An existing configuration of that name is reused as it stands; this row's CPU, RAM and HDD
    // do not change it.
    if (found)
        return existing;

    const qint64 id = nextValue(m_queries->nextConfigurationId, QStringLiteral("SHIPID"));
    TOraQuery &insert = m_queries->insertConfiguration;
    insert.setParamAsInteger(QStringLiteral("SHIPID"), id);
    insert.setParamAsString(QStringLiteral("NAME"), name);
    // A CPU, RAM or HDD text that is not a whole number, such as "2,5", is stored as 0.
    insert.setParamAsInteger(QStringLiteral("CPU"), wholeNumberOr0(row.cpu));
    insert.setParamAsInteger(QStringLiteral("RAM"), wholeNumberOr0(row.ram));
    insert.setParamAsInteger(QStringLiteral("HDD"), wholeNumberOr0(row.hdd));
    insert.execute();
    return id;
}

RegisterLoad::RowResult RegisterLoad::loadRow(int sheetRow, const ImportRow &row)
{
    // Rows lacking FAM, NAM, TERR or KAB are skipped before any transaction is opened.
    if (row.fam.isEmpty() || row.nam.isEmpty() || row.terr.isEmpty() || row.kab.isEmpty())
        return RowResult::Skipped;
    // An unknown type word gives 0, and the row still goes in as an ordinary device with DEVTYPE
    // 0.
    const int type = deviceTypeOf(row.dtyp);
    const QString prefix = QStringLiteral("Строка №%1").arg(sheetRow);

    // Reset for each row, so a department inserted by a row that fails never reaches the cache.
    m_newDepartment.reset();
    TransactionGuard transaction(m_session);
    try {
        const qint64 department = departmentId(row.terr);
        const qint64 workstation = workstationId(department, row);
        if (workstation < 0)
            return RowResult::SeveralWorkstations; // the guard rolls the row back

        // The device id is drawn before the configuration, because configurationId names an
        // automatic configuration after it.
        const qint64 device = nextValue(m_queries->nextDeviceId, QStringLiteral("DEVID"));
        TOraQuery *insert = nullptr;
        if (type == systemUnitType) {
            const qint64 configuration = configurationId(row, device);
            insert = &m_queries->insertSystemUnit;
            insert->setParamAsInteger(QStringLiteral("SHIPID"), configuration);
        } else {
            insert = &m_queries->insertDevice;
            insert->setParamAsString(QStringLiteral("MODEL"), row.model);
        }
        insert->setParamAsInteger(QStringLiteral("DEVID"), device);
        insert->setParamAsString(QStringLiteral("INVNUM"), row.inum);
        insert->setParamAsInteger(QStringLiteral("DEVTYPE"), type);
        insert->execute();

        TOraQuery &installation = m_queries->insertInstallation;
        installation.setParamAsInteger(QStringLiteral("ARMID"), workstation);
        installation.setParamAsInteger(QStringLiteral("DEVID"), device);
        // The installation date is the load time from m_clock, with UTLFLAG 0.
        installation.setParamAsDateTime(QStringLiteral("INSDATE"), m_clock());
        installation.setParamAsInteger(QStringLiteral("UTLFLAG"), 0);
        installation.execute();
        transaction.commit();
        // Cached only after the commit, when the department row is sure to exist.
        if (m_newDepartment)
            m_departments.insert(m_newDepartment->first, m_newDepartment->second);
    } catch (const DbError &error) {
        // The connection state is read before the rollback is attempted.
        const bool lost = m_session.isConnectionLost();
        m_session.rollback();
        if (lost)
            return RowResult::ConnectionLost;
        m_journals.write(Journal::Error, prefix + QStringLiteral(" - Ошибка при переносе в БД...") +
                                             QStringLiteral("\r\n") + error.serverText());
        return RowResult::Failed;
    }

    // The good journal shows the row's eleven stored texts after a leading bar, each followed by a
    // bar.
    QString fields = QStringLiteral("|");
    for (const QString &text : row.texts())
        fields += text + QLatin1Char('|');
    m_journals.write(Journal::Good, prefix + QStringLiteral(" - \r\n") + fields +
                                        QStringLiteral("\r\nперенесена в БД"));
    return RowResult::Loaded;
}
