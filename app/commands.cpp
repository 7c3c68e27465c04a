// Clicks on the main window's checkboxes and push buttons. For now a click
// is only recognised as belonging to a control; the options' own handling
// replaces this.
#include "app/entry.h"

#include "app/mainwindow.h"

namespace twk {

bool lf_onCommand(HWND, WPARAM wParam)
{
    const WORD id = LOWORD(wParam);
    for (const ParameterControl* control : gf_optionControls())
        if (control->controlId == id)
            return false;
    return true;
}

} // namespace twk
