#pragma once
// A local HTTP server on 127.0.0.1 serving files held in memory, for tests of code that downloads.
// Files may be added while it runs. Connections close after each request so that stopping never
// waits for an idle client.
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quill::testing {

class StaticServer {
 public:
  StaticServer() {
    server_.set_keep_alive_max_count(1);
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      ++requests_[request.path];
      auto it = files_.find(request.path);
      if (it == files_.end()) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
      }
      response.set_content(it->second, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StaticServer() {
    server_.stop();
    thread_.join();
  }
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  void Put(const std::string& path, std::string content) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(content);
  }
  int Requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
  }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> requests_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quill::testing
