/*
 * Builds and runs the dialog for one device of a workstation, with every control at a fixed
 * position. prepare must run first: it creates the DeviceSaver that the other methods read, lays
 * the dialog out for a system unit (type 1) or another type, and fills the fields from the grid
 * row. save runs in this order: the date field takes its input, DeviceSaver::check validates, an
 * existing device is re-read under a lock and compared with what the dialog first read, and then
 * DeviceSaver::save writes. A DbError sets the rolled-back and connection-lost flags that the
 * caller reads afterwards. An event filter on every child sends Enter to save and Esc to Cancel.
 */
#include "devicedialog.h"

#include "appcontext.h"
#include "changedmeanwhile.h"
#include "datefield.h"
#include "dberror.h"
#include "systemunitconfiguration.h"
#include "torasession.h"
#include "unsavedwork.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>

const QDate DeviceDialog::startDate(2013, 4, 20);
const QString DeviceDialog::saveErrorMessage =
    QStringLiteral("Ошибка записи в БД данных об устройстве");

namespace {

// The model row is 24 px above the next row (34 - 10). Lifting every lower row by 25 and shrinking
// the dialog to 277 - 25 = 252 closes the gap that the hidden model row leaves.
constexpr int rowShift = 25; // the model row that system units have not

const QColor dialogColour(237, 237, 228);

// Without a width, the widget is sized to its content and only moved. With a width, the height
// must be given too, because it goes straight into setGeometry.
template<typename W>
W *place(W *widget, const char *name, int left, int top, int width = -1, int height = -1)
{
    widget->setObjectName(QLatin1String(name));
    if (width < 0) {
        widget->adjustSize();
        widget->move(left, top);
    } else {
        widget->setGeometry(left, top, width, height);
    }
    return widget;
}

// Line edits start frameless on the input colour, and the three in the group turn their frame back
// on. maxLength caps how many characters can be typed.
QLineEdit *upperEdit(QWidget *parent, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setValidator(new UpperCaseValidator(edit));
    edit->setFrame(false);
    WindowLook::setFieldLook(edit, WindowLook::inputColour(), WindowLook::arial(12));
    return edit;
}

} // namespace

// The filter goes only on children that exist once buildControls has run; a widget created later
// would not send its Enter and Esc to the dialog.
DeviceDialog::DeviceDialog(AppContext &context, qint64 armId, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_armId(armId)
{
    setFont(WindowLook::arial(12));
    WindowLook::setWindowBackground(this, dialogColour);
    buildControls();
    // The size fits the full system-unit layout; prepare shrinks it through placeAtBottom.
    setFixedSize(clientWidth, clientHeight);
    // Key preview: the dialog sees Enter and Esc before any of its controls.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

DeviceDialog::~DeviceDialog() = default;

void DeviceDialog::buildControls()
{
    m_label6 = place(new QLabel(QStringLiteral("Модель:"), this), "Label6", 8, 10);
    m_model = place(upperEdit(this, 50), "Model", 144, 8, 201, 21);
    m_label7 = place(new QLabel(QStringLiteral("Инвентарный номер: "), this), "Label7", 8, 34);
    m_invNum = place(upperEdit(this, 20), "InvNum", 144, 32, 201, 21);
    m_label1 = place(new QLabel(QStringLiteral("Дата установки"), this), "Label1", 8, 61);
    m_instDate =
        place(new DateField(m_context.ui(), startDate, this), "InstDate", 144, 56, 121, 23);
    WindowLook::setFieldLook(m_instDate, WindowLook::inputColour(), WindowLook::arial(12));
    m_utlFlag = place(new QCheckBox(QStringLiteral("Списан"), this), "UtlFlag", 285, 60, 60, 17);

    m_caseParams =
        place(new QGroupBox(QStringLiteral("Технические характеристики системного блока"), this),
              "case_params", 8, 88, 337, 153);
    place(new QLabel(QStringLiteral("Наименование сборки:"), m_caseParams), "Label5", 8, 24);
    m_conflist = place(new QComboBox(m_caseParams), "conflist", 8, 45, 320, 23);
    WindowLook::setFieldLook(m_conflist, WindowLook::inputColour(), WindowLook::arial(12));
    place(new QLabel(QStringLiteral("Частота процессора, МГц:"), m_caseParams), "Label2", 8, 80);
    m_cpu = place(upperEdit(m_caseParams, 6), "cpu", 208, 72, 120, 21);
    place(new QLabel(QStringLiteral("Объем оперативной памяти, МБ:"), m_caseParams), "Label3", 8,
          104);
    m_ram = place(upperEdit(m_caseParams, 5), "ram", 207, 96, 122, 21);
    place(new QLabel(QStringLiteral("Объем жестких дисков, ГБ:"), m_caseParams), "Label4", 8, 128);
    m_hdd = place(upperEdit(m_caseParams, 5), "hdd", 208, 120, 120, 21);
    // On the group's background these fields need a border to be seen at all.
    for (QLineEdit *edit : {m_cpu, m_ram, m_hdd})
        edit->setFrame(true);

    m_clear =
        place(new QPushButton(QStringLiteral("Очистить поля"), this), "clear", 8, 248, 97, 25);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_save = place(new QPushButton(QStringLiteral("Сохранить"), this), "save", 144, 248, 97, 25);
    m_canc = place(new QPushButton(QStringLiteral("Отмена"), this), "canc", 248, 248, 97, 25);
    m_canc->setFocusPolicy(Qt::NoFocus);
    m_save->setAutoDefault(false);
    m_canc->setAutoDefault(false);

    setTabOrder(m_model, m_invNum);
    setTabOrder(m_invNum, m_instDate);
    setTabOrder(m_instDate, m_utlFlag);
    setTabOrder(m_utlFlag, m_conflist);
    setTabOrder(m_conflist, m_cpu);
    setTabOrder(m_cpu, m_ram);
    setTabOrder(m_ram, m_hdd);
    setTabOrder(m_hdd, m_save);

    connect(m_conflist, &QComboBox::activated, this, [this] { configurationChosen(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearClicked(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_canc, &QPushButton::clicked, this, &QDialog::reject);
}

// Every offset is measured from the full height of 277. For other types the height is 150 - 34 =
// 116, so the buttons go to y = 116 - 29 = 87 and the hidden group goes to 116 - 189 = -73.
void DeviceDialog::placeAtBottom(int height)
{
    // The configuration group and the buttons keep their distance from the bottom.
    m_caseParams->move(m_caseParams->x(), height - (clientHeight - 88));
    for (QPushButton *button : {m_clear, m_save, m_canc})
        button->move(button->x(), height - (clientHeight - 248));
    setFixedSize(clientWidth, height);
}

// Returns the runner's result when one is set, so the prepared dialog can be shown some other way
// than exec().
int DeviceDialog::edit(qint64 devId, bool existing, const DeviceRow &row, int devType)
{
    prepare(devId, existing, row, devType);
    return m_runner ? m_runner(*this) : exec();
}

// Call it only once per dialog: the rows are moved relative to their current y, so a second call
// would lift them again and the saver would be replaced.
void DeviceDialog::prepare(qint64 devId, bool existing, const DeviceRow &row, int devType)
{
    // Only an existing system unit starts with the configuration id from the grid row; an empty
    // shipId turns into 0, just as new devices and other types do.
    const qint64 shipId = existing && devType == 1 ? row.shipId.toInt() : 0;
    m_saver = std::make_unique<DeviceSaver>(m_context.session(), devId, devType, existing, shipId);

    if (devType == 1) {
        fillConfigurationList();
        m_label6->hide();
        m_model->hide();
        for (QWidget *widget :
             std::initializer_list<QWidget *>{m_label7, m_invNum, m_label1, m_instDate, m_utlFlag})
            widget->move(widget->x(), widget->y() - rowShift);
        placeAtBottom(clientHeight - rowShift);
    } else {
        m_caseParams->hide();
        placeAtBottom(otherTypesOuterHeight - frameAllowance);
    }

    // Indexed by devType - 1; a type outside 1..4 gets an empty caption, which leaves the title
    // starting with a space.
    static const QStringList captions = {QStringLiteral("Сист. блок"), QStringLiteral("Монитор"),
                                         QStringLiteral("Принтер"), QStringLiteral("Блок UPS")};
    QString caption = devType >= 1 && devType <= 4 ? captions.at(devType - 1) : QString();

    if (!existing) {
        // For types other than 1 the list was never filled, so findText gives -1 and nothing is
        // selected.
        m_conflist->setCurrentIndex(m_conflist->findText(DeviceSaver::noName));
        setWindowTitle(caption + QStringLiteral(" - новый"));
        return;
    }
    setWindowTitle(caption + QStringLiteral(" № ") + QString::number(devId) +
                   QStringLiteral(" - правка"));
    // This is the baseline that resolveChangesMeanwhile compares against; when the device row is
    // already gone it is an empty Stored.
    m_readDevice = m_saver->stored().value_or(DeviceSaver::Stored());
    // An invalid date from the grid leaves the date field at its start date.
    if (row.insDate.isValid())
        m_instDate->setDate(row.insDate.date());
    m_invNum->setText(row.invNum);
    // Any non-empty flag text counts as written off, not only "+".
    m_utlFlag->setChecked(!row.utlFlag.isEmpty());
    if (devType == 1) {
        QString model = row.model;
        // Automatic configurations are not offered by name: they are shown as the no-name choice,
        // and configurationChosen then loads the unit's own values through its shipId.
        if (model.contains(SystemUnitConfiguration::automaticPrefix))
            model = DeviceSaver::noName;
        m_conflist->setCurrentIndex(m_conflist->findText(model));
        configurationChosen();
    } else {
        m_model->setText(row.model);
    }
}

// Replaces any items from an earlier fill; the no-name entry is added before the sort, so it ends
// up among the names.
void DeviceDialog::fillConfigurationList()
{
    QStringList names = m_saver->configurationNames();
    names << DeviceSaver::noName;
    // The list keeps itself sorted, so the no-name choice takes its place among the names.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    m_conflist->clear();
    m_conflist->addItems(names);
}

// A named configuration supplies its stored values, and the no-name choice reads the unit's own
// configuration by shipId. When no row is found, for example for a new unit with shipId 0, the
// fields keep what they hold. Only the no-name choice leaves the three fields editable.
void DeviceDialog::configurationChosen()
{
    const QString chosen = m_conflist->currentText();
    if (const std::optional<ConfigurationValues> values = m_saver->configurationValues(chosen)) {
        m_cpu->setText(QString::number(values->cpu));
        m_hdd->setText(QString::number(values->hdd));
        m_ram->setText(QString::number(values->ram));
    }
    const bool own = DeviceSaver::isNoName(chosen);
    for (QLineEdit *edit : {m_cpu, m_ram, m_hdd})
        edit->setEnabled(own);
}

// The date goes to today, not to startDate. Index -1 leaves no configuration, so input() gives an
// empty name and check() lets such a unit pass without testing CPU, RAM or HDD.
void DeviceDialog::clearClicked()
{
    m_model->clear();
    m_invNum->clear();
    m_utlFlag->setChecked(false);
    m_instDate->setDate(QDate::currentDate());
    m_conflist->setCurrentIndex(-1);
    m_cpu->clear();
    m_ram->clear();
    m_hdd->clear();
}

DeviceInput DeviceDialog::input() const
{
    DeviceInput in;
    in.model = m_model->text();
    in.invNum = m_invNum->text();
    in.instDate = m_instDate->date();
    in.writtenOff = m_utlFlag->isChecked();
    // With nothing selected the name is empty rather than whatever text the combo box shows.
    in.confName = m_conflist->currentIndex() < 0 ? QString() : m_conflist->currentText();
    in.cpu = m_cpu->text();
    in.ram = m_ram->text();
    in.hdd = m_hdd->text();
    return in;
}

// Returns false whenever the dialog stays open, and true after it was accepted, or rejected after
// a server error.
bool DeviceDialog::save()
{
    // A date still being typed is taken now, or refused before anything is checked.
    if (!m_instDate->acceptInput())
        return false;
    const DeviceInput in = input();
    const DeviceSaver::Check check = m_saver->check(in);
    if (check != DeviceSaver::Check::Ok) {
        m_context.ui().showMessage(this, DeviceSaver::message(check), UserInterface::Icon::Warning);
        // check() refuses only on CPU, RAM or HDD, so every result that is not one of the first
        // two lands on the HDD field.
        QLineEdit *field = check == DeviceSaver::Check::Cpu   ? m_cpu
                           : check == DeviceSaver::Check::Ram ? m_ram
                                                              : m_hdd;
        field->setFocus();
        return false;
    }
    try {
        // The save may wait seconds for a lock another program holds.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor on every way out, including the early return and a DbError
        // thrown by the saver.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // A new device has nothing stored to compare with, so only edit mode asks about changes
        // made meanwhile.
        if (m_saver->editMode() && !resolveChangesMeanwhile(in))
            return false;
        m_saver->save(m_armId, in);
    } catch (const DbError &error) {
        // Everything the workstation editor has not committed goes with it.
        m_rolledBack = true;
        // m_rolledBack is already set here, so the caller sees it in both this branch and the one
        // below.
        if (error.connectionLost()) {
            // The server has undone it already. What was typed stays for the
            // next "Сохранить", which connects again.
            m_connectionLost = true;
            m_context.ui().showMessage(
                this,
                unsavedWorkMessage(QStringLiteral("Устройство не сохранено"), error, m_lostWork),
                UserInterface::Icon::Warning);
            m_lostWork.clear();
            return false;
        }
        // A failing rollback is ignored so that the error message below is still shown.
        try {
            m_context.session().rollback();
        } catch (const DbError &) {
        }
        m_context.ui().showMessage(this, saveErrorMessage + QLatin1Char('\n') + error.serverText(),
                                   UserInterface::Icon::Critical);
        reject();
        // True because the dialog closes, even though nothing was saved.
        return true;
    }
    accept();
    return true;
}

// Builds the input in the shape stored() returns: trimmed text, the date as dd.MM.yyyy,
// "да"/"нет", and empty fields for the other device kind. That way each field compares one-to-one
// with m_readDevice.
DeviceSaver::Stored DeviceDialog::mine(const DeviceInput &input) const
{
    const bool unit = m_saver->devType() == 1;
    return DeviceSaver::Stored{input.invNum.trimmed(),
                               unit ? QString() : input.model.trimmed(),
                               unit ? input.confName : QString(),
                               unit ? input.cpu : QString(),
                               unit ? input.ram : QString(),
                               unit ? input.hdd : QString(),
                               input.instDate.toString(QStringLiteral("dd.MM.yyyy")),
                               input.writtenOff ? QStringLiteral("да") : QStringLiteral("нет")};
}

bool DeviceDialog::resolveChangesMeanwhile(const DeviceInput &input)
{
    // When the editor already had a transaction open, letting go must not roll it back, because
    // that would undo the editor's earlier work.
    const bool hadWork = m_context.session().inTransaction();
    const std::optional<DeviceSaver::Stored> current = m_saver->lockedStored();
    // Unchanged: returns true with the row still locked, so save() writes under that lock.
    if (current && *current == m_readDevice)
        return true;
    // Unless the save goes on, a transaction opened just for the look lets
    // go of the row (on SQLite: of the whole register) while the user thinks.
    auto letGo = qScopeGuard([&] {
        try {
            if (!hadWork)
                m_context.session().rollback();
        } catch (const DbError &) {
            // nothing is held when the server has gone
        }
    });
    // The wait cursor is removed while the user answers, and the guard brings it back on every
    // return.
    QApplication::restoreOverrideCursor();
    const auto busyAgain = qScopeGuard([] { QApplication::setOverrideCursor(Qt::WaitCursor); });
    const DeviceSaver::Stored theirs = current.value_or(DeviceSaver::Stored());
    const DeviceSaver::Stored own = mine(input);
    const QList<ChangedMeanwhile::Field> fields{
        {QStringLiteral("Модель"), m_readDevice.model, theirs.model, own.model},
        {QStringLiteral("Сборка"), m_readDevice.configuration, theirs.configuration,
         own.configuration},
        {QStringLiteral("Частота процессора"), m_readDevice.cpu, theirs.cpu, own.cpu},
        {QStringLiteral("Оперативная память"), m_readDevice.ram, theirs.ram, own.ram},
        {QStringLiteral("Жёсткие диски"), m_readDevice.hdd, theirs.hdd, own.hdd},
        {QStringLiteral("Инвентарный номер"), m_readDevice.invNum, theirs.invNum, own.invNum},
        {QStringLiteral("Дата установки"), m_readDevice.insDate, theirs.insDate, own.insDate},
        {QStringLiteral("Списан"), m_readDevice.writtenOff, theirs.writtenOff, own.writtenOff},
    };
    const QString what = QStringLiteral("Устройство № %1").arg(m_saver->devId());
    // The last argument tells the question that the device was deleted meanwhile.
    switch (ChangedMeanwhile::ask(m_context.ui(), this, what, fields, !current)) {
    case ChangedMeanwhile::Choice::SaveMine:
        // The lock and the transaction stay for the save that follows.
        letGo.dismiss();
        // The device was deleted meanwhile, so the saver is switched by becomeNew before the save
        // goes on.
        if (!current)
            m_saver->becomeNew();
        return true;
    case ChangedMeanwhile::Choice::TakeTheirs:
        if (!current) {
            // Deleted, and the user takes their side: the dialog closes and nothing is written.
            reject();
            return false;
        }
        // Their values where they changed something; the user's edits elsewhere stay.
        if (current->invNum != m_readDevice.invNum)
            m_invNum->setText(current->invNum);
        if (current->model != m_readDevice.model)
            m_model->setText(current->model);
        if (current->insDate != m_readDevice.insDate)
            m_instDate->setDate(QDate::fromString(current->insDate, QStringLiteral("dd.MM.yyyy")));
        if (current->writtenOff != m_readDevice.writtenOff)
            m_utlFlag->setChecked(current->writtenOff == QStringLiteral("да"));
        if (current->configuration != m_readDevice.configuration ||
            current->cpu != m_readDevice.cpu || current->ram != m_readDevice.ram ||
            current->hdd != m_readDevice.hdd) {
            // The configuration and its three values come over together; they are set after
            // configurationChosen so that the stored numbers replace the ones the named
            // configuration loaded.
            m_conflist->setCurrentIndex(m_conflist->findText(current->configuration));
            configurationChosen();
            m_cpu->setText(current->cpu);
            m_ram->setText(current->ram);
            m_hdd->setText(current->hdd);
        }
        // The new baseline is the stored state, so the next Save compares against it; false keeps
        // the dialog open for the user to check the result.
        m_readDevice = *current;
        return false;
    case ChangedMeanwhile::Choice::BackToEditing:
        break;
    }
    return false;
}

// A throwaway saver is enough: deleteDevice finds the unit's configuration itself, so the type,
// mode and shipId given here are not used.
void DeviceDialog::deleteDevice(qint64 devId)
{
    DeviceSaver(m_context.session(), devId, 0, true, 0).deleteDevice(devId);
}

// Enter saves no matter which control has focus, and Esc goes through the Cancel button, which
// rejects.
bool DeviceDialog::handleKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        m_canc->click();
        return true;
    }
    return false;
}

bool DeviceDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The open list of a combo box is a window of its own and keeps its keys.
    const auto *widget = qobject_cast<QWidget *>(watched);
    // Any key that is not Enter or Esc, and any event from outside this window, continues as
    // usual.
    if (event->type() != QEvent::KeyPress || !widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (handleKey(key))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Covers keys that reach the dialog itself rather than one of its filtered children.
void DeviceDialog::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}
