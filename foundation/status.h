#pragma once
// Every value the main window shows, with the message and error line's state.
//
// Every layer writes the values it owns here and then invalidates the band
// that shows them; only the window's thread paints (the application shell
// owns the window and its painting). Numbers and flags are atomics; texts are
// GuardedText (whole copies under their own lock), so a paint sees either the
// old or the new text. The message line alone is guarded by messageMutex
// (foundation/messageline.h).
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/parameters.h"

namespace twk {

// The client rectangles of the bands (left, top, right, bottom).
inline constexpr RECT headerBand{0, 0, 880, 28};
inline constexpr RECT statusBand{0, 28, 880, 112};
inline constexpr RECT parameterBand{0, 112, 880, 392};
inline constexpr RECT parkingBand{0, 392, 880, 448};
inline constexpr RECT messageBand{0, 448, 880, 476};
inline constexpr RECT simLamp{397, 30, 425, 112};
inline constexpr RECT rtLamp{425, 30, 453, 112};

// The outer size on our own window layer (a 40-pixel caption, no frame
// otherwise). The program sizes its window by the client area, through the
// system's frame: Windows' frame is wider than that.
inline constexpr int mainWindowWidth = 880;
inline constexpr int mainWindowHeight = 516;
inline constexpr int clientWidth = 880;
inline constexpr int clientHeight = 476;

// Reader lamp states (traffic and weather readers).
inline constexpr int32_t lampReceiving = 1;
inline constexpr int32_t lampIdle = 2;
inline constexpr int32_t lampStopped = 3;

class MainWindow {
public:
    MainWindow();
    virtual ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // InvalidateRect(mainHwnd, band, TRUE); any thread. Does nothing while
    // the window does not exist yet (its first paint draws every band).
    void invalidate(const RECT& band) const;
    void invalidateStatus() const { invalidate(statusBand); }
    void invalidateParameters() const { invalidate(parameterBand); }
    void invalidateParking() const { invalidate(parkingBand); }
    void invalidateMessage() const { invalidate(messageBand); }

    // A restart empties the run's shown values (the window and its controls
    // stay). The message line is reset too.
    void resetRunValues();

    // Guards messageText, errorText and messageAge.
    std::mutex messageMutex;

    // The main window, once it exists; target of every band invalidation.
    std::atomic<HWND> mainHwnd{nullptr};

    std::string messageText; // under messageMutex
    std::string errorText;   // under messageMutex

    GuardedText userTitleText;
    GuardedText parkAirportName;
    GuardedText parkFilePublisher;
    GuardedText parkQualityText;
    GuardedText simStatusText;
    GuardedText realTrafficText;
    GuardedText userStandText;
    GuardedText callsignLookupText;

    std::atomic<float> staticAverageFit{-1.0f}; // hours
    std::atomic<float> liveAverageFit{-1.0f};   // hours
    std::atomic<int64_t> liveryCount{-1};       // -1 until known
    const int32_t parkingRowY = 399;            // row 2 is 28 lower

    struct MessageAge {
        int32_t seconds = 0;  // once-a-second steps of the run
        int32_t postedAt = 0; // seconds at posting, >= 1; 0 = none counting
    };
    MessageAge messageAge; // under messageMutex

    std::atomic<int32_t> learnedUpdatesShown{0};
    std::atomic<int32_t> liveInSimCount{0};
    std::atomic<int32_t> simaddonFileCount{0};
    std::atomic<int32_t> thirdPartyFileCount{0};
    std::atomic<int32_t> maxParkCount{0};
    std::atomic<int32_t> parkedLiveCount{0};
    std::atomic<int32_t> parkedStaticCount{0};
    std::atomic<int32_t> qnhShown{0}; // hPa
    std::atomic<int32_t> standCount{0};
    std::atomic<int32_t> minutesToRenewal{0};
    std::atomic<bool> parkFileHandmade{false};
    std::atomic<bool> rtStartPending{true};
    std::atomic<bool> rtLinkUp{false};
    std::atomic<bool> parkFileOk{false};
    std::atomic<bool> simConnected{false};
    std::atomic<bool> simRunningShown{false};
    std::atomic<bool> userSpanKnown{true};
    std::atomic<bool> staticSecondPass{false};
    std::atomic<bool> reservedStandFound{false};
    std::atomic<bool> parkAirportsListOk{true};
    std::atomic<bool> ready{false}; // set last by the constructor

    struct ReaderLamps {
        std::atomic<int32_t> traffic{lampStopped};
        std::atomic<int32_t> weather{lampStopped};
    };
    ReaderLamps readerLamps;
};

extern MainWindow mainWindow;
// The main window's handle (a member of mainWindow; set once the window exists).
inline std::atomic<HWND>& mainHwnd = mainWindow.mainHwnd;

// Copies of option values that the option controls restore.
extern std::atomic<int32_t> manualLateralRange; // LATERAL_RANGE restored when AUTO_RANGE goes off
extern std::atomic<int32_t> userMaxLive;        // MAX_LIVE the user set

} // namespace twk
