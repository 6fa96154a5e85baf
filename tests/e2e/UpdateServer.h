#pragma once
// The update service for the end-to-end tests: a folder over HTTP on loopback, with paths that can
// be made to fail once or to misbehave until cleared, and a record of what was asked for.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

class UpdateServer {
 public:
  // Serves `root` on 127.0.0.1, on `port` when given (it must be free), else on any free port.
  explicit UpdateServer(const std::filesystem::path& root, int port = 0) : root_(root) {
    server_.set_keep_alive_max_count(1);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      return Intercept(request, response);
    });
    server_.set_mount_point("/", root.string());
    if (port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (server_.bind_to_port("127.0.0.1", port)) {
      port_ = port;
    }
    EXPECT_GT(port_, 0) << "the update server could not bind";
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the destructor would wait for ever.
    while (port_ > 0 && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int Port() const { return port_; }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // The next request for `path` answers 500; later ones are served normally.
  void FailOnce(const std::string& path) {
    std::lock_guard lock(mutex_);
    failOnce_.insert(path);
  }
  // Until ClearFaults: `path` answers `status` with a short text.
  void Fail(const std::string& path, int status) {
    SetFault(path, Fault{status, std::nullopt, std::nullopt});
  }
  // Until ClearFaults: `path` answers 200 with `body` instead of its file.
  void Serve(const std::string& path, std::string body) {
    SetFault(path, Fault{200, std::move(body), std::nullopt});
  }
  // Until ClearFaults: `path` announces the whole length of its file, sends the first `bytes` bytes
  // and closes the connection.
  void CutShort(const std::string& path, size_t bytes) { SetFault(path, Fault{200, std::nullopt, bytes}); }
  void ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }

  std::vector<std::string> Requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }
  // The request targets as sent, query included.
  std::vector<std::string> Targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  struct Fault {
    int status = 200;
    std::optional<std::string> body;
    std::optional<size_t> cutAfter;
  };

  void SetFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = std::move(fault);
  }

  httplib::Server::HandlerResponse Intercept(const httplib::Request& request, httplib::Response& response) {
    std::optional<Fault> fault;
    {
      std::lock_guard lock(mutex_);
      requested_.push_back(request.path);
      targets_.push_back(request.target);
      if (failOnce_.erase(request.path) > 0) fault = Fault{500, std::nullopt, std::nullopt};
      if (auto it = faults_.find(request.path); it != faults_.end()) fault = it->second;
    }
    if (!fault) return httplib::Server::HandlerResponse::Unhandled;
    response.status = fault->status;
    if (fault->cutAfter) {
      CutResponse(request.path, *fault->cutAfter, response);
    } else if (fault->body) {
      response.set_content(*fault->body, "application/octet-stream");
    } else {
      response.set_content("injected failure", "text/plain");
    }
    return httplib::Server::HandlerResponse::Handled;
  }

  void CutResponse(const std::string& path, size_t cutAfter, httplib::Response& response) const {
    std::ifstream in(root_ / path.substr(1), std::ios::binary);
    auto file = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>());
    const size_t sent = std::min(cutAfter, file->size());
    response.set_content_provider(file->size(), "application/octet-stream",
                                  [file, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset < sent) sink.write(file->data() + offset, sent - offset);
                                    return false;  // the connection closes short of the length
                                  });
  }

  std::filesystem::path root_;
  httplib::Server server_;
  mutable std::mutex mutex_;
  std::set<std::string> failOnce_;
  std::map<std::string, Fault> faults_;
  std::vector<std::string> requested_;
  std::vector<std::string> targets_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quill::testing
