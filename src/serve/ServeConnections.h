#pragma once
// The connections of `quill serve`. One thread accepts connections, runs TLS handshakes and reads
// request heads as they arrive; a fixed pool of workers answers complete heads through the HTTP
// library's request handling. A connection holds a worker only while its answer is made and
// written, so a slow head or an idle keep-alive connection costs a socket and a small buffer,
// never a worker, and cannot hold back anyone else.
//
// The hub drops what would hold it: a head not complete within the head timeout (408), a head past
// the head limits (431), a keep-alive connection idle past its timeout (closed silently). At the
// connection limit the longest idle connection makes room for a new one; when none is idle, the
// new one waits (unread) for room at most the admission wait, and is then refused with 503.
#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "serve/ServeHead.h"
#include "serve/ServeStream.h"

namespace quill::app {

struct ConnectionLimits {
  std::chrono::milliseconds headTimeout{10000};   // from a connection's start or a head's first byte
  std::chrono::milliseconds idleTimeout{5000};    // between requests on one connection
  std::chrono::milliseconds writeTimeout{10000};  // an answer making no progress this long is dropped
  std::chrono::milliseconds lingerTimeout{1000};  // reading what a closing client still sends
  std::chrono::milliseconds admissionWait{1000};  // a new connection waiting for room at the limit
  size_t maxConnections = 512;
  size_t maxRequests = 100;  // per connection
  size_t workers = 16;
  HeadLimits head;
};

// The HTTP library's server with its handlers, answering one request at a time from a stream.
class RequestServer : public httplib::Server {
 public:
  // Answers the request whose head `stream` holds; `clientCloses` is set when it asked to close.
  bool Answer(httplib::Stream& stream, bool lastOnConnection, bool& clientCloses) {
    return process_request(stream, lastOnConnection, clientCloses, nullptr);
  }
  // The library writes streamed answers only while it knows of an open listening socket: `fd`
  // while serving, -1 once stopping (so that answers in progress end).
  void SetListener(int fd) { svr_sock_ = fd < 0 ? INVALID_SOCKET : fd; }
};

// A listening TCP socket on `host`:`port` (0: a free one), non-blocking; -1 with the reason.
int Listen(const std::string& host, int port, int* boundPort, std::string* error);

class ConnectionHub {
 public:
  // Serves the connections of `listener` (owned from here on) with `server`'s handlers; `tls`,
  // when given, is the TLS context of every connection.
  ConnectionHub(RequestServer& server, int listener, SSL_CTX* tls, ConnectionLimits limits);
  ~ConnectionHub();
  ConnectionHub(const ConnectionHub&) = delete;
  ConnectionHub& operator=(const ConnectionHub&) = delete;

  // Serves until Stop, then waits for the workers' answers in progress.
  void Run();
  // From any thread.
  void Stop();

  // For a request handler: close the connection once this answer is written (used when a request
  // body was refused, as its bytes would follow the head).
  static void CloseAfterAnswer();

 private:
  void AcceptAll();
  void AdmitWaiting();
  void Admit(int fd);
  void RefuseBusy(int fd);
  bool EvictOne();
  void Progress(Connection& connection);
  void ReadHead(Connection& connection);
  void ExpireDue(ServeClock::time_point now);
  void Refuse(Connection& connection, int status, const std::string& reason);
  void Enter(Connection& connection, Connection::State state, std::chrono::milliseconds timeout);
  void HandOff(Connection& connection);
  void TakeReturned();
  void Close(Connection& connection);
  int PollTimeout(ServeClock::time_point now) const;

  // What becomes of a connection once a worker has answered its request.
  enum class Outcome { KeepAlive, Linger, Close };
  void Work();
  Outcome Answer(Connection& connection);

  RequestServer& server_;
  const int listener_;
  SSL_CTX* const tls_;
  const ConnectionLimits limits_;
  int wake_[2] = {-1, -1};
  bool listening_ = true;  // false while out of file descriptors
  std::map<int, std::unique_ptr<Connection>> connections_;  // the hub's thread only
  struct Waiting {
    int fd;
    ServeClock::time_point deadline;
  };
  std::deque<Waiting> waiting_;  // accepted, waiting for room: the hub's thread only

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Connection*> heads_;        // guarded by mutex_: complete heads for the workers
  std::vector<std::pair<Connection*, Outcome>> returned_;  // guarded by mutex_: back to the hub
  bool stopping_ = false;                // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace quill::app
