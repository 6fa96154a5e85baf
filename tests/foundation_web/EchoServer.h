#pragma once
// A local HTTP server for the script HTTP and picture cache tests, on 127.0.0.1:
//   GET/POST /echo       201, the request's method, headers and body recorded; answers "echo:" +
//                        body with the header "X-Reply: yes"
//   GET /status/<n>      status n with the body "nope"
//   GET /hold            answers only once Release() is called (or the server stops)
//   GET /huge            a body announced as `hugeBytes` long
//   GET <path>           a file put with Put, else 404
// Connections close after each request so that stopping never waits for an idle client.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing {

struct SeenRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  std::string body;
};

class EchoServer {
 public:
  explicit EchoServer(size_t hugeBytes = 0) : hugeBytes_(hugeBytes) {
    server_.set_keep_alive_max_count(1);
    auto echo = [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.status = 201;
      response.set_header("X-Reply", "yes");
      response.set_content("echo:" + request.body, "text/plain");
    };
    server_.Get("/echo", echo);
    server_.Post("/echo", echo);
    server_.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.status = std::stoi(request.matches[1]);
      response.set_content("nope", "text/plain");
    });
    server_.Get("/hold", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(60), [this] { return release_; });
      response.set_content("late", "text/plain");
    });
    server_.Get("/huge", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_content(std::string(hugeBytes_, 'x'), "application/octet-stream");
    });
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      std::lock_guard lock(mutex_);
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
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EchoServer() {
    Release();
    server_.stop();
    thread_.join();
  }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void Put(const std::string& path, std::string content) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(content);
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
  }
  std::vector<SeenRequest> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int Requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const SeenRequest& r : seen_) count += r.path == path ? 1 : 0;
    return count;
  }

 private:
  void Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    SeenRequest seen{request.method, request.path, {}, request.body};
    for (const auto& [name, value] : request.headers) seen.headers.emplace(name, value);
    seen_.push_back(std::move(seen));
  }

  httplib::Server server_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::map<std::string, std::string> files_;
  std::vector<SeenRequest> seen_;
  size_t hugeBytes_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace quill::testing
