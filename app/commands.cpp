// Clicks on the main window's checkboxes and push buttons: each toggles and
// saves its setting, explains the new state in the message line and does at
// once what the option needs; work of the main loop's thread is asked for
// through its request flags.
#include "app/entry.h"

#include <windows.h>

#include <fmt/format.h>

#include "app/editboxes.h"
#include "app/mainloop.h"
#include "app/mainwindow.h"
#include "app/runcontrol.h"
#include "app/versioncheck.h"
#include "foundation/catalogue.h"
#include "foundation/messageline.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/version.h"
#include "traffic/parkstate.h"

namespace twk {

namespace {

void lf_enable(const ParameterControl& control, bool enabled)
{
    if (control.hwnd != nullptr)
        EnableWindow(control.hwnd, enabled ? TRUE : FALSE);
}

void lf_show(const std::string& text)
{
    gf_showMessage(text, false);
}

// "{}" of a message filled with the program's name.
std::string lf_withName(std::string_view format)
{
    return fmt::format(fmt::runtime(format), programName);
}

// The message of a checkbox's new state: a text, or the cleared line for an
// empty one.
void lf_stateMessage(bool on, std::string_view whenOn, std::string_view whenOff)
{
    const std::string_view text = on ? whenOn : whenOff;
    if (text.empty())
        gf_clearMessage();
    else
        lf_show(lf_withName(text));
}

void lf_autoRange(bool on)
{
    learnedParametersChanged = true;
    if (on) {
        manualLateralRange = LATERAL_RANGE.value.load();
        // The park airports and the user aircraft belong to the main loop:
        // it sets the range at its next step.
        autoRangeRequested = true;
        lf_enable(LATERAL_RANGE, false);
        return;
    }
    lf_enable(LATERAL_RANGE, true);
    const std::int32_t manual = manualLateralRange.load();
    LATERAL_RANGE.set(manual);
    lateralRangeNm = manual;
    lateralRangeMetres = manual * 1852;
    LATERAL_RANGE.showValue();
    gf_clearMessage();
}

bool lf_button(std::uint16_t id)
{
    if (id == UNBLOCK_BUTTON.controlId) {
        if (BLOCK_CALLSIGN.value.empty())
            lf_show("Nothing to block or unblock...");
        else
            lf_unblockCallsign();
    } else if (id == CHECK_VERSION_BUTTON.controlId) {
        // The four fetches may wait long on a slow server: they run on the
        // check's own worker, which shows the answer in the message line.
        // While an earlier check still runs its answer is the one to come.
        gf_startVersionCheck();
        lf_enable(CHECK_VERSION_BUTTON, false);
    } else if (id == REREAD_BUTTON.controlId) {
        reReadRequested = true;
        lf_enable(REREAD_BUTTON, false);
    } else if (id == FLUSH_STATIC_BUTTON.controlId) {
        lf_show("All static parked aircraft will be removed ...");
        flushStaticRequested = true;
        lf_enable(FLUSH_STATIC_BUTTON, false);
    } else {
        return false;
    }
    return true;
}

// A checkbox whose click only toggles, saves and shows the state's message.
struct PlainCheckBox {
    CheckBoxParameter* parameter;
    const char* whenOn;
    const char* whenOff;
};

bool lf_checkBox(HWND window, std::uint16_t id)
{
    if (NAV_LIGHTS_WHILE_PARKED.onClick(window, id)) {
        // The aircraft tables belong to the main loop: it walks them at its
        // next step and queues the lights with the switch's state then.
        navLightsRequested = true;
        return true;
    }
    if (AUTO_RANGE.onClick(window, id)) {
        lf_autoRange(AUTO_RANGE.value);
        return true;
    }
    if (MSFS_2020.onClick(window, id)) {
        // Their check marks follow when the restarted run loads the settings.
        SCAN_AIRPORTS.value = true;
        SCAN_AIRPORTS.save();
        SCAN_LIVERIES.value = true;
        SCAN_LIVERIES.save();
        gf_showMessage(fmt::format("Switching Simulator to {}", MSFS_2020.value ? "MSFS 2020" : "MSFS 2024"), true);
        gf_requestExit(ExitReason::RESTART_IPP, 7);
        return true;
    }
    if (SCAN_LIVERIES.onClick(window, id)) {
        lf_stateMessage(SCAN_LIVERIES.value,
                        "Your liveries will be scanned at the next start of {}, recommended after you have "
                        "add/removed AI aircraft models/liveries",
                        "");
        mainWindow.invalidateParameters();
        return true;
    }
    if (SCAN_AIRPORTS.onClick(window, id)) {
        lf_stateMessage(SCAN_AIRPORTS.value,
                        "Your airports will be scanned at the next start of {}, recommended after you have "
                        "add/removed airports",
                        "");
        mainWindow.invalidateParameters();
        return true;
    }
    static const PlainCheckBox scanChoices[] = {
        {&LIG_AUTOMATIC, "", "The liveries defined by your lfolder parameters will be scanned"},
        {&LIG_PRIORITIZE, "Liveries in lower lfolders that are already available will be skipped", ""},
        {&AFG_AUTOMATIC, "", "The airports defined by your afolder parameters will be scanned"},
    };
    for (const PlainCheckBox& box : scanChoices)
        if (box.parameter->onClick(window, id)) {
            lf_stateMessage(box.parameter->value, box.whenOn, box.whenOff);
            return true;
        }
    for (CheckBoxParameter* parking : {&PARK_SOFT, &PARK_FAKE, &WEEK})
        if (parking->onClick(window, id)) {
            lf_requestStaticRenewal();
            return true;
        }
    if (INITIAL_LOAD_ONLY.onClick(window, id)) {
        lf_stateMessage(INITIAL_LOAD_ONLY.value,
                        "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes",
                        "");
        if (parkingFileLoaded.load())
            learnedParametersChanged = true;
        return true;
    }
    static const PlainCheckBox options[] = {
        {&COLLISION_LIVE_PARKED_GND, "", "Be aware, no collision avoidance with live aircraft vs parked static on the ground"},
        {&COLLISION_USER_GND, "", "Be aware, no collision avoidance with user aircraft on the ground"},
        {&COLLISION_USER_AIR, "", "Be aware, no collision avoidance with user aircraft in the air"},
        {&SUPPRESS_STUB, "Exclude FSLTL-liveries titles ending with _STUB from scan", ""},
    };
    for (const PlainCheckBox& box : options)
        if (box.parameter->onClick(window, id)) {
            lf_stateMessage(box.parameter->value, box.whenOn, box.whenOff);
            return true;
        }
    // Read where they are used; the message line stays as it is.
    for (CheckBoxParameter* silent : {&LOG, &LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT})
        if (silent->onClick(window, id))
            return true;
    if (ALWAYS_ON_TOP.onClick(window, id)) {
        lf_stateMessage(ALWAYS_ON_TOP.value, "{}'s window will remain visible", "");
        SetWindowPos(mainHwnd.load(), ALWAYS_ON_TOP.value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE);
        return true;
    }
    if (AEROWINX.onClick(window, id)) {
        lf_stateMessage(AEROWINX.value, "Note: This mode is for Aerowinx PSX users only, please re-start {}", "");
        return true;
    }
    if (LEARN_SOFT.onClick(window, id)) {
        if (parkingFileLoaded.load())
            learnedParametersChanged = true;
        return true;
    }
    if (GUID_CHANGES.onClick(window, id)) {
        lf_stateMessage(GUID_CHANGES.value, "",
                        "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..");
        return true;
    }
    return false;
}

} // namespace

bool lf_onCommand(HWND window, WPARAM wParam)
{
    // The notification code is not looked at: a notification of an edit box
    // matches no control here and only repaints the labels.
    const WORD id = LOWORD(wParam);
    const bool handled = lf_button(id) || lf_checkBox(window, id);
    // The labels' colours follow the options.
    mainWindow.invalidateParameters();
    return !handled;
}

} // namespace twk
