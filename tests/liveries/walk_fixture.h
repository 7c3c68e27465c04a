#pragma once
// Folders of aircraft.cfg files for the tests of the folder walk and the
// scan driver, and the means to make the scan tasks end in a chosen order.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/folders.h"
#include "foundation/random.h"
#include "liveries/walker.h"
#include "scan_fixture.h"

namespace twk::testing {

// Makes the tasks of a walk end in the given order of their launch indexes:
// each task waits at its start until every task before it in the order has
// ended. The order must name every task of the walk once, and a task may
// only be ahead of those launched before it when the throttle lets enough
// tasks run at once. A wait that is not over after a minute fails the test
// and lets the task go, rather than hanging the run.
class TaskOrder {
public:
    explicit TaskOrder(std::vector<std::size_t> order) : order_(std::move(order)) {}
    ~TaskOrder() { lf_setScanTaskHooks({}); }
    TaskOrder(const TaskOrder&) = delete;
    TaskOrder& operator=(const TaskOrder&) = delete;

    void install()
    {
        lf_setScanTaskHooks({[this](std::size_t index) { started(index); },
                             [this](std::size_t index) { ended(index); }});
    }

    // The most tasks that were counted running when one of them started.
    int mostActive() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return mostActive_;
    }
    std::size_t endedCount() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return turn_;
    }

private:
    void started(std::size_t index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        mostActive_ = std::max(mostActive_, static_cast<int>(TaskThrottle::activeTasks.load()));
        const bool inTurn = ready_.wait_for(lock, std::chrono::minutes(1), [&] {
            return turn_ >= order_.size() || order_[turn_] == index;
        });
        if (!inTurn)
            ADD_FAILURE() << "task " << index << " never had its turn";
    }
    void ended(std::size_t)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++turn_;
        }
        ready_.notify_all();
    }

    std::vector<std::size_t> order_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::size_t turn_ = 0;
    int mostActive_ = 0;
};

class WalkTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        savedMaxTasks = TaskThrottle::maxTasks;
        gf_resetTaskThrottle(4);
        // A launcher that waits for a slot yields rather than sleeps.
        gf_setTaskWaitStep([] { std::this_thread::yield(); });
        liveryList.clear();
    }
    void TearDown() override
    {
        lf_setScanTaskHooks({});
        gf_setTaskWaitStep({});
        liveryList.clear();
        TaskThrottle::maxTasks = savedMaxTasks;
        TaskThrottle::activeTasks = 0;
        ScanTest::TearDown();
    }

    static void writeBytes(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // The file as text: its line ends, the system's (CR LF on Windows), as "\n".
    static std::string readBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A [fltsim.N] section of one airline code, with or without registration.
    static std::string section(int n, const std::string& title, const std::string& airline,
                               const std::string& atcId = "")
    {
        std::string text = "[fltsim." + std::to_string(n) + "]\ntitle = \"" + title + "\"\ntexture = \"t" +
                           std::to_string(n) + "\"\nui_type = \"x\"\n";
        if (!atcId.empty())
            text += "atc_id = \"" + atcId + "\"\n";
        return text + "atc_parking_types = \"GATE\"\nicao_airline = \"" + airline + "\"\n\n";
    }

    // An aircraft.cfg of the type with the sections.
    static std::string cfg(const std::string& type, const std::string& sections)
    {
        return "[VERSION]\nmajor = 1\n\n[GENERAL]\nicao_type_designator = \"" + type + "\"\n\n" + sections;
    }

    // The aircraft.cfg files below the folder in the order a walk meets them.
    static std::vector<std::filesystem::path> walkOrder(const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && lf_isAircraftCfgName(entry.path()))
                files.push_back(entry.path());
        return files;
    }

    // Every file of output (its folders included) and its bytes.
    static std::map<std::string, std::string> outputFiles()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outputFolder))
            files[std::filesystem::relative(entry.path(), outputFolder).generic_string()] =
                entry.is_regular_file() ? readBytes(entry.path()) : std::string("(folder)");
        return files;
    }

    std::int32_t savedMaxTasks = 1;
};

} // namespace twk::testing
