#pragma once
// The update service for the end-to-end tests: a folder over HTTP on loopback, with paths that can
// be made to fail once, and a record of what was asked for.
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

// The update service: a folder over HTTP, with paths that fail once on request.
class UpdateServer {
 public:
  explicit UpdateServer(const std::filesystem::path& root) {
    server_.set_keep_alive_max_count(1);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      requested_.push_back(request.path);
      targets_.push_back(request.target);
      if (failOnce_.erase(request.path) > 0) {
        response.status = 500;
        response.set_content("injected failure", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_mount_point("/", root.string());
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  void FailOnce(const std::string& path) {
    std::lock_guard lock(mutex_);
    failOnce_.insert(path);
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
  httplib::Server server_;
  mutable std::mutex mutex_;
  std::set<std::string> failOnce_;
  std::vector<std::string> requested_;
  std::vector<std::string> targets_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quill::testing
