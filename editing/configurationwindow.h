/*
 * Declares the configuration dialog, which owns a ConfigurationCatalogue bound to the context's
 * session and keeps plain pointers to child controls that are created as its children.
 */
#pragma once

#include "configurationcatalogue.h"

#include <QDialog>

class AppContext;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The catalogue of named system-unit configurations: a name with processor
// clock, memory and disk. Each save and deletion is committed at once.
class ConfigurationWindow : public QDialog
{
    Q_OBJECT
public:
    ConfigurationWindow(AppContext &context, QWidget *parent = nullptr);
    ~ConfigurationWindow() override;

    // Public, so the list can be reloaded from outside the dialog as well as after its own saves
    // and deletions.
    void fillConfigurationList();

protected:
    // Overridden to catch a double click in the name field, which clears the name and figures.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void userConfigurationsToggled();
    void configurationChosen();
    void nameDoubleClicked();
    void createClicked();
    void saveClicked();
    void deleteClicked();

    void buildControls();
    void clearValues();

    AppContext &m_context;
    ConfigurationCatalogue m_catalogue;

    QLabel *m_label1 = nullptr;
    QComboBox *m_conflist = nullptr;
    QCheckBox *m_usrSBflag = nullptr;
    QGroupBox *m_groupBox1 = nullptr;
    QLineEdit *m_cpu = nullptr;
    QLineEdit *m_ram = nullptr;
    QLineEdit *m_hdd = nullptr;
    QPushButton *m_delConf = nullptr;
    QPushButton *m_createConf = nullptr;
    QPushButton *m_saveAll = nullptr;
    QPushButton *m_button2 = nullptr;
};
