// The board's HTTP/1.1 server, on Boost.Beast: a few threads wait on every
// connection at once, so that an idle or slow client holds a socket and a
// few kilobytes, never a thread. Each request has one deadline from the
// moment the board waits for it to its last byte; an address holds a
// bounded number of connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace board::http {

struct Request {
  std::string method;  // as sent ("GET", "POST", ...); HEAD is answered as GET
  std::string path;    // percent-decoded; never holds a NUL byte
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string peer;    // the address the connection comes from
  std::string client;  // the peer, or the address a trusted proxy forwarded

  bool Has(std::string_view key) const;
  // The first value of `key`, or empty.
  std::string Param(std::string_view key) const;
  // `name` in lower case; empty when absent.
  std::string Header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  void Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

struct Limits {
  std::string host = "127.0.0.1";
  int port = 8090;  // 0: any free port
  size_t maxBody = 1 << 20;
  size_t bodyMemory = 64 << 20;  // the bodies being received at once, by their length
  int perAddress = 256;    // open connections from one address (trusted proxies excepted)
  int connections = 8192;  // open connections in all
  int backlog = 4096;
  std::chrono::milliseconds requestDeadline{10000};  // from waiting for a request to its last byte
  std::chrono::milliseconds writeDeadline{30000};    // for the whole answer
  int threads = 2;           // the event loop's
  int blockingThreads = 32;  // for answers that wait on the store or the disk
  std::vector<std::string> proxies;  // peers whose X-Forwarded-For is believed
  std::vector<std::pair<std::string, std::string>> headers;  // sent with every answer
};

// Answers a request into the response. Called first on an event thread
// with `mayBlock` false: it returns false to be called again on a thread
// that may wait (for the store or a file), where it must return true.
using Handler = std::function<bool(const Request&, Response&, bool mayBlock)>;

class Server {
 public:
  Server(Limits limits, Handler handler);
  ~Server();
  // Binds and listens: the port, or -1 with `error` set ("address in use").
  int Listen(std::string& error);
  // Serves until Stop.
  void Run();
  // From any thread, also from a signal's thread.
  void Stop();
  int OpenConnections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The address as a URL's host: IPv6 in brackets.
std::string UrlHost(const std::string& address);

}  // namespace board::http
