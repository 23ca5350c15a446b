#include "windowwiring.h"

#include "mainwindow.h"

#include <QApplication>

#include <memory>

#include "configurationwindow.h"
#include "departmentswindow.h"
#include "historywindow.h"
#include "importdialog.h"
#include "privilegeswindow.h"
#include "registersnapshots.h"
#include "reportwindow.h"
#include "spreadsheetapplication.h"
#include "workstationeditor.h"

namespace {

// A menu window: created anew on each call, shown modally, and destroyed
// as soon as it closes, so its queries let go of the shared session.
template<typename Window>
void showModal(MainWindow &form)
{
    const std::unique_ptr<Window> window = std::make_unique<Window>(form, &form);
    window->exec();
}

} // namespace

void installWindows(MainWindow &form, const QString &reportsFolder)
{
    form.setArmEditorOpener([](MainWindow &main, qint64 armId, bool editMode) {
        const auto editor = std::make_unique<WorkstationEditor>(main, &main);
        editor->edit(armId, editMode);
    });
    form.setHistoryOpener([](MainWindow &main, qint64 armId) {
        // Over the window that asked for it: the editor, or the main window.
        QWidget *owner = QApplication::activeModalWidget();
        const auto window = std::make_unique<HistoryWindow>(main, owner ? owner : &main);
        if (armId != 0)
            window->showWorkstation(armId);
        else
            window->showRegister();
        window->exec();
    });
    form.setWindowOpener(MainWindow::Window::Configurations, &showModal<ConfigurationWindow>);
    form.setWindowOpener(MainWindow::Window::Reports, [reportsFolder](MainWindow &main) {
        const auto window = std::make_unique<ReportWindow>(main, &main);
        window->setSpreadsheetFactory([reportsFolder] {
            auto spreadsheet = std::make_unique<SpreadsheetApplication>();
            spreadsheet->setReportsFolder(reportsFolder);
            return spreadsheet;
        });
        window->exec();
    });
    form.setWindowOpener(MainWindow::Window::Privileges, &showModal<PrivilegesWindow>);
    form.setWindowOpener(MainWindow::Window::Departments, &showModal<DepartmentsWindow>);
    form.setWindowOpener(MainWindow::Window::Import, [](MainWindow &main) {
        const auto dialog = std::make_unique<ImportDialog>(main, &main);
        // A wrong workbook or accounting table must not cost the register:
        // it is copied before the load's wipe and before the dates change.
        dialog->setRegisterChangeHook(&RegisterSnapshots::takeBefore);
        dialog->exec();
    });
}
