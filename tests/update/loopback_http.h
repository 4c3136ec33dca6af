/*
 * Serves canned HTTP answers on a loopback port chosen by the kernel, from one background thread
 * that accepts connections one after another. Tests register an answer for each request path with
 * answer() and read the paths seen so far with requests(). Both share the map and the list with
 * the server thread under one mutex. The destructor ends the loop by shutting down and closing the
 * listening socket, which makes the blocking accept fail.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the update tests: fixed answers by path, one connection
// at a time, every connection closed after its answer.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

struct CannedAnswer {
  int status = 200;
  std::string body;
  bool send_length = true;  // false: the body runs until the connection closes
};

class LoopbackHttp {
 public:
  LoopbackHttp() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // On any failure port_ stays 0 and no thread starts, so running() reports false and the
    // destructor's join is skipped.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) return;
    socklen_t len = sizeof addr;
    // Port 0 asked the kernel for a free port; getsockname reads back which one it chose.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttp() {
    // stop_ is set before the socket is shut down, so the accept4 failure this causes ends serve()
    // instead of being retried.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }

  bool running() const { return port_ != 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer(const std::string& path, CannedAnswer a) {
    std::lock_guard g(lock_);
    answers_[path] = std::move(a);
  }
  std::vector<std::string> requests() {
    std::lock_guard g(lock_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (stop_) return;
        continue;
      }
      std::string request;
      char buf[4096];
      // Reading stops at the blank line that ends the headers, so a request body is never read. A
      // peer that closes or fails earlier leaves whatever has arrived so far.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      std::string path;
      // The path is the text between the first and second spaces of the request line, e.g. "GET
      // /bin HTTP/1.1" gives "/bin". A query string stays part of the path.
      if (auto sp = request.find(' '); sp != std::string::npos)
        path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
      // A path with no registered answer gets 404 "not found". Every path is logged, whether or
      // not it is known.
      CannedAnswer a{404, "not found", true};
      {
        std::lock_guard g(lock_);
        requests_.push_back(path);
        if (auto it = answers_.find(path); it != answers_.end()) a = it->second;
      }
      std::string head = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nConnection: close\r\n";
      // Without Content-Length the client can only find the end of the body when the connection
      // closes. A 204 answer gets neither a length nor a body.
      if (a.send_length && a.status != 204) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
      head += "\r\n";
      std::string out = head + (a.status == 204 ? std::string() : a.body);
      for (std::size_t at = 0; at < out.size();) {
        ssize_t n = send(c, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      // The server half-closes and then drains the client's input until it closes, so the socket
      // is not closed with unread input still pending, which could reset the connection before the
      // client reads the whole answer.
      shutdown(c, SHUT_WR);
      while (read(c, buf, sizeof buf) > 0) {
      }
      close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::map<std::string, CannedAnswer> answers_;
  std::vector<std::string> requests_;
};

}  // namespace orvane::test
