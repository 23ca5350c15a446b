#include "windowwiring.h"

#include "mainform.h"

void installWindows(TMainForm &form)
{
    Q_UNUSED(form);
}
