/*
 * Builds the fixed-size configuration dialog: an editable, upper-case list of names, a tick box
 * that widens the list, three figure fields and four buttons. Choosing a name loads its figures
 * through the catalogue, which does all the database work. Each user action is wrapped in
 * runAction, so a database error shows the error box and leaves the window open. After a
 * successful save, and after any deletion that was allowed, the list is reloaded and the fields
 * are cleared.
 */
#include "configurationwindow.h"

#include "appcontext.h"
#include "popupclickthrough.h"
#include "userinterface.h"
#include "windowlook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Each figure field is frameless and painted in the input colour, with its length capped by the
// catalogue's column sizes.
QLineEdit *makeEdit(QWidget *parent, const QString &name, const QRect &place, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setMaxLength(maxLength);
    edit->setFrame(false);
    WindowLook::setBackground(edit, WindowLook::inputColour());
    return edit;
}

} // namespace

// The list is filled here, so building the window already queries the database.
ConfigurationWindow::ConfigurationWindow(AppContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_catalogue(context.session())
{
    setObjectName(QStringLiteral("TConfEditForm"));
    buildControls();
    fillConfigurationList();
}

ConfigurationWindow::~ConfigurationWindow() = default;

void ConfigurationWindow::buildControls()
{
    setWindowTitle(QStringLiteral("Правка сист. блока"));
    setFixedSize(300, 222);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    WindowLook::setBackground(this, WindowLook::windowColour());
    setFont(WindowLook::arial(12));

    m_label1 = WindowLook::makeLabel(this, QStringLiteral("Label1"),
                                     QStringLiteral("Модель системного блока:"), 8, 8);

    m_conflist = new QComboBox(this);
    m_conflist->setObjectName(QStringLiteral("conflist"));
    m_conflist->setEditable(true);
    // Typed names are never added to the list; a new name appears there only when the list is
    // reloaded after its save.
    m_conflist->setInsertPolicy(QComboBox::NoInsert);
    m_conflist->setGeometry(8, 25, 289, 23);
    m_conflist->lineEdit()->setMaxLength(ConfigurationCatalogue::nameLength);
    m_conflist->setValidator(new UpperCaseValidator(m_conflist));
    m_conflist->setFrame(false);
    WindowLook::setBackground(m_conflist, WindowLook::inputColour());
    // The filter watches the combo's own line edit, because a double click lands there and not on
    // the combo.
    m_conflist->lineEdit()->installEventFilter(this);
    passClicksThrough(m_conflist);
    // activated fires only when the user picks an entry, so the setCurrentIndex calls in
    // fillConfigurationList do not load any figures.
    connect(m_conflist, &QComboBox::activated, this, [this] { configurationChosen(); });

    m_usrSBflag = new QCheckBox(QStringLiteral("Показать пользовательские конфигурации"), this);
    m_usrSBflag->setObjectName(QStringLiteral("UsrSBflag"));
    m_usrSBflag->setGeometry(8, 52, 289, 17);
    // clicked, not toggled, so only the user's click reloads the list.
    connect(m_usrSBflag, &QCheckBox::clicked, this, [this] { userConfigurationsToggled(); });

    m_groupBox1 = new QGroupBox(QStringLiteral("Технические характеристики"), this);
    m_groupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_groupBox1->setGeometry(8, 79, 289, 90);
    WindowLook::makeLabel(m_groupBox1, QStringLiteral("Label2"),
                          QStringLiteral("Частота процессора, МГц:"), 8, 22);
    m_cpu = makeEdit(m_groupBox1, QStringLiteral("cpu"), QRect(200, 16, 80, 21),
                     ConfigurationCatalogue::cpuLength);
    WindowLook::makeLabel(m_groupBox1, QStringLiteral("Label3"),
                          QStringLiteral("Объем оперативной памяти, МБ:"), 8, 45);
    m_ram = makeEdit(m_groupBox1, QStringLiteral("ram"), QRect(200, 40, 80, 21),
                     ConfigurationCatalogue::ramLength);
    WindowLook::makeLabel(m_groupBox1, QStringLiteral("Label4"),
                          QStringLiteral("Объем жестких дисков, ГБ:"), 8, 69);
    m_hdd = makeEdit(m_groupBox1, QStringLiteral("hdd"), QRect(200, 64, 80, 21),
                     ConfigurationCatalogue::hddLength);

    m_delConf =
        WindowLook::makeButton(this, QStringLiteral("DelConf"),
                               QStringLiteral("Удалить конфигурацию"), QRect(8, 176, 289, 20));
    m_createConf = WindowLook::makeButton(this, QStringLiteral("CreateConf"),
                                          QStringLiteral("Очистить поля"), QRect(8, 200, 137, 20));
    m_saveAll = WindowLook::makeButton(this, QStringLiteral("SaveAll"), QStringLiteral("Сохранить"),
                                       QRect(153, 200, 73, 20));
    m_button2 = WindowLook::makeButton(this, QStringLiteral("Button2"), QStringLiteral("Закрыть"),
                                       QRect(226, 200, 71, 20));
    connect(m_delConf, &QPushButton::clicked, this, [this] { deleteClicked(); });
    connect(m_createConf, &QPushButton::clicked, this, [this] { createClicked(); });
    connect(m_saveAll, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(m_button2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(m_conflist, m_usrSBflag);
    setTabOrder(m_usrSBflag, m_cpu);
    setTabOrder(m_cpu, m_ram);
    setTabOrder(m_ram, m_hdd);
    setTabOrder(m_hdd, m_delConf);
    setTabOrder(m_delConf, m_createConf);
    setTabOrder(m_createConf, m_saveAll);
    setTabOrder(m_saveAll, m_button2);
}

bool ConfigurationWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The double click is acted on but not consumed; the base filter still decides what happens to
    // the event.
    if (watched == m_conflist->lineEdit() && event->type() == QEvent::MouseButtonDblClick)
        nameDoubleClicked();
    return QDialog::eventFilter(watched, event);
}

void ConfigurationWindow::fillConfigurationList()
{
    // Filling an empty combo makes its first entry current, which is why the index and text are
    // reset afterwards and the name field starts blank.
    m_conflist->clear();
    m_conflist->clearEditText();
    // If reading the names fails, the error is shown and the list stays empty.
    runAction(m_context, this,
              [this] { m_conflist->addItems(m_catalogue.names(m_usrSBflag->isChecked())); });
    m_conflist->setCurrentIndex(-1);
    m_conflist->clearEditText();
}

void ConfigurationWindow::userConfigurationsToggled()
{
    fillConfigurationList();
}

void ConfigurationWindow::configurationChosen()
{
    runAction(m_context, this, [this] {
        // The figures are looked up by the exact text shown; an unknown name yields empty texts,
        // which clears the fields.
        const ConfigurationCatalogue::Values values = m_catalogue.values(m_conflist->currentText());
        m_cpu->setText(values.cpu);
        m_hdd->setText(values.hdd);
        m_ram->setText(values.ram);
    });
}

void ConfigurationWindow::nameDoubleClicked()
{
    // Unlike createClicked, this keeps the list's current index and clears only the text and the
    // figures.
    m_conflist->clearEditText();
    clearValues();
}

void ConfigurationWindow::createClicked()
{
    m_conflist->setCurrentIndex(-1);
    m_conflist->clearEditText();
    clearValues();
}

void ConfigurationWindow::clearValues()
{
    m_cpu->clear();
    m_ram->clear();
    m_hdd->clear();
}

void ConfigurationWindow::saveClicked()
{
    using Result = ConfigurationCatalogue::SaveResult;
    // The initial value is never read when runAction fails, because the method returns first.
    Result result = Result::Failed;
    if (!runAction(m_context, this, [&] {
            result = m_catalogue.save(m_conflist->currentText(), m_cpu->text(), m_ram->text(),
                                      m_hdd->text());
        }))
        return;
    if (result == Result::Saved) {
        fillConfigurationList();
        clearValues();
        return;
    }
    QString message = ConfigurationCatalogue::message(result);
    // A failed write adds the server's text on a second line below the general message.
    if (result == Result::Failed)
        message += QLatin1Char('\n') + m_catalogue.failure();
    // Only a failed write gets the critical icon; rejected input is shown as a warning.
    m_context.ui().showMessage(this, message,
                               result == Result::Failed ? UserInterface::Icon::Critical
                                                        : UserInterface::Icon::Warning);
    // Focus goes to the field the result blames, so the user can correct it at once; Failed leaves
    // focus where it was.
    switch (result) {
    case Result::EmptyName:
    case Result::AutomaticName:
        m_conflist->setFocus();
        break;
    case Result::BadCpu:
        m_cpu->setFocus();
        break;
    case Result::BadRam:
        m_ram->setFocus();
        break;
    case Result::BadHdd:
        m_hdd->setFocus();
        break;
    default:
        break;
    }
}

void ConfigurationWindow::deleteClicked()
{
    using Result = ConfigurationCatalogue::DeleteResult;
    Result result = Result::Deleted;
    if (!runAction(m_context, this, [&] {
            result = m_catalogue.remove(m_conflist->currentText(), m_context.isAdmin());
        }))
        return;
    // Unknown is reported and the list is still reloaded; NotAdmin leaves the list and fields
    // untouched.
    if (result != Result::Deleted)
        m_context.ui().showMessage(this, ConfigurationCatalogue::message(result),
                                   UserInterface::Icon::Warning);
    if (result == Result::NotAdmin)
        return;
    fillConfigurationList();
    clearValues();
}
