// Typing into the option edit boxes: a typed value takes effect when Enter
// is pressed in its box; the box then shows the stored value again and the
// message line tells the outcome. Every other message goes on to the box's
// previous window procedure.
#include "app/editboxes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "app/mainloop.h"
#include "app/mainwindow.h"
#include "app/runcontrol.h"
#include "foundation/pathtext.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/messageline.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/text.h"
#include "foundation/version.h"
#include "traffic/parkstate.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

constexpr int numberTextLimit = 512; // UTF-16 units, the terminator included
constexpr int pathTextLimit = 2048;
constexpr WPARAM enterKey = 13;

LRESULT lf_passOn(const ParameterControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (control.oldProc)
        return CallWindowProcW(control.oldProc, hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Enter runs the box's handling and never reaches the box itself.
template <class Handle>
LRESULT lf_box(const ParameterControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
               Handle handle)
{
    if (message != WM_CHAR || wParam != enterKey)
        return lf_passOn(control, hwnd, message, wParam, lParam);
    gf_clearMessage();
    try {
        handle();
    } catch (const std::exception& e) {
        // A box's handling never ends the program; the value stays.
        gf_logLine(fmt::format("Enter in an option box: {}", e.what()));
    }
    return 0;
}

// The box's text as UTF-8; throws the conversion's exception.
std::string lf_boxText(const ParameterControl& control, int limit)
{
    if (control.hwnd == nullptr)
        return {};
    std::u16string buffer(static_cast<std::size_t>(limit), u'\0');
    const int length = GetWindowTextW(control.hwnd, buffer.data(), limit);
    buffer.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return win32::gf_utf8FromWide(buffer);
}

// The text read as a decimal integer: white space and one sign first, the
// digits up to the first other character. No digit: std::invalid_argument;
// outside 32 bits: std::out_of_range.
std::int32_t lf_leadingInt(const std::string& text)
{
    return std::stoi(text);
}

// The same for a 32-bit float: digits with an optional decimal point and
// exponent after the white space and sign (no "inf", "nan" or hexadecimal
// forms). No digit: std::invalid_argument; a number a float cannot hold:
// std::out_of_range.
float lf_leadingFloat(const std::string& text)
{
    const auto digitAt = [&text](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    for (; digitAt(i); ++i)
        digits = true;
    if (i < text.size() && text[i] == '.' && (digits || digitAt(i + 1))) {
        ++i;
        for (; digitAt(i); ++i)
            digits = true;
    }
    if (!digits)
        throw std::invalid_argument("stof");
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (digitAt(j)) {
            while (digitAt(j))
                ++j;
            i = j;
        }
    }
    return std::stof(text.substr(start, i - start));
}

std::string lf_upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The boxes whose number changes more than the setting.
void lf_lateralRangeEntered()
{
    if (!lf_procesTbInt(LATERAL_RANGE))
        return;
    learnedParametersChanged = true;
    gf_setLateralRange(LATERAL_RANGE.value);
}

void lf_maxLiveEntered()
{
    if (!lf_procesTbInt(MAX_LIVE))
        return;
    if (parkingFileLoaded.load())
        learnedParametersChanged = true;
    else
        userMaxLive = MAX_LIVE.value.load();
    // The live aircraft belong to the main loop: trimmed at its next step.
    maxLiveRequested = true;
}

void lf_matchingDepthEntered()
{
    const std::int32_t before = MATCHING_DEPTH.value;
    if (lf_procesTbInt(MATCHING_DEPTH) && MATCHING_DEPTH.value > before)
        matchingChanged = true;
}

void lf_parkingPercentageEntered()
{
    if (lf_procesTbInt(parking_percentage))
        lf_requestStaticRenewal();
}

void lf_maxFitEntered()
{
    if (parkingFileLoaded.load() && lf_procesTbFloat())
        lf_requestStaticRenewal();
}

void lf_pathEntered(EditStringParameter& path, void (*apply)(const std::string&))
{
    gf_clearMessage();
    std::string text;
    try {
        text = lf_boxText(path, pathTextLimit);
    } catch (const std::exception& e) {
        gf_logLine(e.what()); // a text the conversion refuses changes nothing
        return;
    }
    apply(text);
}

bool lf_isCommunity(const fs::path& folder)
{
    return folder.filename() == communityFolderName;
}

// What a status query says of a path: there, not there, or not to be told
// (access denied, a loop of links, a name too long). The error is the
// query's in the last case.
enum class Presence { there, missing, unreadable };

Presence lf_presence(const fs::path& path, fs::file_status& status, std::error_code& error)
{
    status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return Presence::missing;
    if (error || status.type() == fs::file_type::none)
        return Presence::unreadable;
    return Presence::there;
}

bool lf_holdsCommunityFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::is_directory(folder / communityFolderName, error);
}

// The folder that holds the typed Community folder; empty when none can be
// told. Taken by name first, so that the folder stays as typed; when links
// make the name lead elsewhere, the real parent.
fs::path lf_folderHoldingCommunity(const fs::path& typed)
{
    fs::path community = typed.lexically_normal();
    if (!community.has_filename())
        community = community.parent_path(); // a trailing separator
    std::error_code error;
    fs::path parent = community.parent_path();
    if (parent.empty())
        parent = fs::absolute(community, error).parent_path();
    if (!error && !parent.empty() && lf_holdsCommunityFolder(parent))
        return parent;
    const fs::path real = fs::canonical(typed, error);
    if (!error && lf_isCommunity(real) && lf_holdsCommunityFolder(real.parent_path()))
        return real.parent_path();
    return {};
}

void lf_refusePath(const EditStringParameter& setting, const std::string& message)
{
    gf_showMessage(message, true);
    setting.showValue();
}

void lf_acceptSimPath(EditStringParameter& setting, const std::string& folder)
{
    setting.value = folder;
    setting.save();
    gf_showMessage(fmt::format("Community path found, {} will restart ...", programName), true);
    gf_requestExit(ExitReason::RESTART_IPP, 3);
}

void lf_takeTypedFolder(EditStringParameter& setting, const std::string& text)
{
    const fs::path typed = gf_pathFromUtf8(text);
    fs::file_status status;
    std::error_code error;
    switch (lf_presence(typed, status, error)) {
    case Presence::missing:
        lf_refusePath(setting, fmt::format("This install path does not exist: {}", text));
        return;
    case Presence::unreadable:
        lf_refusePath(setting, fmt::format("This install path cannot be read: {} ({})", text, error.message()));
        return;
    case Presence::there:
        break;
    }
    if (!fs::is_directory(status)) {
        lf_refusePath(setting, fmt::format("This install path does not exist: {}", text));
        return;
    }
    fs::file_status inside;
    switch (lf_presence(typed / communityFolderName, inside, error)) {
    case Presence::there:
        lf_acceptSimPath(setting, text);
        return;
    case Presence::unreadable:
        lf_refusePath(setting, fmt::format("This install path cannot be read: {} ({})", text, error.message()));
        return;
    case Presence::missing:
        break;
    }
    fs::path last = typed.lexically_normal();
    if (!last.has_filename())
        last = last.parent_path();
    if (lf_isCommunity(last)) {
        // The Community folder itself was typed: the setting names the
        // folder that holds it, as everything that reads it expects.
        const fs::path parent = lf_folderHoldingCommunity(typed);
        if (!parent.empty()) {
            lf_acceptSimPath(setting, parent.string());
            setting.showValue();
            return;
        }
    }
    lf_refusePath(setting, "This path exists but is not a path to Community ...");
}

void lf_takeSimPath(EditStringParameter& setting, const std::string& text)
{
    gf_clearError();
    if (text.empty()) {
        if (!setting.value.empty()) {
            setting.value = std::string();
            setting.save();
        }
        return;
    }
    try {
        lf_takeTypedFolder(setting, text);
    } catch (const std::exception& e) {
        // Whatever the file system answers, a typed path never ends the
        // program: the setting stays as it was.
        gf_logLine(fmt::format("install path \"{}\": {}", text, e.what()));
        setting.showValue();
    }
}

} // namespace

#define TWK_BOX(name, parameter, handling)                                                                    \
    LRESULT name(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)                                        \
    {                                                                                                          \
        return lf_box(parameter, hwnd, message, wParam, lParam, [] { handling; });                             \
    }

TWK_BOX(lf_tbProcMsfsInstallPath, MSFS_INSTALL_PATH, lf_pathEntered(MSFS_INSTALL_PATH, lf_newSimPath))
TWK_BOX(lf_tbProcMsfs2024InstallPath, MSFS_2024_INSTALL_PATH,
        lf_pathEntered(MSFS_2024_INSTALL_PATH, lf_newMSFS2024SimPath))
TWK_BOX(lf_tbProcMatchingDepth, MATCHING_DEPTH, lf_matchingDepthEntered())
TWK_BOX(lf_tbProcLateralRange, LATERAL_RANGE, lf_lateralRangeEntered())
TWK_BOX(lf_tbProcMaxLive, MAX_LIVE, lf_maxLiveEntered())
TWK_BOX(lf_tbProcBlockCallsign, BLOCK_CALLSIGN, lf_blockCallsign())
TWK_BOX(lf_tbProcCallsign2ObjectId, CALLSIGN_2_OBJECTID, lf_lookUpCallsign())
TWK_BOX(lf_tbProcAirportRange, AIRPORT_RANGE, lf_procesTbInt(AIRPORT_RANGE))
TWK_BOX(lf_tbProcAirportHeight, AIRPORT_HEIGHT, lf_procesTbInt(AIRPORT_HEIGHT))
TWK_BOX(lf_tbProcParkingPercentage, parking_percentage, lf_parkingPercentageEntered())
TWK_BOX(lf_tbProcMaxFitFl, MAX_FIT_FL, lf_maxFitEntered())

#undef TWK_BOX

bool lf_procesTbInt(EditIntParameter& parameter)
{
    // parking_percentage belongs to the park airport's learned file.
    const bool stored = &parameter != &parking_percentage;
    std::string text;
    bool changed = false;
    try {
        text = lf_boxText(parameter, numberTextLimit);
        std::int32_t wanted = 0;
        if (text.empty()) {
            wanted = stored ? std::clamp(parameter.defaultValue, parameter.min, parameter.max) : 0;
        } else {
            const std::int32_t n = lf_leadingInt(text);
            wanted = n == parameter.value ? n : std::clamp(n, parameter.min, parameter.max);
        }
        // A number that the range brings back to the value in force changes
        // nothing either: nothing is saved and nothing redone.
        if (wanted == parameter.value) {
            gf_showMessage(fmt::format("Same {} value {}, no changes made", parameter.key, wanted), true);
        } else {
            parameter.set(wanted);
            if (stored)
                parameter.save();
            changed = true;
        }
    } catch (const win32::Utf8ConversionException& e) {
        gf_logLine(e.what());
    } catch (const std::invalid_argument&) {
        gf_showMessage(fmt::format("invalid input: {}", text), true);
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("procesTbInt exception {}, h={} ", e.what(), text));
    }
    if (changed)
        gf_showMessage(fmt::format("The new {} is {}", parameter.key, parameter.value.load()), false);
    parameter.showValue();
    // MAX_LIVE at its default sets no limit, shown as an empty box.
    if (&parameter == &MAX_LIVE && MAX_LIVE.value == MAX_LIVE.defaultValue)
        gf_clearEditText(MAX_LIVE.controlId);
    return changed;
}

bool lf_procesTbFloat()
{
    std::string text;
    bool changed = false;
    try {
        text = lf_boxText(MAX_FIT_FL, numberTextLimit);
        // The box shows hours; the setting stored is MAX_FIT, in half-hours.
        std::int32_t wanted = std::clamp(MAX_FIT.defaultValue, MAX_FIT.min, MAX_FIT.max);
        bool same = false;
        if (!text.empty()) {
            const float f = lf_leadingFloat(text);
            same = f == MAX_FIT_FL.value.load();
            const float hours = std::clamp(f, 0.5f, 24.0f);
            wanted = std::clamp(static_cast<std::int32_t>(std::lround(2.0f * hours)) - 1, MAX_FIT.min, MAX_FIT.max);
        }
        // Hours that come back to the half-hours in force change nothing.
        if (same || wanted == MAX_FIT.value) {
            gf_showMessage(fmt::format("Same {} value {}, no changes made", MAX_FIT_FL.key, MAX_FIT_FL.value.load()),
                           true);
        } else {
            MAX_FIT.set(wanted);
            MAX_FIT.save();
            MAX_FIT_FL.value = std::clamp(gf_maxFitHours(MAX_FIT.value), MAX_FIT_FL.min, MAX_FIT_FL.max);
            changed = true;
        }
    } catch (const win32::Utf8ConversionException& e) {
        gf_logLine(e.what());
    } catch (const std::exception& e) {
        gf_logLine(fmt::format("procesTbFloat exception {}, h={} ", e.what(), text));
    }
    if (changed)
        gf_showMessage(fmt::format("The new {} is {:.1F}", MAX_FIT_FL.key, MAX_FIT_FL.value.load()), false);
    MAX_FIT_FL.showValue();
    return changed;
}

void lf_requestStaticRenewal()
{
    if (!parkingFileLoaded.load())
        return;
    learnedParametersChanged = true;
    if (INITIAL_LOAD_ONLY.value) {
        gf_clearMessage();
        return;
    }
    // The seconds until the main loop's next 15-s step, which serves it.
    const std::int32_t seconds = 15 - (secondsCount.load() % 15);
    gf_showMessage(fmt::format("{} will respond in {} second{} ...", programName, seconds, seconds == 1 ? "" : "s"),
                   false);
    staticRenewalRequested = true;
}

void lf_blockCallsign()
{
    gf_clearMessage();
    std::string text;
    try {
        text = lf_boxText(BLOCK_CALLSIGN, numberTextLimit);
    } catch (const std::exception& e) {
        gf_logLine(e.what());
        return;
    }
    if (text.empty()) {
        if (!BLOCK_CALLSIGN.value.empty())
            lf_unblockCallsign();
        return;
    }
    if (text.size() < 4 || text.size() > 8) {
        gf_showMessage(fmt::format("callsign \"{}\" is not valid", text), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    const std::string callsign = lf_upper(text);
    if (!BLOCK_CALLSIGN.value.empty() && callsign == BLOCK_CALLSIGN.value.get()) {
        gf_showMessage(fmt::format("This callsign ({}) was already set ...", callsign), true);
        BLOCK_CALLSIGN.showValue();
        return;
    }
    BLOCK_CALLSIGN.value = callsign;
    BLOCK_CALLSIGN.save();
    BLOCK_CALLSIGN.showValue();
    if (UNBLOCK_BUTTON.hwnd != nullptr)
        EnableWindow(UNBLOCK_BUTTON.hwnd, TRUE);
    gf_showMessage(fmt::format("live aircraft with callsign \"{}\" will be blocked", callsign), true);
    blockChanged = true;
}

void lf_unblockCallsign()
{
    const std::string callsign = BLOCK_CALLSIGN.value.get();
    if (callsign.empty())
        return;
    BLOCK_CALLSIGN.value = std::string();
    BLOCK_CALLSIGN.save();
    gf_clearEditText(BLOCK_CALLSIGN.controlId);
    if (UNBLOCK_BUTTON.hwnd != nullptr)
        EnableWindow(UNBLOCK_BUTTON.hwnd, FALSE);
    gf_showMessage(fmt::format("no more blocking of live aircraft \"{}\"", callsign), true);
    blockChanged = true;
}

void lf_lookUpCallsign()
{
    std::string text;
    try {
        text = lf_boxText(CALLSIGN_2_OBJECTID, numberTextLimit);
    } catch (const std::exception& e) {
        gf_logLine(e.what());
        return;
    }
    if (text.empty()) {
        if (!CALLSIGN_2_OBJECTID.value.empty()) {
            CALLSIGN_2_OBJECTID.value = std::string();
            CALLSIGN_2_OBJECTID.showValue();
        }
        return;
    }
    CALLSIGN_2_OBJECTID.value = lf_upper(text); // never saved
    CALLSIGN_2_OBJECTID.showValue();
    callsignLookupRequested = true;
}

void lf_newSimPath(const std::string& text)
{
    lf_takeSimPath(MSFS_INSTALL_PATH, text);
}

void lf_newMSFS2024SimPath(const std::string& text)
{
    lf_takeSimPath(MSFS_2024_INSTALL_PATH, text);
}

void gf_clearEditText(std::uint16_t controlId)
{
    for (ParameterControl* control : gf_optionControls())
        if (control->controlId == controlId && control->hwnd != nullptr)
            SetWindowTextW(control->hwnd, u"");
}

} // namespace twk
