#pragma once
// The update service for the end-to-end tests: a folder over HTTP on loopback, with paths that can
// be made to fail once or to misbehave until cleared (through the fault injector of `quill serve`),
// and a record of what was asked for.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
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

#include "serve/FaultRules.h"

namespace quill::testing {

class UpdateServer {
 public:
  // Serves `root` on 127.0.0.1, on `port` when given (it must be free), else on any free port.
  explicit UpdateServer(const std::filesystem::path& root, int port = 0) : root_(root), faults_(root) {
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
    faults_.Stop();
    server_.stop();
    thread_.join();
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int Port() const { return port_; }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // The next request for `path` answers 500; later ones are served normally.
  void FailOnce(const std::string& path) {
    app::FaultRule rule;
    rule.path = path;
    rule.status = 500;
    rule.count = 1;
    faults_.Add(std::move(rule));
  }
  // Until ClearFaults: `path` answers `status` with a short text.
  void Fail(const std::string& path, int status) {
    app::FaultRule rule;
    rule.path = path;
    rule.status = status;
    faults_.Replace(std::move(rule));
  }
  // Until ClearFaults: `path` answers 200 with `body` instead of its file.
  void Serve(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[path] = std::move(body);
  }
  // Until ClearFaults: `path` announces the whole length of its file, sends the first `bytes` bytes
  // and closes the connection.
  void CutShort(const std::string& path, size_t bytes) {
    app::FaultRule rule;
    rule.path = path;
    rule.resetAfter = bytes;
    faults_.Replace(std::move(rule));
  }
  // Until ClearFaults: `path` answers 200 with a body that never ends (it stops only when the client
  // hangs up, or after kEndlessSafetyBytes so that a client without a limit cannot fill the
  // machine). With `announced` the answer gives that Content-Length, else it is sent chunked.
  void Endless(const std::string& path, std::optional<size_t> announced = std::nullopt) {
    std::lock_guard lock(mutex_);
    endless_[path] = announced;
  }
  static constexpr size_t kEndlessSafetyBytes = size_t{256} << 20;
  // Bytes sent so far in endless bodies.
  size_t EndlessBytesSent() const { return endlessSent_->load(); }
  // Also ends the FailOnce faults not met yet.
  void ClearFaults() {
    faults_.Clear();
    std::lock_guard lock(mutex_);
    bodies_.clear();
    endless_.clear();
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
  httplib::Server::HandlerResponse Intercept(const httplib::Request& request, httplib::Response& response) {
    std::optional<std::string> body;
    std::optional<std::optional<size_t>> endless;
    {
      std::lock_guard lock(mutex_);
      requested_.push_back(request.path);
      targets_.push_back(request.target);
      if (auto it = bodies_.find(request.path); it != bodies_.end()) body = it->second;
      if (auto it = endless_.find(request.path); it != endless_.end()) endless = it->second;
    }
    if (endless) return SendEndless(*endless, response);
    if (!body) return faults_.Apply(request, response);
    response.status = 200;
    response.set_content(*body, "application/octet-stream");
    return httplib::Server::HandlerResponse::Handled;
  }

  httplib::Server::HandlerResponse SendEndless(std::optional<size_t> announced, httplib::Response& response) {
    response.status = 200;
    auto provide = [sent = endlessSent_](size_t offset, httplib::DataSink& sink) {
      if (offset >= kEndlessSafetyBytes) return false;
      static const std::string piece(64 << 10, '[');
      if (!sink.write(piece.data(), piece.size())) return false;
      *sent += piece.size();
      return true;
    };
    if (announced) {
      response.set_content_provider(*announced, "application/octet-stream",
                                    [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                      return provide(offset, sink);
                                    });
    } else {
      response.set_chunked_content_provider("application/octet-stream", provide);
    }
    return httplib::Server::HandlerResponse::Handled;
  }

  std::filesystem::path root_;
  httplib::Server server_;
  mutable std::mutex mutex_;
  app::FaultInjector faults_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, std::optional<size_t>> endless_;
  // Shared with the body providers, which may outlive a ClearFaults.
  std::shared_ptr<std::atomic<size_t>> endlessSent_ = std::make_shared<std::atomic<size_t>>(0);
  std::vector<std::string> requested_;
  std::vector<std::string> targets_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quill::testing
