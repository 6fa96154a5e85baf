/*
 * One thread polls the listener, a wake-up pipe and the open connections, and moves connections
 * between handshake, head, busy, idle and draining as bytes arrive or deadlines pass. A complete
 * head goes to a worker through heads_; the worker's outcome comes back through returned_, and a
 * byte in the pipe tells the hub to collect it. A Busy connection belongs to its worker, so the
 * hub neither polls, expires nor evicts it, and its fields need no lock; mutex_ covers the two
 * queues and stopping_. Listen makes the socket, the constructor starts the workers, and Run
 * serves until Stop.
 */
#include "serve/ServeConnections.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Log.h"

namespace quill::app {

namespace {

// Set by a request handler on the worker thread answering the request.
thread_local bool tCloseAfterAnswer = false;

constexpr size_t kMostDroppedBytes = 1 << 20;  // read from a closing client before closing at once
constexpr int kMostAcceptsAtOnce = 64;          // before the hub turns to the open connections again
constexpr size_t kMostWaiting = 64;             // connections waiting for room; past it refused at once

// %g leaves out trailing zeros: 10000 ms gives "10 s", 1500 ms gives "1.5 s".
std::string Seconds(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

// A whole answer the hub makes itself, just before it closes the connection.
std::string ShortAnswer(int status, const std::string& reason) {
  const char* name = status == 408   ? "Request Timeout"
                     : status == 431 ? "Request Header Fields Too Large"
                                     : "Service Unavailable";
  const std::string body = reason + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + name +
         "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// Tries the resolved addresses in turn and keeps the first that both binds and listens.
int Listen(const std::string& host, int port, int* boundPort, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int failed = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); failed != 0) {
    *error = ::gai_strerror(failed);
    return -1;
  }
  int fd = -1;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      *error = std::strerror(errno);
      ::close(fd);
      // Back to -1, so the loop goes on to the next address.
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return -1;
  // The port is read back from the socket, as port 0 lets the system choose one; the storage is
  // large enough for IPv4 and IPv6 alike.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *boundPort = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return fd;
}

ConnectionHub::ConnectionHub(RequestServer& server, int listener, SSL_CTX* tls, ConnectionLimits limits)
    : server_(server), listener_(listener), tls_(tls), limits_(limits) {
  // Non-blocking at both ends: the hub can drain the pipe until it is empty, and a worker never
  // hangs on a full one, whose unread bytes wake the hub anyway.
  if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  // At least one worker runs even with a limit of 0. They start here, before Run, and sleep until
  // a head is queued.
  for (size_t i = 0; i < std::max<size_t>(1, limits_.workers); ++i) workers_.emplace_back([this] { Work(); });
}

ConnectionHub::~ConnectionHub() {
  Stop();
  for (std::thread& worker : workers_) worker.join();
  connections_.clear();
  // Closed after the join, because workers write to the pipe until they end.
  for (int fd : {wake_[0], wake_[1], listener_}) {
    if (fd >= 0) ::close(fd);
  }
}

void ConnectionHub::Stop() {
  {
    // Set under the lock, so a worker that has just found nothing to do cannot miss the
    // notification before it sleeps. The byte below wakes the hub from poll in the same way.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  const char byte = 0;
  [[maybe_unused]] const ssize_t woken = ::write(wake_[1], &byte, 1);
}

// Works through a thread-local flag, so it has to be called on the worker's own thread while the
// handler runs; Answer clears the flag before each request.
void ConnectionHub::CloseAfterAnswer() { tCloseAfterAnswer = true; }

void ConnectionHub::Run() {
  std::vector<pollfd> polled;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    // 1. Wait for the wake-up pipe, the listener and every connection the hub holds.
    polled.clear();
    polled.push_back({wake_[0], POLLIN, 0});
    // Left out while descriptors are short: a pending connection that cannot be accepted would
    // make poll return at once, over and over.
    if (listening_) polled.push_back({listener_, POLLIN, 0});
    for (const auto& [fd, connection] : connections_) {
      if (connection->state == Connection::State::Busy) continue;
      polled.push_back({fd, static_cast<short>(connection->wantsWrite ? POLLOUT : POLLIN), 0});
    }
    if (::poll(polled.data(), polled.size(), PollTimeout(ServeClock::now())) < 0 && errno != EINTR) {
      platform::LogError(std::string("quill serve: waiting for connections failed: ") + std::strerror(errno));
      break;
    }
    // 2. Take back what the workers answered, accept, and read what arrived.
    for (const pollfd& ready : polled) {
      if (ready.revents == 0) continue;
      if (ready.fd == wake_[0]) {
        char drain[256];
        // Drained before the results are taken. A worker queues its result first and writes its
        // byte second, so a result that comes too late for this pass leaves a byte for the next
        // poll.
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        TakeReturned();
      } else if (ready.fd == listener_) {
        AcceptAll();
      } else if (const auto found = connections_.find(ready.fd);
                 found != connections_.end() && found->second->state != Connection::State::Busy) {
        // Looked up afresh because an earlier step of this pass may have closed the connection or
        // handed it to a worker.
        Progress(*found->second);
      }
    }
    // 3. Drop what took too long, and let in what waits while there is room.
    ExpireDue(ServeClock::now());
    // Runs after ExpireDue, so room freed by a timeout is used in the same pass.
    AdmitWaiting();
  }
  // Workers hold plain pointers to connections, so they must end before the map is cleared.
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  connections_.clear();
  for (const Waiting& waiting : waiting_) ::close(waiting.fd);
  waiting_.clear();
}

int ConnectionHub::PollTimeout(ServeClock::time_point now) const {
  std::optional<ServeClock::time_point> first;
  // The front has the earliest deadline, as all waiting connections get the same wait and are
  // queued in order of arrival.
  if (!waiting_.empty()) first = waiting_.front().deadline;
  for (const auto& [fd, connection] : connections_) {
    if (connection->state == Connection::State::Busy) continue;
    if (!first || connection->deadline < *first) first = connection->deadline;
  }
  if (!first) return -1;
  if (*first <= now) return 0;
  // Rounded up: with 0.4 ms left, poll waits 1 ms, where 0 would make the loop spin until the
  // deadline.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*first - now).count());
}

void ConnectionHub::AcceptAll() {
  for (int i = 0; i < kMostAcceptsAtOnce; ++i) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0 && waiting_.size() < kMostWaiting) {
      // Every accepted connection queues here, even when there is room; AdmitWaiting lets it in at
      // the end of the same pass.
      waiting_.push_back({fd, ServeClock::now() + limits_.admissionWait});
    } else if (fd >= 0) {
      RefuseBusy(fd);
    } else if (errno == EINTR || errno == ECONNABORTED) {
      continue;
    } else {
      if (errno == EMFILE || errno == ENFILE) {
        platform::LogWarning("quill serve: out of file descriptors; new connections wait until one closes");
        listening_ = false;
      }
      return;
    }
  }
}

void ConnectionHub::AdmitWaiting() {
  // EvictOne is reached only at the limit, so no idle connection is closed while there is still
  // room.
  while (!waiting_.empty() && (connections_.size() < limits_.maxConnections || EvictOne())) {
    Admit(waiting_.front().fd);
    waiting_.pop_front();
  }
}

void ConnectionHub::RefuseBusy(int fd) {
  Connection refused(fd, nullptr, limits_.head);
  const std::string reason =
      std::to_string(connections_.size()) + " connections are open and busy, the most this server keeps";
  platform::LogWarning("quill serve: " + refused.peer + ": 503, " + reason);
  // Over TLS nothing is written, as a client still expecting a handshake could not read a plain
  // HTTP answer.
  if (tls_ == nullptr) WriteNow(refused, ShortAnswer(503, reason));
  EndSending(refused);
}

void ConnectionHub::Admit(int fd) {
  // Sends small writes at once instead of holding them until earlier data is acknowledged.
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  SSL* session = nullptr;
  if (tls_ != nullptr) {
    session = SSL_new(tls_);
    if (session == nullptr || SSL_set_fd(session, fd) != 1) {
      platform::LogWarning("quill serve: a TLS session could not be made for a connection");
      if (session != nullptr) SSL_free(session);
      ::close(fd);
      return;
    }
    SSL_set_accept_state(session);
    // A write may succeed for part of the data, and a retry may pass the same bytes from another
    // address.
    SSL_set_mode(session, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
  auto connection = std::make_unique<Connection>(fd, session, limits_.head);
  Connection& admitted = *connection;
  // The map owns the object, which stays at one address, so heads_ and returned_ can hold plain
  // pointers to it.
  connections_[fd] = std::move(connection);
  // The handshake and the first head share one timeout.
  Enter(admitted, admitted.state, limits_.headTimeout);
}

// Closes a connection that is closing anyway or else the longest idle one; false when all work.
bool ConnectionHub::EvictOne() {
  Connection* oldest = nullptr;
  for (const auto& [fd, connection] : connections_) {
    const auto state = connection->state;
    if (state != Connection::State::Idle && state != Connection::State::Draining) continue;
    const bool draining = state == Connection::State::Draining;
    // Draining beats idle, and within one state the earlier `since` wins. With idle connections
    // since second 1 and 3 and a draining one since second 5, the draining one goes first, then
    // the idle one of second 1.
    if (oldest == nullptr || (draining && oldest->state != Connection::State::Draining) ||
        (draining == (oldest->state == Connection::State::Draining) && connection->since < oldest->since)) {
      oldest = connection.get();
    }
  }
  if (oldest == nullptr) return false;
  Close(*oldest);
  return true;
}

// The deadline is fixed on entry and arriving bytes do not extend it, so a client sending one byte
// at a time still runs out of time.
void ConnectionHub::Enter(Connection& connection, Connection::State state, std::chrono::milliseconds timeout) {
  const auto now = ServeClock::now();
  connection.state = state;
  connection.since = now;
  connection.deadline = now + timeout;
  connection.wantsWrite = false;
}

void ConnectionHub::Progress(Connection& connection) {
  switch (connection.state) {
    case Connection::State::Handshake: {
      bool done = false;
      if (!ContinueHandshake(connection, &done)) return Close(connection);
      if (!done) return;
      connection.state = Connection::State::Head;  // within the same deadline
      connection.wantsWrite = false;
      // Read right away, as the TLS layer may already hold the request's bytes, which poll would
      // not report.
      return ReadHead(connection);
    }
    case Connection::State::Head:
    case Connection::State::Idle:
      return ReadHead(connection);
    case Connection::State::Draining: {
      const bool open = ReadAvailable(connection, 64 * 1024);
      // The bytes are read just to be thrown away: closing a socket with unread input can reset
      // the connection and cost the client the answer. More than 1 MiB in total ends this early.
      connection.dropped += connection.buffer.size();
      connection.buffer.clear();
      if (!open || connection.dropped > kMostDroppedBytes) Close(connection);
      return;
    }
    case Connection::State::Busy:
      return;
  }
}

void ConnectionHub::ReadHead(Connection& connection) {
  const size_t most = limits_.head.maxBytes;
  // Asks only for what the limit leaves: with a limit of 8192 bytes and 3000 held, 5192 more. A
  // buffer already at or past the limit gives 0 instead of wrapping around.
  const bool open = ReadAvailable(connection, most > connection.buffer.size() ? most - connection.buffer.size() : 0);
  if (connection.state == Connection::State::Idle && !connection.buffer.empty()) {
    Enter(connection, Connection::State::Head, limits_.headTimeout);
  }
  // Scanned before `open` is looked at, so a client that sends a whole head and then ends its side
  // still gets its answer.
  switch (connection.scanner.Scan(connection.buffer)) {
    case HeadScanner::State::Complete:
      return HandOff(connection);
    case HeadScanner::State::TooLarge:
      return Refuse(connection, 431, connection.scanner.Reason());
    case HeadScanner::State::Incomplete:
      if (!open) Close(connection);
      return;
  }
}

void ConnectionHub::ExpireDue(ServeClock::time_point now) {
  while (!waiting_.empty() && waiting_.front().deadline <= now) {
    RefuseBusy(waiting_.front().fd);
    waiting_.pop_front();
  }
  // Collected first, because Close erases from the map and would break a loop running over it.
  std::vector<Connection*> due;
  for (const auto& [fd, connection] : connections_) {
    if (connection->state != Connection::State::Busy && connection->deadline <= now) due.push_back(connection.get());
  }
  for (Connection* connection : due) {
    if (connection->state == Connection::State::Head && !connection->buffer.empty()) {
      Refuse(*connection, 408, "the request head did not arrive within " + Seconds(limits_.headTimeout));
    } else {
      Close(*connection);  // nothing asked (a silent or idle connection), a handshake, or a close
    }
  }
}

void ConnectionHub::Refuse(Connection& connection, int status, const std::string& reason) {
  platform::LogWarning("quill serve: " + connection.peer + ": " + std::to_string(status) + ", " + reason);
  WriteNow(connection, ShortAnswer(status, reason));
  EndSending(connection);
  connection.buffer.clear();
  Enter(connection, Connection::State::Draining, limits_.lingerTimeout);
}

void ConnectionHub::HandOff(Connection& connection) {
  // Set before the connection is queued: from the push on a worker may own it, and the hub must
  // leave it alone until TakeReturned.
  connection.state = Connection::State::Busy;
  {
    std::lock_guard lock(mutex_);
    heads_.push_back(&connection);
  }
  ready_.notify_one();
}

void ConnectionHub::TakeReturned() {
  std::vector<std::pair<Connection*, Outcome>> back;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so the lock is free during the loop below, where Progress can reach HandOff,
    // which takes the same mutex.
    back.swap(returned_);
  }
  for (const auto& [connection, outcome] : back) {
    switch (outcome) {
      case Outcome::Close:
        Close(*connection);
        break;
      case Outcome::Linger:
        EndSending(*connection);
        connection->buffer.clear();
        Enter(*connection, Connection::State::Draining, limits_.lingerTimeout);
        break;
      case Outcome::KeepAlive:
        // Bytes left over belong to the client's next request, which gets a full head timeout of
        // its own.
        if (connection->buffer.empty()) {
          Enter(*connection, Connection::State::Idle, limits_.idleTimeout);
        } else {
          Enter(*connection, Connection::State::Head, limits_.headTimeout);
        }
        // What the client sent on after its request (or TLS holds) is there without a wake-up.
        Progress(*connection);
        break;
    }
  }
}

// Destroys the connection, so the caller must not use its reference afterwards.
void ConnectionHub::Close(Connection& connection) {
  listening_ = true;  // a descriptor is free again
  connections_.erase(connection.fd);
}

void ConnectionHub::Work() {
  for (;;) {
    Connection* connection = nullptr;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !heads_.empty(); });
      // Checked before the queue, so after Stop heads still queued go unanswered, while an answer
      // already begun is finished.
      if (stopping_) return;
      connection = heads_.front();
      heads_.pop_front();
    }
    // Made without the lock, so workers answer side by side.
    const Outcome outcome = Answer(*connection);
    {
      std::lock_guard lock(mutex_);
      returned_.emplace_back(connection, outcome);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t woken = ::write(wake_[1], &byte, 1);
  }
}

ConnectionHub::Outcome ConnectionHub::Answer(Connection& connection) {
  const size_t headLength = connection.scanner.Length();
  ConnectionStream stream(connection, headLength, limits_.writeTimeout);
  tCloseAfterAnswer = false;
  bool clientCloses = false;
  // Counts this request too: with a limit of 100, the 100th answer is the last on its connection.
  const bool last = ++connection.served >= limits_.maxRequests;
  bool answered = false;
  // An exception leaving the thread would end the whole process; caught here, it costs just this
  // connection.
  try {
    answered = server_.Answer(stream, last, clientCloses);
  } catch (const std::exception& error) {
    platform::LogError("quill serve: " + connection.peer + ": the request could not be answered: " + error.what());
  }
  // Removes the answered head alone; anything after it stays in the buffer for TakeReturned.
  connection.buffer.erase(0, headLength);
  connection.scanner.Reset();
  // Tested first, since a failed answer leaves nothing worth lingering for. Otherwise a closing
  // connection lingers, so the client can read the answer while it may still be sending.
  if (!answered || stream.Failed()) return Outcome::Close;
  if (clientCloses || last || tCloseAfterAnswer) return Outcome::Linger;
  return Outcome::KeepAlive;
}

}  // namespace quill::app
