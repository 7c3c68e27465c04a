// The user aircraft's data: position and motion, on-ground state, title and
// model, the stand under it, and the simulator's UTC time.
#include "simlink/userdata.h"

#include "simlink/objects.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"

#include "simlink/userstand.h"

#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstring>

namespace twk {

// Keeps the last answers about the user aircraft and works out from them what the rest of the
// program reads. The request functions do not wait for an answer; it comes later through
// lf_onSimObjectData, which hands it to a handler by request id. The handlers store into the
// variables below, some atomic, some behind a mutex, some for one thread alone, and pass changes
// on to mainWindow and the hooks. The title helps the model step, which settles wing span and
// category, while each position block feeds the teleport check, the stand and the clock.
UserAircraftData simUserAircraft;
std::mutex userDataMutex;
LatLon lastUserPosition;
UserAircraftData userAircraft;
std::atomic<std::uint32_t> userObjectId{2};
// Means something only once userOnGroundKnown is true; until then false is just the starting
// value.
std::atomic<bool> userOnGround{false};
std::atomic<bool> userOnGroundKnown{false};
std::atomic<bool> secondTick{false};
std::atomic<std::uint64_t> secondAnswers{0};
std::atomic<std::int64_t> simUnixTime{0};
std::string userTitle;
std::atomic<double> userHalfSpan{0.0};
std::atomic<AircraftCategory> userCategory{AircraftCategory::Large};
std::string userStand;
std::mutex userStandMutex;

namespace {

// Measured between two consecutive user data blocks.
constexpr double teleportDistanceNm = 10.0;
constexpr std::size_t maxTitleBytes = 48;
constexpr double metresPerNm = 1852.0;

void lf_repaint()
{
    // A hook may be unset, so it is tested before the call.
    if (simLinkHooks.repaintStatus)
        simLinkHooks.repaintStatus();
}

void lf_message(const std::string& text, bool log)
{
    if (simLinkHooks.showMessage)
        simLinkHooks.showMessage(text, log);
}

std::mutex userStandServicesMutex;
UserStandServices userStandServices;

std::string lf_nearestStand(const LatLon& position)
{
    // The services come as a copy, so the pointer tested is the pointer called, and no lock of
    // this file is held during the walk over the stands.
    const auto nearest = gf_userStandServices().nearestStandName;
    return nearest != nullptr ? nearest(position) : std::string();
}

bool lf_startsWith(const std::string& text, std::string_view prefix)
{
    // compare clamps the count to the text's length, so a text shorter than the prefix is simply
    // unequal and nothing throws.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Settles userHalfSpan and userCategory from the model text the simulator sent. The model is first
// reduced to a type code where its form allows that, then looked up; the title can still supply
// the type when the span is unknown. It uses userTitle as it stands, so a title that arrives later
// changes nothing until another model answer comes.
void lf_deriveUserModel(std::string model)
{
    if (model.empty()) {
        mainWindow.userTitleText = "Unknown (encrypted?) aircraft";
        lf_repaint();
        lf_message("171: No model info from your user aircraft received in SimConnect, CRJ7 is taken instead", true);
        const double span = gf_halfSpanNm("CRJ7");
        // A CRJ7 span of 0 falls back to the largest one. userCategory keeps its value on this
        // path.
        userHalfSpan = span != 0.0 ? span : maxHalfSpan;
        return;
    }

    if (const std::size_t at = model.find(".0.text"); at != std::string::npos) {
        // Too few characters before the marker leave the text as it is: an
        // unknown model, whose span is then taken as the largest.
        if (at >= 4) {
            // Longest first, so that a four-letter code is not mistaken for its own ending. With
            // "X A320.0.text" the marker is at 6 and the first candidate is substr(2, 4), "A320".
            // When no candidate has a span the model keeps its full text, which is longer than
            // four characters and so gets maxHalfSpan below.
            for (std::size_t length : {4u, 3u, 2u}) {
                std::string candidate = model.substr(at - length, length);
                if (gf_halfSpanNm(candidate) != 0.0) {
                    model = candidate;
                    break;
                }
            }
        }
    } else if (model == "737") {
        // The bare "737" does not tell the variants apart, but the title can; without a match the
        // model stays "737".
        if (userTitle.find("DG 737-800") != std::string::npos)
            model = "B738";
        else if (userTitle.find("DG 737-700") != std::string::npos)
            model = "B737";
        else if (userTitle.find("DG 737-600") != std::string::npos)
            model = "B736";
        else if (userTitle.find("DG 737-900") != std::string::npos)
            model = "B739";
    }

    std::string detail = "SimConnect: User aircraft model: " + model;

    if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
        // These models borrow the E190's span and count as Light, and the return skips both the
        // title search and the log line.
        mainWindow.userSpanKnown = true;
        lf_repaint();
        userHalfSpan = gf_halfSpanNm("E190");
        userCategory = AircraftCategory::Light;
        return;
    }

    // Only texts of up to four characters are looked up as type codes. A looked-up span equal to
    // maxHalfSpan counts as unknown too, since the next test cannot tell the two apart.
    double span = model.size() <= 4 ? gf_halfSpanNm(model) : maxHalfSpan;
    userHalfSpan = span;
    bool spanKnown = span != maxHalfSpan;
    if (!spanKnown) {
        // 13 is the length of "Aerosoft A319", the shortest title that can match.
        if (userTitle.size() >= 13) {
            for (std::string_view type : {"A319", "A320", "A321"}) {
                if (lf_startsWith(userTitle, fmt::format("Aerosoft {}", type))) {
                    model = type;
                    detail = "SimConnect: User aircraft model deduced from title: " + model;
                    const double deduced = gf_halfSpanNm(model);
                    if (deduced != 0.0) {
                        userHalfSpan = deduced;
                        spanKnown = true;
                    } else {
                        userHalfSpan = maxHalfSpan;
                    }
                    break;
                }
            }
        }
        if (!spanKnown) {
            mainWindow.userSpanKnown = false;
            lf_repaint();
            lf_message("User aircraft wing span unknown, max is taken instead, please report in my Forum!", true);
        }
    }
    if (spanKnown) {
        mainWindow.userSpanKnown = true;
        lf_repaint();
        // Spans are kept in nautical miles, so 0.01 is logged as 18.5 meter.
        detail += fmt::format(", half wing span: {:.1F} meter", userHalfSpan.load() * metresPerNm);
    }
    // Taken after the title search, so a type deduced from the title decides the category as well.
    const AircraftCategory category = gf_aircraftCategory(model);
    userCategory = category;
    detail += fmt::format(", category: {}", gf_categoryName(category));
    gf_logIndented(detail);
}

} // namespace

// Both ranges start at exactly 0: 0.0005/0.02 is not known, while 0.0005/-0.02, just west of the
// meridian, is.
bool gf_isPositionKnown(double latitude, double longitude)
{
    return !(latitude >= 0.0 && latitude <= 0.0009 && longitude >= 0.0 && longitude <= 0.05);
}

// Day 1 is January 1, hence the - 1 in the result. For year 2000, day 1, second 0, 30 * 365 =
// 10950 days plus 484 - 477 = 7 leap days make 10957 days, or 946684800 seconds.
std::int64_t gf_zuluToUnixTime(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay)
{
    // Days from 1970-01-01 to January 1 of the year, proleptic Gregorian.
    const std::int64_t y = year - 1;
    const auto leapDaysBefore = [](std::int64_t yy) {
        // Division that rounds down, where C++ rounds towards zero: -1 / 4 gives -1 here, which
        // keeps the leap day count right for years before 1.
        auto div = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
        return div(yy, 4) - div(yy, 100) + div(yy, 400);
    };
    const std::int64_t days = (year - 1970) * 365 + (leapDaysBefore(y) - leapDaysBefore(1969));
    return (days + dayOfYear - 1) * 86400 + secondsOfDay;
}

std::string gf_cutUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte left out, and it exists because the text is longer than
    // maxBytes. For the bytes 61 C3 A9 and a limit of 2, text[2] is a continuation byte, so end
    // moves to 1 and only the 61 stays.
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so that the cut falls
    // before the lead byte of a character that would not fit whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string gf_userStandName()
{
    std::lock_guard lock(userStandMutex);
    return userStand;
}

UserAircraftData gf_userAircraftSnapshot()
{
    std::lock_guard lock(userDataMutex);
    return simUserAircraft;
}

// The request goes out under simCommandMutex, while a failure is logged and noted after its
// release. With a disabled link or a failed request the caller still gets the last block.
UserAircraftData gf_requestUserAircraftData()
{
    if (!simConnectDisabled) {
        bool failed = false;
        {
            std::lock_guard lock(simCommandMutex);
            failed = simConnect().RequestDataOnSimObject(simConnectHandle, REQ_USER_DATA, DEF_USER_AIRCRAFT,
                                                         SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE,
                                                         SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT, 0, 0, 0) != S_OK;
        }
        if (failed) {
            gf_logWarning("SimConnect request user ac position fails");
            gf_noteRequestError();
        }
    }
    return gf_userAircraftSnapshot();
}

// The title is asked for first because lf_deriveUserModel looks into userTitle. When one request
// fails the other is still sent, and each failure is noted on its own.
void gf_requestUserAircraftModel()
{
    bool titleFailed = false;
    bool modelFailed = false;
    {
        std::lock_guard lock(simCommandMutex);
        titleFailed = simConnect().RequestDataOnSimObject(simConnectHandle, REQ_USER_TITLE, DEF_TITLE,
                                                          SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE,
                                                          SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT, 0, 0, 0) != S_OK;
        modelFailed = simConnect().RequestDataOnSimObject(simConnectHandle, REQ_USER_MODEL, DEF_ATC_MODEL,
                                                          SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_ONCE,
                                                          SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT, 0, 0, 0) != S_OK;
    }
    if (titleFailed) {
        gf_logWarning("SimConnect request user ac title fails");
        gf_noteRequestError();
    }
    if (modelFailed) {
        gf_logWarning("SimConnect reques user ac model fails");
        gf_noteRequestError();
    }
}

// Fixed layouts go through lf_readBlock, and an answer it rejects is dropped with nothing stored;
// texts are taken from the raw block instead. An unknown request id is ignored.
void lf_onSimObjectData(const SIMCONNECT_RECV_SIMOBJECT_DATA& message, std::size_t size)
{
    const auto [block, blockSize] = lf_dataBlock(message, size);
    switch (message.dwRequestID) {
    case REQ_STATIC_CG: {
        StaticCgData data;
        if (!lf_readBlock(message, size, data))
            return;
        lf_onStaticCg(message.dwObjectID, data);
        break;
    }
    case REQ_USER_TITLE:
        lf_onUserTitle(lf_blockText(block, blockSize));
        break;
    case REQ_USER_MODEL:
        // The model is a 32-byte string field, so nothing beyond 32 bytes counts as text, and a
        // shorter block is not read past its end.
        lf_onUserModel(lf_blockText(block, blockSize < 32 ? blockSize : 32));
        break;
    case REQ_USER_ON_GROUND: {
        std::int64_t value = 0;
        if (!lf_readBlock(message, size, value))
            return;
        lf_onUserOnGround(value);
        break;
    }
    case REQ_USER_DATA: {
        UserAircraftData data;
        if (!lf_readBlock(message, size, data))
            return;
        lf_onUserData(message.dwObjectID, data);
        break;
    }
    default:
        break;
    }
}

void lf_onUserData(std::uint32_t objectId, UserAircraftData block)
{
    // The block is this function's own copy, so readers of simUserAircraft only see the altitude
    // after it was raised to 0.
    if (block.altitude < 0.0)
        block.altitude = 0.0;
    {
        std::lock_guard lock(userDataMutex);
        simUserAircraft = block;
    }

    const LatLon position = block.position();
    // Without a known earlier position there is nothing to jump from. The new position is stored
    // below in either case, so the next block is measured from the new place and one jump asks for
    // one restart.
    if (gf_isPositionKnown(lastUserPosition.lat, lastUserPosition.lon) &&
        gf_distanceNm(lastUserPosition, position) > teleportDistanceNm) {
        gf_log("Teleport");
        if (simLinkHooks.requestExit)
            simLinkHooks.requestExit(ExitReason::RESTART, 45);
    }
    lastUserPosition = position;

    std::string stand = lf_nearestStand(position);
    // Compared with the previous stand before that is overwritten below, so the window is
    // repainted only on a change.
    if (!stand.empty() && stand != userStand) {
        mainWindow.userStandText = stand;
        lf_repaint();
    } else if (stand.empty() && !userStand.empty()) {
        mainWindow.userStandText = "";
        lf_repaint();
    }
    {
        std::lock_guard lock(userStandMutex);
        userStand = std::move(stand);
    }

    if (rtProfessional)
        simUnixTime = gf_zuluToUnixTime(block.zuluYear, block.zuluDayOfYear, block.zuluTime);

    userObjectId = objectId;
}

void lf_onUserOnGround(std::int64_t value)
{
    const UserAircraftData user = gf_userAircraftSnapshot();
    if (gf_isPositionKnown(user.latitude, user.longitude)) {
        // The value goes in before the known flag, so a reader that sees the flag set finds a real
        // answer.
        userOnGround = value != 0;
        userOnGroundKnown = true;
    }
    // Set even while the position is unknown, because the main loop's once-a-second work hangs on
    // it.
    secondTick = true;
    ++secondAnswers;
}

void lf_onUserTitle(const std::string& received)
{
    if (received.empty()) {
        gf_log("! title of your ac is empty?");
        return;
    }
    // Cut before the comparison: userTitle holds the cut text, so a longer title would otherwise
    // look new at each answer.
    const std::string title = gf_cutUtf8(received, maxTitleBytes);
    if (title == userTitle)
        return;
    mainWindow.userTitleText = title;
    lf_repaint();
    userTitle = title;
    gf_logIndented("SimConnect: User aircraft title: " + title);
}

// Turns a failure in the derivation into user error 73, except a UserErrorException, which keeps
// its own number and text.
void lf_onUserModel(const std::string& model)
{
    try {
        lf_deriveUserModel(model);
    } catch (const UserErrorException&) {
        throw;
    } catch (...) {
        throw UserErrorException(73, "It looks like you have not selected an aircraft as user vehicle");
    }
}

// Acts only on an aircraft at 2 knots or less that has a stand near it. It needs an on-ground
// answer given at a known position first, so that the starting zeros are not taken for a place.
void lf_refreshUserStand()
{
    if (!userOnGroundKnown)
        return;
    // The last block received stands in for the main loop's copy of it, which
    // another thread writes.
    const UserAircraftData user = gf_userAircraftSnapshot();
    if (user.groundVelocity > 2.0)
        return;
    const std::string name = lf_nearestStand(user.position());
    const auto keep = gf_userStandServices().keepUserStand;
    if (!name.empty() && keep != nullptr)
        keep(name);
}

void gf_setUserStandServices(const UserStandServices& services)
{
    std::lock_guard lock(userStandServicesMutex);
    userStandServices = services;
}

UserStandServices gf_userStandServices()
{
    std::lock_guard lock(userStandServicesMutex);
    return userStandServices;
}

} // namespace twk
