/*
 * Moves the bytes of one client connection, over a plain socket or TLS. ContinueHandshake and
 * ReadAvailable return as soon as the socket has nothing more to give, while WriteAll waits
 * through WaitFor until all is sent or no progress is made in time. ConnectionStream puts this
 * behind the HTTP library's interface: reads come from the head already in the connection's
 * buffer, which must stay there meanwhile, and writes go through WriteAll.
 */
#include "serve/ServeStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <openssl/err.h>

namespace quill::app {

namespace {

// The address and port of one end of `fd`; false when the socket has none.
bool AddressOf(int fd, bool remote, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((remote ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) return false;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  } else {
    // Each false return leaves ip and port untouched, so the stream's getters then keep the values
    // their caller passed in.
    return false;
  }
  ip = text;
  return true;
}

std::string PeerOf(int fd) {
  std::string ip;
  int port = 0;
  return AddressOf(fd, true, ip, port) ? ip + ":" + std::to_string(port) : "a client";
}

// Waits until `fd` is ready for `events` or `timeout` passes; false on timeout or error.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd ready{fd, events, 0};
  int result = 0;
  do {
    result = ::poll(&ready, 1, static_cast<int>(timeout.count()));
  } while (result < 0 && errno == EINTR);
  // Also true when poll reports only an error or a hang-up; the caller's next attempt to send then
  // meets the failure itself.
  return result > 0;
}

}  // namespace

// The peer is looked up here because getpeername fails once the client is gone. The deadline stays
// at the clock's epoch until the owner sets it.
Connection::Connection(int socket, SSL* session, HeadLimits limits)
    : fd(socket),
      tls(session),
      peer(PeerOf(socket)),
      state(session != nullptr ? State::Handshake : State::Head),
      scanner(limits),
      since(ServeClock::now()) {}

Connection::~Connection() {
  if (tls != nullptr) SSL_free(tls);
  ::close(fd);
}

bool ContinueHandshake(Connection& connection, bool* done) {
  // SSL_get_error also consults the thread's error queue, so an error left there by another
  // session would be taken for this one's.
  ERR_clear_error();
  const int result = SSL_do_handshake(connection.tls);
  *done = result == 1;
  if (*done) return true;
  const int error = SSL_get_error(connection.tls, result);
  connection.wantsWrite = error == SSL_ERROR_WANT_WRITE;
  return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
}

bool ReadAvailable(Connection& connection, size_t room) {
  char chunk[16384];
  while (room > 0) {
    const size_t want = std::min(room, sizeof chunk);
    if (connection.tls != nullptr) {
      ERR_clear_error();
      const int got = SSL_read(connection.tls, chunk, static_cast<int>(want));
      if (got <= 0) {
        const int error = SSL_get_error(connection.tls, got);
        connection.wantsWrite = error == SSL_ERROR_WANT_WRITE;
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
      }
      connection.buffer.append(chunk, static_cast<size_t>(got));
      room -= static_cast<size_t>(got);
      continue;
    }
    const ssize_t got = ::recv(connection.fd, chunk, want, 0);
    if (got > 0) {
      connection.buffer.append(chunk, static_cast<size_t>(got));
      room -= static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // Zero is the client's orderly close. Bytes appended earlier in this call stay in the buffer
      // even when the result is false.
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

bool WriteAll(Connection& connection, std::string_view bytes, std::chrono::milliseconds timeout) {
  while (!bytes.empty()) {
    short waitFor = POLLOUT;
    if (connection.tls != nullptr) {
      ERR_clear_error();
      // OpenSSL by default wants an unfinished write repeated with the same arguments; `bytes`
      // moves only after a success, so the retry matches. The cap keeps the length within an int:
      // 3,000,000 bytes go as 1,048,576 twice and then 902,848.
      const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20));
      const int sent = SSL_write(connection.tls, bytes.data(), chunk);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      const int error = SSL_get_error(connection.tls, sent);
      if (error == SSL_ERROR_WANT_READ) {
        waitFor = POLLIN;
      } else if (error != SSL_ERROR_WANT_WRITE) {
        return false;
      }
    } else {
      // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE, which ends
      // the process by default.
      const ssize_t sent = ::send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    }
    if (!WaitFor(connection.fd, waitFor, timeout)) return false;
  }
  return true;
}

void WriteNow(Connection& connection, std::string_view bytes) {
  if (connection.tls != nullptr) {
    ERR_clear_error();
    SSL_write(connection.tls, bytes.data(), static_cast<int>(bytes.size()));
  } else {
    [[maybe_unused]] const ssize_t sent = ::send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
}

void EndSending(Connection& connection) {
  if (connection.tls != nullptr) {
    ERR_clear_error();
    // The close notice has to go out before SHUT_WR, after which nothing more can be sent.
    SSL_shutdown(connection.tls);
  }
  ::shutdown(connection.fd, SHUT_WR);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  // A 300-byte head read 200 bytes at a time gives 200, 100 and then 0, which marks the end of the
  // input.
  const size_t count = std::min(size, headLength_ - offset_);
  std::memcpy(ptr, connection_.buffer.data() + offset_, count);
  offset_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  // A failed write may have sent part of its bytes, so later ones are refused rather than appended
  // to a broken answer.
  if (failed_ || !WriteAll(connection_, {ptr, size}, writeTimeout_)) {
    failed_ = true;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  AddressOf(connection_.fd, true, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  AddressOf(connection_.fd, false, ip, port);
}

}  // namespace quill::app
