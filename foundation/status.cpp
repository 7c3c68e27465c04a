/*
 * Holds the one object that carries the window's shown values, and puts those of a run back to
 * their starting state. Writers change a value first and then invalidate its band, so the repaint
 * finds the new value.
 */
#include "foundation/status.h"

namespace twk {

MainWindow mainWindow;
std::atomic<int32_t> manualLateralRange{40};
std::atomic<int32_t> userMaxLive{300};

MainWindow::MainWindow()
{
    ready.store(true, std::memory_order_seq_cst);
}

MainWindow::~MainWindow() = default;

void MainWindow::invalidate(const RECT& band) const
{
    const HWND hwnd = mainHwnd.load();
    if (hwnd != nullptr)
        InvalidateRect(hwnd, &band, TRUE);
}

// Not everything is emptied: liveryCount, the two file counts, minutesToRenewal,
// reservedStandFound and callsignLookupText keep their values.
void MainWindow::resetRunValues()
{
    {
        std::lock_guard lock(messageMutex);
        messageText.clear();
        errorText.clear();
        messageAge = {};
    }
    parkQualityText.clear();
    userStandText.clear();
    parkAirportName.clear();
    parkFilePublisher.clear();
    simStatusText.clear();
    realTrafficText.clear();
    userTitleText.clear();
    maxParkCount = 0;
    parkedLiveCount = 0;
    parkedStaticCount = 0;
    qnhShown = 0;
    learnedUpdatesShown = 0;
    liveInSimCount = 0;
    standCount = 0;
    staticAverageFit = -1.0f;
    liveAverageFit = -1.0f;
    rtStartPending = true;
    userSpanKnown = true;
    parkAirportsListOk = true;
    rtLinkUp = false;
    parkFileOk = false;
    simConnected = false;
    simRunningShown = false;
    parkFileHandmade = false;
    staticSecondPass = false;
    readerLamps.traffic = lampStopped;
    readerLamps.weather = lampStopped;
    // Comes after all the resets, and covers the whole client area in one call.
    invalidate(RECT{0, 0, clientWidth, clientHeight});
}

} // namespace twk
