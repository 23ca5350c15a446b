#pragma once

#include "conf_catalogue.h"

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
class TConfEditForm : public QDialog
{
    Q_OBJECT
public:
    TConfEditForm(AppContext &context, QWidget *parent = nullptr);
    ~TConfEditForm() override;

    void FillConfList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void UsrSBflagClick();
    void conflistSelect();
    void conflistDblClick();
    void CreateConfClick();
    void SaveAllClick();
    void DelConfClick();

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
