// The least behaviour of the shell's own parts before they exist.
#include "app/seams.h"

#include <windows.h>

#include "app/mainwindow.h"
#include "foundation/parameters.h"

namespace twk {

void gf_clearEditText(std::uint16_t controlId)
{
    for (ParameterControl* control : gf_optionControls())
        if (control->controlId == controlId && control->hwnd != nullptr)
            SetWindowTextW(control->hwnd, u"");
}

} // namespace twk
