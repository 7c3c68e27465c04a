#pragma once
// A run of the staged program as a real process (headless) against the
// simulator stand-in and the RealTraffic stand-in. Each run has its own copy
// of the program folder, its own application-data folders (root/config,
// root/data, root/runtime as the XDG folders) and its own ports. The folder
// is removed after a test that passed and kept for a look after one that
// failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace twk::testing {

class ProgramRun : public ::testing::Test {
protected:
    // `stem` names the run's temporary folder; `staged` is the program
    // folder the run copies, the Linux build's by default.
    explicit ProgramRun(std::string stem, std::filesystem::path staged = TWK_PROGRAM_DIR)
        : stem_(std::move(stem)), staged_(std::move(staged))
    {
    }

    // The run folder with the program copied in, the XDG folders, a
    // simulator installation (`packages`: Packages/Community and
    // Packages/Official of the Steam layout) and three free ports.
    void SetUp() override;
    void TearDown() override;

    // The stand-in's demo scenario, to adjust before a run.
    static nlohmann::json demoScenario();
    // Starts the simulator stand-in on an ephemeral port with the scenario
    // (written to root/sim.json) for at most `durationSeconds`; the titles
    // found in the Community and Official folders of `packages` are its
    // installed titles too. Its port once it listens, 0 when it failed.
    int startSimulator(const nlohmann::json& scenario, const std::string& durationSeconds);
    // Starts the RealTraffic stand-in on the run's ports with one of its
    // scenarios, logging to root/rt.log; `options` follow.
    void startRealTraffic(const std::string& scenarioFile, const std::vector<std::string>& options);
    // The RealTraffic installation marker in the user's folders, so the
    // program finds RealTraffic on this PC and serves its link.
    void installRealTraffic() const;
    // The demo's livery packages in the Community and Official folders of
    // `packages`; the program's start-up scans them (SCAN_LIVERIES
    // and LIG_AUTOMATIC are on by default).
    void installLiveries() const;
    // The fidelity report of the run's traces (tools/fidelity) as JSON, with
    // fidelity.txt left in the run folder for a person to read; null, with a
    // failure added, when it cannot be made.
    nlohmann::json fidelity() const;
    // The titles of data/demo/LiveriesScanned.xml: the liveries the scan of
    // the demo's packages gives.
    static std::vector<std::string> installedLiveryTitles();
    // Starts the program from `workingFolder` with the run's XDG folders
    // and ports; `extra` adds to its environment or replaces in it.
    // `command` starts it in place of the copy's own `tarnwick` (the Windows
    // program under Wine).
    void startProgram(int simPort, const std::filesystem::path& workingFolder,
                      const std::map<std::string, std::string>& extra = {},
                      const std::vector<std::string>& command = {});

    std::filesystem::path root;
    std::filesystem::path program;
    // The simulator installation's packages folder, where the program finds
    // it by itself; a test that moves the installation elsewhere sets it
    // before it starts the simulator.
    std::filesystem::path packages;
    int linkPort = 0; // PORT_NUMBER, the RealTraffic link
    int trafficPort = 0;
    int weatherPort = 0;
    std::optional<Process> sim;
    std::optional<Process> rt;
    std::optional<Process> tarnwick;

private:
    std::string stem_;
    std::filesystem::path staged_;
};

} // namespace twk::testing
