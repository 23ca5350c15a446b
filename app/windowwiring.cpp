#include "windowwiring.h"

#include "mainform.h"

#include <memory>

#include "arm_editform.h"
#include "conf_ditform.h"
#include "importdialog.h"
#include "terdepts.h"
#include "user_roles.h"

namespace {

// A menu window: created anew on each call, shown modally, and destroyed
// as soon as it closes, so its queries let go of the shared session.
template<typename Window>
void showModal(TMainForm &form)
{
    const std::unique_ptr<Window> window = std::make_unique<Window>(form, &form);
    window->exec();
}

} // namespace

void installWindows(TMainForm &form)
{
    form.setArmEditorOpener([](TMainForm &main, int armId, bool editMode) {
        const auto editor = std::make_unique<TArmEditForm>(main, &main);
        editor->openARM(armId, editMode);
    });
    form.setWindowOpener(TMainForm::Window::ConfEdit, &showModal<TConfEditForm>);
    form.setWindowOpener(TMainForm::Window::UserPrivs, &showModal<Tusrols>);
    form.setWindowOpener(TMainForm::Window::Depts, &showModal<TTDeptsEdit>);
    form.setWindowOpener(TMainForm::Window::Import, &showModal<ImportDialog>);
}
