/*
 * Runs a Python HTTPS server as a child process and steers it through files in one folder. start()
 * launches it and learns the port from its output, which url() then needs. serve() and unserve()
 * change what lies under root(), fault() rewrites the fault table, and requests() reads the log
 * back. start() also sets folder_, from which the other calls build their paths.
 */
#include "support/downloadstandin.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "support/testing.h"

namespace twk::testing {

using namespace std::chrono_literals;

bool DownloadStandin::start(const fs::path& folder)
{
    folder_ = folder;
    fs::create_directories(root());
    const fs::path output = folder_ / "standin.out";
    process_.emplace(std::vector<std::string>{TWK_PYTHON, std::string(TWK_SOURCE_DIR) + "/tools/download-standin/download_standin.py",
                                              "--root", root().string(), "--certs", (folder_ / "certs").string(),
                                              "--faults", (folder_ / "faults.json").string(), "--log",
                                              (folder_ / "requests.log").string(), "--duration", "600"},
                     std::map<std::string, std::string>{}, fs::path(), output);
    process_->setStopSignal(SIGTERM);
    if (!process_->started() || !waitForText(output, "listening on 127.0.0.1:", 60s))
        return false;
    const std::string text = readFile(output);
    port_ = std::atoi(text.c_str() + text.find("127.0.0.1:") + 10);
    return port_ > 0;
}

void DownloadStandin::stop()
{
    if (!process_)
        return;
    process_->signal(SIGTERM);
    // After a timeout no exit status is recorded, so the destructor that reset() runs still reaps
    // the killed child.
    if (!process_->wait(30s))
        process_->signal(SIGKILL);
    process_.reset();
}

std::string DownloadStandin::url() const
{
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

void DownloadStandin::serve(const std::string& serverPath, const std::string& bytes) const
{
    const fs::path file = root() / serverPath;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void DownloadStandin::unserve(const std::string& serverPath) const
{
    fs::remove(root() / serverPath);
}

void DownloadStandin::fault(const std::string& serverPath, const nlohmann::json& what)
{
    if (what.is_null())
        faults_.erase(serverPath);
    else
        faults_[serverPath] = what;
    // The stand-in reads the file at every request: it gets a whole one.
    const fs::path file = folder_ / "faults.json";
    const fs::path part = folder_ / "faults.json.part";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the rename puts it in place.
    std::ofstream(part, std::ios::trunc) << faults_.dump();
    fs::rename(part, file);
}

std::string DownloadStandin::requests() const
{
    return readFile(folder_ / "requests.log");
}

} // namespace twk::testing
