// Our own declarations of the simulator's client library, as far as the
// program uses it. Names and meanings follow the simulator's library so that
// the simulator link reads the same on every platform; the implementation in
// platform/simconnect talks to the stand-in simulator (tools/sim-standin),
// either in-process (tests) or over a loopback TCP socket.
//
// Conventions:
//   - Every call returns an HRESULT: S_OK (0) on success, anything else is a
//     failure (E_FAIL when the simulator is not running, the link is gone or
//     the library cannot queue more).
//   - As with the simulator's own library, a call queues its request and
//     returns at once; only SimConnect_Open waits for the simulator. S_OK
//     means "on its way": what the simulator makes of the request, a
//     refusal included, arrives later as messages.
//   - Received messages are queued by the library and handed to the dispatch
//     callback by SimConnect_CallDispatch, on the thread that calls it. The
//     message memory is valid only while the callback runs.
//   - Data blocks (SIMOBJECT_DATA) start at dwData and are laid out in
//     definition order, each field packed with its data type's size and no
//     padding between fields. Read them with memcpy: doubles may be
//     unaligned.
//   - Errors found after a call returned arrive as an EXCEPTION message whose
//     dwSendID is the packet id of the failing call (SimConnect_GetLastSentPacketID
//     right after the call) and whose dwIndex names the failing argument.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types: Windows' own on Windows; elsewhere spelled exactly as
// platform/win32's windows.h spells them, so both headers can be included in
// one translation unit in either order.
// ---------------------------------------------------------------------------
#ifdef _WIN32
#include <windows.h>
#else
typedef uint32_t DWORD;
typedef int BOOL;
typedef int32_t HRESULT;
typedef const char* LPCSTR;
typedef void* HANDLE;
struct HWND__;
typedef struct HWND__* HWND;
#endif

#ifndef CALLBACK
#ifdef _WIN32
#define CALLBACK __stdcall
#else
#define CALLBACK
#endif
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057u)
#endif

// ---------------------------------------------------------------------------
// Ids chosen by the client
// ---------------------------------------------------------------------------
typedef DWORD SIMCONNECT_OBJECT_ID;
typedef DWORD SIMCONNECT_CLIENT_EVENT_ID;
typedef DWORD SIMCONNECT_NOTIFICATION_GROUP_ID;
typedef DWORD SIMCONNECT_DATA_DEFINITION_ID;
typedef DWORD SIMCONNECT_DATA_REQUEST_ID;

// "No value" for optional DWORD arguments (datum id, unknown index).
static constexpr DWORD SIMCONNECT_UNUSED = 0xFFFFFFFFu;
// The user's aircraft, as an object argument. Answers carry its real id.
static constexpr SIMCONNECT_OBJECT_ID SIMCONNECT_OBJECT_ID_USER = 0;

// Notification group priorities (lower is more important).
static constexpr DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST = 1;
static constexpr DWORD SIMCONNECT_GROUP_PRIORITY_HIGHEST_MASKABLE = 10000000;
static constexpr DWORD SIMCONNECT_GROUP_PRIORITY_STANDARD = 1900000000;
static constexpr DWORD SIMCONNECT_GROUP_PRIORITY_DEFAULT = 2000000000;
static constexpr DWORD SIMCONNECT_GROUP_PRIORITY_LOWEST = 4000000000u;

// ---------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------

// Kinds of received message (SIMCONNECT_RECV::dwID).
enum SIMCONNECT_RECV_ID : DWORD {
  SIMCONNECT_RECV_ID_NULL = 0,
  SIMCONNECT_RECV_ID_EXCEPTION = 1,
  SIMCONNECT_RECV_ID_OPEN = 2,
  SIMCONNECT_RECV_ID_QUIT = 3,
  SIMCONNECT_RECV_ID_EVENT = 4,
  SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE = 5,
  SIMCONNECT_RECV_ID_EVENT_FILENAME = 6,
  SIMCONNECT_RECV_ID_EVENT_FRAME = 7,
  SIMCONNECT_RECV_ID_SIMOBJECT_DATA = 8,
  SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE = 9,
  SIMCONNECT_RECV_ID_ASSIGNED_OBJECT_ID = 12,
  SIMCONNECT_RECV_ID_SYSTEM_STATE = 15,
  SIMCONNECT_RECV_ID_CLIENT_DATA = 16,
};

// Data types of a data definition's fields.
enum SIMCONNECT_DATATYPE : DWORD {
  SIMCONNECT_DATATYPE_INVALID = 0,
  SIMCONNECT_DATATYPE_INT32 = 1,     // 4 bytes, signed
  SIMCONNECT_DATATYPE_INT64 = 2,     // 8 bytes, signed
  SIMCONNECT_DATATYPE_FLOAT32 = 3,   // 4 bytes
  SIMCONNECT_DATATYPE_FLOAT64 = 4,   // 8 bytes
  SIMCONNECT_DATATYPE_STRING8 = 5,   // fixed-size text, NUL-padded
  SIMCONNECT_DATATYPE_STRING32 = 6,
  SIMCONNECT_DATATYPE_STRING64 = 7,
  SIMCONNECT_DATATYPE_STRING128 = 8,
  SIMCONNECT_DATATYPE_STRING256 = 9,
  SIMCONNECT_DATATYPE_STRING260 = 10,
  SIMCONNECT_DATATYPE_STRINGV = 11,  // NUL-terminated text, padded to 4 bytes
  SIMCONNECT_DATATYPE_INITPOSITION = 12,
};

// How often RequestDataOnSimObject answers.
enum SIMCONNECT_PERIOD : DWORD {
  SIMCONNECT_PERIOD_NEVER = 0,  // cancels the request
  SIMCONNECT_PERIOD_ONCE = 1,
  SIMCONNECT_PERIOD_VISUAL_FRAME = 2,
  SIMCONNECT_PERIOD_SIM_FRAME = 3,
  SIMCONNECT_PERIOD_SECOND = 4,
};

// Object kinds, for by-type requests and for ObjectAdded/ObjectRemoved.
enum SIMCONNECT_SIMOBJECT_TYPE : DWORD {
  SIMCONNECT_SIMOBJECT_TYPE_USER = 0,
  SIMCONNECT_SIMOBJECT_TYPE_ALL = 1,
  SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT = 2,
  SIMCONNECT_SIMOBJECT_TYPE_HELICOPTER = 3,
  SIMCONNECT_SIMOBJECT_TYPE_BOAT = 4,
  SIMCONNECT_SIMOBJECT_TYPE_GROUND = 5,
};

// Exception codes (SIMCONNECT_RECV_EXCEPTION::dwException).
enum SIMCONNECT_EXCEPTION : DWORD {
  SIMCONNECT_EXCEPTION_NONE = 0,
  SIMCONNECT_EXCEPTION_ERROR = 1,
  SIMCONNECT_EXCEPTION_SIZE_MISMATCH = 2,
  SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID = 3,
  SIMCONNECT_EXCEPTION_UNOPENED = 4,
  SIMCONNECT_EXCEPTION_VERSION_MISMATCH = 5,
  SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED = 7,
  SIMCONNECT_EXCEPTION_TOO_MANY_OBJECTS = 11,
  SIMCONNECT_EXCEPTION_CREATE_OBJECT_FAILED = 22,
  SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED = 23,
  SIMCONNECT_EXCEPTION_OPERATION_INVALID_FOR_OBJECT_TYPE = 24,
};

// Flags of RequestDataOnSimObject.
typedef DWORD SIMCONNECT_DATA_REQUEST_FLAG;
static constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_DEFAULT = 0;
static constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_CHANGED = 1;  // only when the block changed
static constexpr DWORD SIMCONNECT_DATA_REQUEST_FLAG_TAGGED = 2;   // not supported by the stand-in

// Flags of SetDataOnSimObject.
typedef DWORD SIMCONNECT_DATA_SET_FLAG;
static constexpr DWORD SIMCONNECT_DATA_SET_FLAG_DEFAULT = 0;

// Flags of TransmitClientEvent.
typedef DWORD SIMCONNECT_EVENT_FLAG;
static constexpr DWORD SIMCONNECT_EVENT_FLAG_DEFAULT = 0;
static constexpr DWORD SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY = 0x10;

// ---------------------------------------------------------------------------
// Records passed to calls and received messages. The simulator's library lays
// them out with 1-byte packing; the static_asserts after them pin every size
// and offset to its x64 layout.
// ---------------------------------------------------------------------------
#pragma pack(push, 1)

struct SIMCONNECT_DATA_INITPOSITION {
  double Latitude;   // degrees
  double Longitude;  // degrees
  double Altitude;   // feet
  double Pitch;      // degrees
  double Bank;       // degrees
  double Heading;    // degrees true
  DWORD OnGround;    // 1 on the ground
  DWORD Airspeed;    // knots
};

// Received messages. Every message starts with SIMCONNECT_RECV; dwID says
// which of the structs below it is.
struct SIMCONNECT_RECV {
  DWORD dwSize;     // bytes of the whole message
  DWORD dwVersion;
  DWORD dwID;       // a SIMCONNECT_RECV_ID
};

struct SIMCONNECT_RECV_EXCEPTION : SIMCONNECT_RECV {
  static constexpr DWORD UNKNOWN_SENDID = 0;
  static constexpr DWORD UNKNOWN_INDEX = 0xFFFFFFFFu;
  DWORD dwException;  // a SIMCONNECT_EXCEPTION
  DWORD dwSendID;     // packet id of the failing call, UNKNOWN_SENDID when unknown
  DWORD dwIndex;      // 1-based argument index, UNKNOWN_INDEX when unknown
};

struct SIMCONNECT_RECV_OPEN : SIMCONNECT_RECV {
  char szApplicationName[256];  // "KittyHawk" (MSFS 2020), "SunRise" (MSFS 2024)
  DWORD dwApplicationVersionMajor;
  DWORD dwApplicationVersionMinor;
  DWORD dwApplicationBuildMajor;
  DWORD dwApplicationBuildMinor;
  DWORD dwSimConnectVersionMajor;
  DWORD dwSimConnectVersionMinor;
  DWORD dwSimConnectBuildMajor;
  DWORD dwSimConnectBuildMinor;
  DWORD dwReserved1;
  DWORD dwReserved2;
};

struct SIMCONNECT_RECV_QUIT : SIMCONNECT_RECV {};

struct SIMCONNECT_RECV_EVENT : SIMCONNECT_RECV {
  static constexpr DWORD UNKNOWN_GROUP = 0xFFFFFFFFu;
  DWORD uGroupID;  // UNKNOWN_GROUP for system events
  DWORD uEventID;  // the client's event id
  DWORD dwData;    // "Sim": 1 running, 0 stopped
};

struct SIMCONNECT_RECV_EVENT_FILENAME : SIMCONNECT_RECV_EVENT {
  char szFileName[MAX_PATH];
  DWORD dwFlags;
};

// ObjectAdded / ObjectRemoved: dwData is the object id.
struct SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE : SIMCONNECT_RECV_EVENT {
  SIMCONNECT_SIMOBJECT_TYPE eObjType;
};

struct SIMCONNECT_RECV_EVENT_FRAME : SIMCONNECT_RECV_EVENT {
  float fFrameRate;
  float fSimSpeed;
};

struct SIMCONNECT_RECV_SIMOBJECT_DATA : SIMCONNECT_RECV {
  DWORD dwRequestID;
  DWORD dwObjectID;
  DWORD dwDefineID;
  DWORD dwFlags;
  DWORD dwentrynumber;  // 1-based entry of a by-type answer
  DWORD dwoutof;        // number of entries of a by-type answer
  DWORD dwDefineCount;  // number of fields in the block
  DWORD dwData;         // first bytes of the data block (it runs on to dwSize)
};

struct SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE : SIMCONNECT_RECV_SIMOBJECT_DATA {};

struct SIMCONNECT_RECV_ASSIGNED_OBJECT_ID : SIMCONNECT_RECV {
  DWORD dwRequestID;
  DWORD dwObjectID;
};

struct SIMCONNECT_RECV_SYSTEM_STATE : SIMCONNECT_RECV {
  DWORD dwRequestID;
  DWORD dwInteger;
  float fFloat;
  char szString[MAX_PATH];
};

#pragma pack(pop)

// The x64 layout of the simulator's library, field by field: DWORD, float and
// the enums are 4 bytes, double 8, with no padding anywhere. offsetof on these
// derived structs is conditionally supported; GCC, Clang and MSVC support it.
static_assert(sizeof(DWORD) == 4 && sizeof(BOOL) == 4 && sizeof(HRESULT) == 4);
static_assert(sizeof(float) == 4 && sizeof(double) == 8 && MAX_PATH == 260);
static_assert(sizeof(SIMCONNECT_RECV_ID) == 4 && sizeof(SIMCONNECT_DATATYPE) == 4 &&
              sizeof(SIMCONNECT_PERIOD) == 4 && sizeof(SIMCONNECT_SIMOBJECT_TYPE) == 4 &&
              sizeof(SIMCONNECT_EXCEPTION) == 4);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
// 6 doubles, 2 DWORDs = 56
static_assert(sizeof(SIMCONNECT_DATA_INITPOSITION) == 56 && alignof(SIMCONNECT_DATA_INITPOSITION) == 1);
static_assert(offsetof(SIMCONNECT_DATA_INITPOSITION, Latitude) == 0 &&
              offsetof(SIMCONNECT_DATA_INITPOSITION, Longitude) == 8 &&
              offsetof(SIMCONNECT_DATA_INITPOSITION, Altitude) == 16 &&
              offsetof(SIMCONNECT_DATA_INITPOSITION, Pitch) == 24 &&
              offsetof(SIMCONNECT_DATA_INITPOSITION, Bank) == 32 &&
              offsetof(SIMCONNECT_DATA_INITPOSITION, Heading) == 40 &&
              offsetof(SIMCONNECT_DATA_INITPOSITION, OnGround) == 48 &&
              offsetof(SIMCONNECT_DATA_INITPOSITION, Airspeed) == 52);
// 3 DWORDs = 12
static_assert(sizeof(SIMCONNECT_RECV) == 12 && alignof(SIMCONNECT_RECV) == 1);
static_assert(offsetof(SIMCONNECT_RECV, dwSize) == 0 && offsetof(SIMCONNECT_RECV, dwVersion) == 4 &&
              offsetof(SIMCONNECT_RECV, dwID) == 8);
// 12 + 3 DWORDs = 24
static_assert(sizeof(SIMCONNECT_RECV_EXCEPTION) == 24 && alignof(SIMCONNECT_RECV_EXCEPTION) == 1);
static_assert(offsetof(SIMCONNECT_RECV_EXCEPTION, dwException) == 12 &&
              offsetof(SIMCONNECT_RECV_EXCEPTION, dwSendID) == 16 &&
              offsetof(SIMCONNECT_RECV_EXCEPTION, dwIndex) == 20);
// 12 + 256 chars + 10 DWORDs = 308
static_assert(sizeof(SIMCONNECT_RECV_OPEN) == 308 && alignof(SIMCONNECT_RECV_OPEN) == 1);
static_assert(offsetof(SIMCONNECT_RECV_OPEN, szApplicationName) == 12 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwApplicationVersionMajor) == 268 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwApplicationVersionMinor) == 272 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwApplicationBuildMajor) == 276 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwApplicationBuildMinor) == 280 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwSimConnectVersionMajor) == 284 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwSimConnectVersionMinor) == 288 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwSimConnectBuildMajor) == 292 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwSimConnectBuildMinor) == 296 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwReserved1) == 300 &&
              offsetof(SIMCONNECT_RECV_OPEN, dwReserved2) == 304);
// SIMCONNECT_RECV alone = 12
static_assert(sizeof(SIMCONNECT_RECV_QUIT) == 12 && alignof(SIMCONNECT_RECV_QUIT) == 1);
// 12 + 3 DWORDs = 24
static_assert(sizeof(SIMCONNECT_RECV_EVENT) == 24 && alignof(SIMCONNECT_RECV_EVENT) == 1);
static_assert(offsetof(SIMCONNECT_RECV_EVENT, uGroupID) == 12 && offsetof(SIMCONNECT_RECV_EVENT, uEventID) == 16 &&
              offsetof(SIMCONNECT_RECV_EVENT, dwData) == 20);
// 24 + 260 chars + 1 DWORD = 288
static_assert(sizeof(SIMCONNECT_RECV_EVENT_FILENAME) == 288 && alignof(SIMCONNECT_RECV_EVENT_FILENAME) == 1);
static_assert(offsetof(SIMCONNECT_RECV_EVENT_FILENAME, szFileName) == 24 &&
              offsetof(SIMCONNECT_RECV_EVENT_FILENAME, dwFlags) == 284);
// 24 + 1 enum = 28
static_assert(sizeof(SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE) == 28 &&
              alignof(SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE) == 1);
static_assert(offsetof(SIMCONNECT_RECV_EVENT_OBJECT_ADDREMOVE, eObjType) == 24);
// 24 + 2 floats = 32
static_assert(sizeof(SIMCONNECT_RECV_EVENT_FRAME) == 32 && alignof(SIMCONNECT_RECV_EVENT_FRAME) == 1);
static_assert(offsetof(SIMCONNECT_RECV_EVENT_FRAME, fFrameRate) == 24 &&
              offsetof(SIMCONNECT_RECV_EVENT_FRAME, fSimSpeed) == 28);
// 12 + 7 DWORDs + the first DWORD of the data block = 44
static_assert(sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA) == 44 && alignof(SIMCONNECT_RECV_SIMOBJECT_DATA) == 1);
static_assert(offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwRequestID) == 12 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwObjectID) == 16 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwDefineID) == 20 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwFlags) == 24 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwentrynumber) == 28 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwoutof) == 32 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwDefineCount) == 36 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA, dwData) == 40);
// The same record under its own id = 44
static_assert(sizeof(SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE) == 44 &&
              alignof(SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE) == 1);
static_assert(offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE, dwObjectID) == 16 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE, dwentrynumber) == 28 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE, dwoutof) == 32 &&
              offsetof(SIMCONNECT_RECV_SIMOBJECT_DATA_BYTYPE, dwData) == 40);
// 12 + 2 DWORDs = 20
static_assert(sizeof(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID) == 20 && alignof(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID) == 1);
static_assert(offsetof(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID, dwRequestID) == 12 &&
              offsetof(SIMCONNECT_RECV_ASSIGNED_OBJECT_ID, dwObjectID) == 16);
// 12 + 2 DWORDs + 1 float + 260 chars = 284
static_assert(sizeof(SIMCONNECT_RECV_SYSTEM_STATE) == 284 && alignof(SIMCONNECT_RECV_SYSTEM_STATE) == 1);
static_assert(offsetof(SIMCONNECT_RECV_SYSTEM_STATE, dwRequestID) == 12 &&
              offsetof(SIMCONNECT_RECV_SYSTEM_STATE, dwInteger) == 16 &&
              offsetof(SIMCONNECT_RECV_SYSTEM_STATE, fFloat) == 20 &&
              offsetof(SIMCONNECT_RECV_SYSTEM_STATE, szString) == 24);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The dispatch callback: pData points at a message of cbData bytes.
typedef void(CALLBACK* DispatchProc)(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

// ---------------------------------------------------------------------------
// Calls. C names, so that they are found by name in the simulator's DLL, and
// the Windows standard calling convention, as the library's exports use
// (x64 has one convention and ignores it).
// ---------------------------------------------------------------------------
#ifdef _WIN32
#define SIMCONNECT_CALL __stdcall
#else
#define SIMCONNECT_CALL
#endif

extern "C" {

// Connects to the simulator. Fails (E_FAIL) while no simulator runs. hWnd,
// UserEventWin32 and hEventHandle are accepted and ignored (no window
// messages, no event object); ConfigIndex selects nothing yet.
HRESULT SIMCONNECT_CALL SimConnect_Open(HANDLE* phSimConnect, LPCSTR szName, HWND hWnd, DWORD UserEventWin32,
                                        HANDLE hEventHandle, DWORD ConfigIndex);
HRESULT SIMCONNECT_CALL SimConnect_Close(HANDLE hSimConnect);

// Hands every message waiting now to pfcnDispatch, on the calling thread, in
// arrival order. No lock of the library is held while the callback runs, so
// the callback may make further calls. Fails (E_FAIL) once the simulator has
// gone and its last messages have been handed over.
HRESULT SIMCONNECT_CALL SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext);

HRESULT SIMCONNECT_CALL SimConnect_SubscribeToSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                                          const char* SystemEventName);
HRESULT SIMCONNECT_CALL SimConnect_UnsubscribeFromSystemEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID);

HRESULT SIMCONNECT_CALL SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                       const char* DatumName, const char* UnitsName,
                                                       SIMCONNECT_DATATYPE DatumType = SIMCONNECT_DATATYPE_FLOAT64,
                                                       float fEpsilon = 0, DWORD DatumID = SIMCONNECT_UNUSED);
HRESULT SIMCONNECT_CALL SimConnect_ClearDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID);

HRESULT SIMCONNECT_CALL SimConnect_MapClientEventToSimEvent(HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID,
                                                            const char* EventName = "");
HRESULT SIMCONNECT_CALL SimConnect_AddClientEventToNotificationGroup(HANDLE hSimConnect,
                                                                     SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                                     SIMCONNECT_CLIENT_EVENT_ID EventID,
                                                                     BOOL bMaskable = 0);
HRESULT SIMCONNECT_CALL SimConnect_SetNotificationGroupPriority(HANDLE hSimConnect,
                                                                SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                                DWORD uPriority);

HRESULT SIMCONNECT_CALL SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                          SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                          SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_PERIOD Period,
                                                          SIMCONNECT_DATA_REQUEST_FLAG Flags = 0, DWORD origin = 0,
                                                          DWORD interval = 0, DWORD limit = 0);
// One SIMOBJECT_DATA_BYTYPE message per object of the type within
// dwRadiusMeters of the user aircraft (the user aircraft included).
HRESULT SIMCONNECT_CALL SimConnect_RequestDataOnSimObjectType(HANDLE hSimConnect,
                                                              SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                              SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                              DWORD dwRadiusMeters, SIMCONNECT_SIMOBJECT_TYPE type);
HRESULT SIMCONNECT_CALL SimConnect_SetDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                                      SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_SET_FLAG Flags,
                                                      DWORD ArrayCount, DWORD cbUnitSize, void* pDataSet);

HRESULT SIMCONNECT_CALL SimConnect_TransmitClientEvent(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                                       SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData,
                                                       SIMCONNECT_NOTIFICATION_GROUP_ID GroupID,
                                                       SIMCONNECT_EVENT_FLAG Flags);

// Creates an AI aircraft of an installed title. The new object is announced
// later by ObjectAdded (and ASSIGNED_OBJECT_ID for RequestID); an unknown
// title gives exception 22 naming this call's packet id.
HRESULT SIMCONNECT_CALL SimConnect_AICreateNonATCAircraft(HANDLE hSimConnect, const char* szContainerTitle,
                                                          const char* szTailNumber,
                                                          SIMCONNECT_DATA_INITPOSITION InitPos,
                                                          SIMCONNECT_DATA_REQUEST_ID RequestID);
HRESULT SIMCONNECT_CALL SimConnect_AIRemoveObject(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                                  SIMCONNECT_DATA_REQUEST_ID RequestID);
HRESULT SIMCONNECT_CALL SimConnect_AIReleaseControl(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                                    SIMCONNECT_DATA_REQUEST_ID RequestID);
// szFlightPlanPath: the plan file, with or without its ".pln". A plan that
// cannot be loaded gives exception 23.
HRESULT SIMCONNECT_CALL SimConnect_AISetAircraftFlightPlan(HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID,
                                                           const char* szFlightPlanPath,
                                                           SIMCONNECT_DATA_REQUEST_ID RequestID);

// The packet id of the last call sent on this connection.
HRESULT SIMCONNECT_CALL SimConnect_GetLastSentPacketID(HANDLE hSimConnect, DWORD* pdwError);

// Answered by a SYSTEM_STATE message ("Sim", "FlightLoaded", "SimState").
HRESULT SIMCONNECT_CALL SimConnect_RequestSystemState(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                                      const char* szState);

}  // extern "C"
