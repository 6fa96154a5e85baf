// Fetches 200 files of 256 KiB and 20 files of 8 MiB from an in-process loopback server, five
// transfers at a time, through the platform's web requests and with the `curl` command
// (`curl --parallel --parallel-max 5`), alternating over several rounds in the same run.
//
// Our side runs as a game's main loop would: it polls every request it holds, pausing
// `--poll-us` microseconds (default 1000) between polls, and never blocks on a transfer. Two ways
// of keeping five in flight are measured:
//   caller limit   the loop holds five requests and creates the next when it sees one done, as
//                  the bundle code does; each completion waits for the next poll
//   worker limit   the loop creates every request up front with WebSettings::maxNetworkTransfers
//                  = 5; the worker starts the next transfer the moment one ends
// Both are also run with a pause of a whole 60 Hz frame between polls, for reference. Bodies are
// kept in memory and checked for size; curl writes them to /dev/null, the cheapest place it has.
//
//   web_fetch_bench [--rounds N] [--poll-us U]
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/WebRequest.h"
#include "support/RunFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using quill::platform::WebRequest;
using quill::platform::WebSettings;

constexpr size_t kSmall = 256 * 1024;
constexpr size_t kLarge = 8 * 1024 * 1024;
constexpr int kSmallCount = 200;
constexpr int kLargeCount = 20;
constexpr size_t kInFlight = 5;
constexpr std::chrono::microseconds kFrame(16667);

struct Target {
  std::string url;
  size_t size;
};

class Server {
 public:
  Server() : content_(kLarge, '\0') {
    for (size_t i = 0; i < content_.size(); ++i) {
      content_[i] = static_cast<char>((i * 2654435761u) >> 24);
    }
    server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_.set_keep_alive_max_count(100000);
    Serve("/small/", kSmall);
    Serve("/large/", kLarge);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }

  std::vector<Target> Targets() const {
    std::vector<Target> targets;
    const std::string root = "http://127.0.0.1:" + std::to_string(port_);
    // The large files are spread among the small ones, as a bundle update would mix them.
    for (int i = 0, large = 0; i < kSmallCount; ++i) {
      targets.push_back({root + "/small/" + std::to_string(i), kSmall});
      if (i % (kSmallCount / kLargeCount) == 0 && large < kLargeCount) {
        targets.push_back({root + "/large/" + std::to_string(large++), kLarge});
      }
    }
    return targets;
  }

 private:
  void Serve(const std::string& prefix, size_t size) {
    server_.Get(prefix + R"(\d+)", [this, size](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(size, "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 const size_t piece = std::min<size_t>(length, 256 * 1024);
                                 return sink.write(content_.data() + offset, piece);
                               });
    });
  }

  std::string content_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Polls until every target is fetched; `window` requests are held at a time. Returns the wall
// time, or a negative value when a transfer failed.
double FetchOurs(const std::vector<Target>& targets, size_t window, int workerLimit,
                 std::chrono::microseconds pause) {
  WebSettings settings = WebRequest::Settings();
  settings.maxNetworkTransfers = workerLimit;
  WebRequest::Configure(settings);
  const auto start = Clock::now();
  std::deque<std::pair<WebRequest, size_t>> running;
  size_t next = 0;
  bool failed = false;
  while (next < targets.size() || !running.empty()) {
    while (running.size() < window && next < targets.size()) {
      running.emplace_back(WebRequest::Get(targets[next].url), targets[next].size);
      ++next;
    }
    std::erase_if(running, [&](const auto& entry) {
      if (!entry.first.IsDone()) return false;
      if (!entry.first.Error().empty() || entry.first.Bytes().size() != entry.second) {
        std::fprintf(stderr, "failed: %s: %s\n", entry.first.Location().c_str(),
                     entry.first.Error().c_str());
        failed = true;
      }
      return true;
    });
    std::this_thread::sleep_for(pause);
  }
  return failed ? -1 : Seconds(Clock::now() - start);
}

double FetchCurl(const std::string& configFile) {
  const std::string command =
      "curl --parallel --parallel-max 5 --no-progress-meter --fail -K '" + configFile + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  return status == 0 ? Seconds(Clock::now() - start) : -1;
}

std::string WriteCurlConfig(const std::vector<Target>& targets) {
  const std::string path = (bench::RunFolder() / "fetch.curl").string();
  std::ofstream out(path);
  for (const auto& t : targets) out << "url = \"" << t.url << "\"\noutput = \"/dev/null\"\n";
  return path;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Mode {
  std::string name;
  std::function<double()> run;
  std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  long pollUs = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--poll-us") pollUs = std::max(0L, std::atol(argv[i + 1]));
  }
  Server server;
  const auto targets = server.Targets();
  const std::string config = WriteCurlConfig(targets);
  const std::chrono::microseconds poll(pollUs);
  const std::string pollText = std::to_string(pollUs) + " us polls";

  std::vector<Mode> modes = {
      {"curl --parallel-max 5", [&] { return FetchCurl(config); }, {}},
      {"caller limit, " + pollText, [&] { return FetchOurs(targets, kInFlight, 0, poll); }, {}},
      {"worker limit, " + pollText,
       [&] { return FetchOurs(targets, targets.size(), kInFlight, poll); }, {}},
      {"caller limit, 60 Hz polls", [&] { return FetchOurs(targets, kInFlight, 0, kFrame); }, {}},
      {"worker limit, 60 Hz polls",
       [&] { return FetchOurs(targets, targets.size(), kInFlight, kFrame); }, {}},
  };
  for (auto& mode : modes) mode.run();  // warm-up: connections, page cache, allocator
  for (int round = 0; round < rounds; ++round) {
    // Rotate the order so that no mode always runs right after the same neighbour.
    for (size_t k = 0; k < modes.size(); ++k) {
      Mode& mode = modes[(k + static_cast<size_t>(round)) % modes.size()];
      const double seconds = mode.run();
      if (seconds < 0) {
        std::fprintf(stderr, "%s: a transfer failed\n", mode.name.c_str());
        return 1;
      }
      mode.times.push_back(seconds);
    }
  }
  std::remove(config.c_str());
  WebRequest::Shutdown();

  std::printf("%zu files (%d x 256 KiB, %d x 8 MiB), %zu in flight, %d rounds\n", targets.size(),
              kSmallCount, kLargeCount, kInFlight, rounds);
  const double curl = Median(modes[0].times);
  for (const auto& mode : modes) {
    std::printf("%-32s median %7.1f ms   min %7.1f ms   ratio to curl %.3f\n", mode.name.c_str(),
                Median(mode.times) * 1000,
                *std::min_element(mode.times.begin(), mode.times.end()) * 1000,
                Median(mode.times) / curl);
  }
  return 0;
}
