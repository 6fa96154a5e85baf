#pragma once
// One client connection of `quill serve` and the byte stream the HTTP library reads a request
// from and writes its answer to. The socket stays non-blocking: the connection hub reads heads as
// they arrive, and a worker writes the answer, waiting for the socket at most the write timeout
// each time it makes no progress.
#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "serve/ServeHead.h"

namespace quill::app {

using ServeClock = std::chrono::steady_clock;

struct Connection {
  enum class State {
    Handshake,  // TLS: the handshake is under way
    Head,       // a request head is arriving
    Idle,       // between requests (keep-alive)
    Busy,       // a worker answers it; the hub leaves it alone
    Draining,   // answered and closing: what the client still sends is read and dropped
  };

  Connection(int socket, SSL* session, HeadLimits limits);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const int fd;
  SSL* const tls;        // null on plain HTTP
  const std::string peer;  // "address:port", for log lines
  State state;
  std::string buffer;    // received and not yet consumed
  HeadScanner scanner;   // over `buffer`
  ServeClock::time_point deadline;  // when the current state times out
  ServeClock::time_point since;     // when the current state began
  size_t served = 0;     // requests answered
  size_t dropped = 0;    // bytes read and dropped while draining
  bool wantsWrite = false;  // TLS: the session needs the socket writable to go on
};

// Progresses the TLS handshake; false when it failed or the client went away.
bool ContinueHandshake(Connection& connection, bool* done);
// Appends what has arrived, at most `room` bytes; false once the client has closed or reset it.
bool ReadAvailable(Connection& connection, size_t room);
// Writes all of `bytes`, waiting for the socket at most `timeout` each time it makes no progress.
bool WriteAll(Connection& connection, std::string_view bytes, std::chrono::milliseconds timeout);
// Writes what the socket takes at once, without waiting (a short refusal before closing).
void WriteNow(Connection& connection, std::string_view bytes);
// Ends the sending side (with TLS, its close notice too); reading goes on until the close.
void EndSending(Connection& connection);

// The request whose head is the first `headLength` bytes of the connection's buffer, for the HTTP
// library: it reads that head and nothing more, and writes the answer to the socket.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, size_t headLength, std::chrono::milliseconds writeTimeout)
      : connection_(connection), headLength_(headLength), writeTimeout_(writeTimeout) {}

  bool is_readable() const override { return offset_ < headLength_; }
  bool is_writable() const override { return !failed_; }
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return connection_.fd; }

  // True once a write failed or timed out: the connection is done.
  bool Failed() const { return failed_; }

 private:
  Connection& connection_;
  size_t headLength_;
  std::chrono::milliseconds writeTimeout_;
  size_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace quill::app
