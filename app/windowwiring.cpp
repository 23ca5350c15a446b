#include "windowwiring.h"

#include "mainform.h"

#include <memory>

#if __has_include("arm_editform.h")
#include "arm_editform.h"
#define ZIVEDE_HAS_ARM_EDITOR
#endif
#if __has_include("conf_ditform.h")
#include "conf_ditform.h"
#define ZIVEDE_HAS_CONF_EDITOR
#endif
#if __has_include("user_roles.h")
#include "user_roles.h"
#define ZIVEDE_HAS_USER_ROLES
#endif
#if __has_include("terdepts.h")
#include "terdepts.h"
#define ZIVEDE_HAS_DEPTS
#endif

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
#ifdef ZIVEDE_HAS_ARM_EDITOR
    form.setArmEditorOpener([](TMainForm &main, int armId, bool editMode) {
        const auto editor = std::make_unique<TArmEditForm>(main, &main);
        editor->openARM(armId, editMode);
    });
#endif
#ifdef ZIVEDE_HAS_CONF_EDITOR
    form.setWindowOpener(TMainForm::Window::ConfEdit, &showModal<TConfEditForm>);
#endif
#ifdef ZIVEDE_HAS_USER_ROLES
    form.setWindowOpener(TMainForm::Window::UserPrivs, &showModal<Tusrols>);
#endif
#ifdef ZIVEDE_HAS_DEPTS
    form.setWindowOpener(TMainForm::Window::Depts, &showModal<TTDeptsEdit>);
#endif
    Q_UNUSED(form);
}
