/*
 * Listens on a loopback socket and serves each accepted connection on a thread of its own. The
 * accepting thread records the socket and starts the worker, which reads a request head, stores it
 * and sends what the handler returns. One mutex guards the sockets, the heads and the stop flag,
 * and shutting down relies on that flag to release both kinds of thread.
 */
#include "support/LocalHttpServer.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <stdexcept>

namespace corvane::testing {

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The port stays 0, which lets the system pick a free one; getsockname then reads back which it
  // was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    WSACleanup();
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  listener_ = listener;
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

LocalHttpServer::~LocalHttpServer() {
  {
    // Shutting the sockets down wakes workers blocked in recv. Workers remove and close their
    // sockets under this same lock, so each handle listed here is still open.
    std::lock_guard lock(mutex_);
    stop_ = true;
    for (auto client : clients_) shutdown(static_cast<SOCKET>(client), SD_BOTH);
  }
  stopping_.notify_all();
  closesocket(static_cast<SOCKET>(listener_));  // ends the accept
  // The acceptor goes first because it appends to the worker list that the next loop walks.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
  WSACleanup();
}

std::string LocalHttpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::string> LocalHttpServer::RequestHeads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

std::size_t LocalHttpServer::Connections() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

// Each extra header must bring its own closing CRLF, as the blank line follows directly.
std::string LocalHttpServer::Reply(int status, const std::string& body,
                                   const std::string& extraHeaders) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Whatever\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void LocalHttpServer::Accept() {
  for (;;) {
    const SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    std::lock_guard lock(mutex_);
    // A client accepted after the destructor's shutdown pass would be missed by it, and its worker
    // could block the join.
    if (stop_) {
      closesocket(client);
      return;
    }
    clients_.push_back(client);
    workers_.emplace_back([this, client] { Serve(client); });
  }
}

void LocalHttpServer::Serve(std::uintptr_t handle) {
  const auto client = static_cast<SOCKET>(handle);
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, got);
  }
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from index 4 give
  // "/a?b=1".
  const auto firstSpace = head.find(' ');
  const auto secondSpace = head.find(' ', firstSpace + 1);
  const std::string target = firstSpace == std::string::npos || secondSpace == std::string::npos
                                 ? std::string()
                                 : head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  {
    std::lock_guard lock(mutex_);
    heads_.push_back(head);
  }
  // The handler runs without the lock, so connections can call it at the same time.
  if (const auto reply = handler_(target)) {
    send(client, reply->data(), static_cast<int>(reply->size()), 0);
    shutdown(client, SD_SEND);
  } else {
    std::unique_lock lock(mutex_);
    stopping_.wait(lock, [&] { return stop_; });
  }
  std::lock_guard lock(mutex_);
  std::erase(clients_, handle);
  closesocket(client);
}

}  // namespace corvane::testing
