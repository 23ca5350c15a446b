#include "dberror.h"
#include "findcontrol.h"
#include "fixtureworkbook.h"
#include "importdialog.h"
#include "importtesthelpers.h"
#include "registerfixture.h"
#include "registerload.h"
#include "registersnapshots.h"
#include "testappcontext.h"
#include "testregister.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class tst_ImportDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkLoadAndJournals();
    void refusedHeaderForgetsTheCheck();
    void installationDates();
    void closingMessagesNameTheSnapshots();
    void failedSnapshotIsShown();

private:
    QString copyOf(const QString &name);

    QTemporaryDir m_fixtures;
    QTemporaryDir m_work;
};

void tst_ImportDialog::initTestCase()
{
    const FixtureRows rows = {
        fixtureHeader(),
        {"иванов", "петр", "", "склад", "1", "MON", "lg", "INV-1"},
        {"", "петр", "", "склад", "1", "MON", "lg", "INV-2"},
    };
    QStringList refused = fixtureHeader();
    refused[10] = QStringLiteral("hdd");
    const QString error =
        makeFixtureWorkbooks(m_fixtures.path(), {{QStringLiteral("arms.xlsx"), rows},
                                                 {QStringLiteral("refused.xlsx"), {refused}}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QString tst_ImportDialog::copyOf(const QString &name)
{
    const QString target = QDir(m_work.path()).filePath(name);
    QFile::remove(target);
    QFile::copy(QDir(m_fixtures.path()).filePath(name), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void tst_ImportDialog::checkLoadAndJournals()
{
    TestRegister reg(QStringLiteral("sqlite"));
    QVERIFY2(reg.isValid(), qPrintable(reg.error()));
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Инициализация БД"));
    auto *prbar = findControl<QProgressBar>(&dialog, "Prbar");
    auto *viewer = findControl<QPlainTextEdit>(&dialog, "LogShower");
    QVERIFY(prbar->isHidden());
    QVERIFY(viewer->isHidden());

    const QString file = copyOf(QStringLiteral("arms.xlsx"));
    context.scripted.fileAnswers << file;
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    QCOMPARE(findControl<QLabel>(&dialog, "FileNameIndicator")->text(),
             QDir::toNativeSeparators(file));
    QCOMPARE(findControl<QLabel>(&dialog, "AllRecs")->text(), QStringLiteral("2"));
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("1"));

    // The first click shows a journal; the next click on any button hides it.
    findControl<QPushButton>(&dialog, "CheckLogOpen")->click();
    QVERIFY(viewer->isVisible());
    QVERIFY(
        viewer->toPlainText().contains(QStringLiteral("Строка №3 - Не заполнено поле фамилии")));
    findControl<QPushButton>(&dialog, "GoodLogOpen")->click();
    QVERIFY(viewer->isHidden());

    // A journal not written yet: the error is shown and the viewer stays hidden.
    findControl<QPushButton>(&dialog, "ErrLogOpen")->click();
    QVERIFY(viewer->isHidden());
    QCOMPARE(context.scripted.errors().size(), 1);

    auto *load = findControl<QPushButton>(&dialog, "LoadData");
    context.scripted.confirmAnswers << true;
    context.scripted.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    load->click();
    QCOMPARE(countOf(*session, QStringLiteral("INVENT_ARMS")), 1);
    QCOMPARE(context.refreshes, QStringList{QString()});
    QVERIFY(!load->isEnabled());
    QVERIFY(prbar->isHidden());
}

void tst_ImportDialog::refusedHeaderForgetsTheCheck()
{
    TestRegister reg(QStringLiteral("sqlite"));
    QVERIFY2(reg.isValid(), qPrintable(reg.error()));
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());

    context.scripted.fileAnswers << copyOf(QStringLiteral("arms.xlsx"))
                                 << copyOf(QStringLiteral("refused.xlsx"));
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    QCOMPARE(context.scripted.messages(), QStringList{"Неверная структура файла. Файл отклонен."});
    QCOMPARE(findControl<QLabel>(&dialog, "GoodRecs")->text(), QStringLiteral("1"));

    findControl<QPushButton>(&dialog, "LoadData")->click();
    QCOMPARE(context.scripted.messages().last(),
             QStringLiteral("Нет корректных данных для импорта."));
}

void tst_ImportDialog::installationDates()
{
    TestRegister reg(QStringLiteral("sqlite"));
    QVERIFY2(reg.isValid(), qPrintable(reg.error()));
    reg.exec("insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM) values (1, "
             "2, 'A1')");
    reg.exec(
        "insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, UTLFLAG) values (1, 1, 0)");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    ImportDialog dialog(context, nullptr, m_work.path());

    findControl<QPushButton>(&dialog, "InstDatTest")->click();
    QCOMPARE(findControl<QLabel>(&dialog, "AllNums")->text(), QStringLiteral("1"));
    QCOMPARE(findControl<QLabel>(&dialog, "NumsInFile")->text(), QStringLiteral("0"));
    findControl<QPushButton>(&dialog, "UpdInstDates")->click();
    QCOMPARE(rowsOf(*session, "select INSDATE from ZEM_DEVELOPER.INVENT_ARMDEVS@PROD"),
             QStringList{"01.01.1993"});
    QVERIFY(findControl<QProgressBar>(&dialog, "Prbar")->isHidden());
}

void tst_ImportDialog::closingMessagesNameTheSnapshots()
{
    TestRegister reg(QStringLiteral("sqlite"));
    QVERIFY2(reg.isValid(), qPrintable(reg.error()));
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.setRegisterChangeHook(&RegisterSnapshots::takeBefore);
    RegisterSnapshots snapshots(reg.settings());

    context.scripted.fileAnswers << copyOf(QStringLiteral("arms.xlsx"));
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    context.scripted.confirmAnswers << true;
    context.scripted.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    findControl<QPushButton>(&dialog, "LoadData")->click();
    QCOMPARE(snapshots.list().size(), 1);
    const QString loadSnapshot = snapshots.list().last().name;
    QCOMPARE(context.scripted.messages().last(),
             QStringLiteral("Загрузка завершена: перенесено строк 1, с ошибками 0.\r\n"
                            "Снимок реестра перед загрузкой: %1\r\n"
                            "Вернуть прежний реестр: zivede-admin snapshot restore %1 --db %2")
                 .arg(loadSnapshot, QLatin1String("sqlite:") +
                                        QDir(reg.settings().sqliteFolder()).absolutePath()));

    findControl<QPushButton>(&dialog, "UpdInstDates")->click();
    QCOMPARE(snapshots.list().size(), 2);
    const QString datesSnapshot = snapshots.list().last().name;
    QCOMPARE(snapshots.list().last().action, QStringLiteral("dates"));
    QCOMPARE(context.scripted.messages().last(),
             QStringLiteral("Даты установки проставлены, изменено записей: 1.\r\n"
                            "Снимок реестра перед изменением дат: %1\r\n"
                            "Вернуть прежний реестр: zivede-admin snapshot restore %1 --db %2")
                 .arg(datesSnapshot, QLatin1String("sqlite:") +
                                         QDir(reg.settings().sqliteFolder()).absolutePath()));
    QVERIFY(context.scripted.errors().isEmpty());
}

void tst_ImportDialog::failedSnapshotIsShown()
{
    TestRegister reg(QStringLiteral("sqlite"));
    QVERIFY2(reg.isValid(), qPrintable(reg.error()));
    reg.exec("insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, OWNFAM) values (900, 'СТАРОВ')");
    const auto session = reg.openSession();
    session->connectToDatabase();
    TestAppContext context(*session);
    QTemporaryDir logs;
    ImportDialog dialog(context, nullptr, logs.path());
    dialog.setRegisterChangeHook([](TOraSession &, const QString &) -> QString {
        throw DbError(QStringLiteral("Не удалось сделать снимок реестра (/full): No space left"));
    });

    context.scripted.fileAnswers << copyOf(QStringLiteral("arms.xlsx"));
    findControl<QPushButton>(&dialog, "ChooseDataFile")->click();
    context.scripted.confirmAnswers << true;
    context.scripted.inputAnswers << RegisterLoad::confirmationCode(QDate::currentDate());
    auto *load = findControl<QPushButton>(&dialog, "LoadData");
    load->click();
    QCOMPARE(context.scripted.errors().size(), 1);
    QVERIFY2(context.scripted.errors().first().startsWith(
                 QStringLiteral("Снимок реестра не сделан, загрузка отменена, реестр не изменен.")),
             qPrintable(context.scripted.errors().first()));
    QVERIFY(context.scripted.errors().first().contains(QLatin1String("No space left")));
    QCOMPARE(rowsOf(*session, "select ARMID, OWNFAM from ZEM_DEVELOPER.INVENT_ARMS@PROD"),
             QStringList{"900 | СТАРОВ"});
    QVERIFY(context.refreshes.isEmpty());
    QVERIFY(load->isEnabled());
    QVERIFY(context.scripted.messages().isEmpty());
}

QTEST_MAIN(tst_ImportDialog)
#include "tst_importdialog.moc"
