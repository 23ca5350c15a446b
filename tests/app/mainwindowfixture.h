#pragma once

// A main window started on a real register through its login dialog, and
// what its list shows, for the main window's tests.

#include "armfixture.h"
#include "armlistmodel.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "registerrows.h"
#include "scripteduserinterface.h"
#include "testregister.h"
#include "toraquery.h"
#include "torasession.h"
#include "typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <memory>

namespace MainWindowFixture {

inline const QString serviceName = QStringLiteral("ZIVEDE_TEST");
inline const QString linkedName = QStringLiteral("PRODTEST");
constexpr int adminId = 1;
constexpr int userId = 5;

inline ConnectionSettings named(ConnectionSettings settings)
{
    settings.serviceName = serviceName;
    settings.linkedName = linkedName;
    return settings;
}

// Logs in through the real dialog as the user would: name, password, Enter.
inline MainWindow::LoginRunner typing(const QString &name, const QString &password, int *shown)
{
    return [=](LoginDialog &dialog) {
        ++*shown;
        dialog.show();
        typeInto(dialog.findChild<QComboBox *>(QStringLiteral("user"))->lineEdit(), name);
        auto *pass = dialog.findChild<QLineEdit *>(QStringLiteral("pass"));
        typeInto(pass, password);
        QTest::keyClick(pass, Qt::Key_Return);
        return dialog.result();
    };
}

inline void loadUsers(const TestRegister &reg)
{
    addUser(reg, adminId, QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"));
    addUser(reg, userId, QStringLiteral("Petrov"), QStringLiteral("pw"));
    grant(reg, adminId, 0, 1);
}

inline QList<int> listedIds(MainWindow &form)
{
    ArmListModel *model = form.listModel();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QList<int> ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->armId(row).toInt();
    return ids;
}

inline QList<int> sorted(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline int rowOf(MainWindow &form, int armId)
{
    const QList<int> ids = listedIds(form);
    return int(ids.indexOf(armId));
}

// Workstations first, first + 1, ... in department 1, all with the same user.
inline void addWorkstations(const TestRegister &reg, int first, int count)
{
    const auto session = reg.openSession();
    TOraQuery insert(session.get());
    for (int id = first; id < first + count; ++id) {
        insert.setSql(QStringLiteral("INSERT INTO ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, "
                                     "OWNFAM, OWNNAM, OWNFAT, ROOM) VALUES (:ID, 1, 'ФАМИЛИЯ', "
                                     "'ИМЯ', 'ОТЧЕСТВО', '1')"));
        insert.setParamAsInteger(QStringLiteral("ID"), id);
        insert.execute();
    }
    session->commit();
}

// Every row of the list as shown, after reading whatever remains.
inline QList<QStringList> shownRows(MainWindow &form)
{
    ArmListModel *model = form.listModel();
    model->fetchAll();
    QList<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->index(row, column).data().toString();
        rows << texts;
    }
    return rows;
}

// The rows the list's statement gives now, on a session of its own.
inline QList<QStringList> freshRows(const TestRegister &reg, MainWindow &form)
{
    const auto session = reg.openSession();
    TOraQuery query(session.get());
    form.listState().applyTo(query, form.baseListSql(), form.scopeClause());
    query.open();
    QList<QStringList> rows;
    for (query.first(); !query.eof(); query.next()) {
        QStringList texts;
        for (int column = 0; column < query.fieldCount(); ++column)
            texts << TOraQuery::displayText(query.fieldValue(column));
        rows << texts;
    }
    return rows;
}

// Neither a read snapshot (SQLite: another program's commit can be
// checkpointed) nor a server cursor (PostgreSQL) is held by the program.
inline bool holdsNothing(const TestRegister &reg, MainWindow &form)
{
    // A real change: SQLite writes nothing for a row left as it was.
    reg.exec(QStringLiteral("UPDATE ZEM_DEVELOPER.INVENT_ARMS@PROD SET ROOM = ROOM || 'A'"));
    if (reg.backend() == QLatin1String("sqlite"))
        return reg.walCheckpointed();
    return TestRegister::openCursors(form.session()) == 0;
}

inline qint64 count(const TestRegister &reg, const QString &from)
{
    const auto session = reg.openSession();
    TOraQuery query(session.get());
    query.setSql(QStringLiteral("select count(*) as CNT from ") + from);
    query.open();
    return query.fieldAsInteger(QStringLiteral("CNT"));
}

// A started main window on a register with the fixture's rows.
struct Started
{
    ScriptedUserInterface ui;
    std::unique_ptr<MainWindow> form;
    int loginShown = 0;
    bool listing = false;

    Started(const TestRegister &reg, const QString &name, const QString &password,
            int importUserId = adminId)
        : form(std::make_unique<MainWindow>(named(reg.settings()), importUserId, ui))
    {
        form->setLoginRunner(typing(name, password, &loginShown));
        listing = form->startUp();
    }
};

// A register with the users and the fixture's workstations, and the main
// window started on it by the administrator.
struct AdminList
{
    TestRegister reg;
    std::unique_ptr<Started> started;

    explicit AdminList(const QString &backend)
        : reg(backend)
    {
        if (!reg.isValid())
            return;
        loadUsers(reg);
        ArmFixture::load(reg);
        started = std::make_unique<Started>(reg, QStringLiteral("ADMIN"), QStringLiteral("ADMIN1"));
    }
    bool ready() const { return started && started->listing; }
};

} // namespace MainWindowFixture
