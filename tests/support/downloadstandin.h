#pragma once
// The download-server stand-in (tools/download-standin) as a child process:
// HTTPS on 127.0.0.1, an ephemeral port, serving a folder of the test's own
// with a certificate made for the run. The program under test trusts it
// through caFile(); its checks of the certificate stay on.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace twk::testing {

class DownloadStandin {
public:
    // Serves folder/server, with its certificates in folder/certs, its
    // faults in folder/faults.json and its request log in folder/requests.log.
    // False when it did not come up.
    bool start(const std::filesystem::path& folder);
    // Ends it (SIGTERM) and waits for it.
    void stop();

    int port() const { return port_; }
    std::string url() const; // "https://127.0.0.1:PORT/"
    std::filesystem::path caFile() const { return folder_ / "certs" / "ca.pem"; }
    std::filesystem::path root() const { return folder_ / "server"; }

    // A file the server gives for serverPath ("downloads/dbase/version.json").
    void serve(const std::string& serverPath, const std::string& bytes) const;
    void unserve(const std::string& serverPath) const;
    // Makes the server misbehave for serverPath, e.g. {"status": 500},
    // {"truncate": 100}, {"stall": "headers"}; null clears the fault.
    void fault(const std::string& serverPath, const nlohmann::json& what);
    // The request log so far, one line a request: "GET /path STATUS BYTES".
    std::string requests() const;

private:
    std::filesystem::path folder_;
    int port_ = 0;
    nlohmann::json faults_ = nlohmann::json::object();
    std::optional<Process> process_;
};

} // namespace twk::testing
