/*
 * Serves HTTP/1.1 on Asio and Beast: Listen binds, Run accepts and lends threads to the
 * io_context, and Stop ends it. An accepted socket is counted by address and in total, then
 * becomes a Session that its own pending handlers keep alive. A session goes round from header to
 * memory reservation, body, handler and answer; the handler is tried on the I/O thread first and
 * moves to the blocking pool when it declines. Waits on the socket run under one deadline timer,
 * whose expiry cancels them. When an answer ends the connection, what the client still sends is
 * drained before the socket closes.
 */
#include "board/http.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace board::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Param gives an empty string both for a missing key and for an empty value; Has tells the two
// apart.
bool Request::Has(std::string_view key) const {
  return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == key; });
}

std::string Request::Param(std::string_view key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return {};
}

// Names are compared exactly and Dispatch stores them in lower case, so the name must be asked for
// in lower case.
std::string Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return {};
}

std::string UrlHost(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding. A path must be well formed and free of NUL bytes (which
// would end the file name early); a query is taken as browsers send it.
bool Decode(std::string_view in, bool query, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '%') {
      // Both digits must lie inside the text, and the second is read only when the first is valid.
      // For "%41", hi is 4 and lo is 1, which gives 65, the letter A.
      const int hi = i + 2 < in.size() ? HexDigit(in[i + 1]) : -1;
      const int lo = hi >= 0 ? HexDigit(in[i + 2]) : -1;
      if (lo < 0) {
        if (!query) return false;
        // Only the percent sign is kept here; the characters after it are then taken on their own.
        out += c;
        continue;
      }
      const char decoded = static_cast<char>(hi * 16 + lo);
      if (decoded == '\0' && !query) return false;
      out += decoded;
      i += 2;
    } else if (c == '+' && query) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

// Splits before decoding, so an encoded '&' or '=' stays part of its key or value. "a=b=c" gives
// the key a and the value b=c, a bare "a" gives an empty value, and empty pairs are skipped.
bool ParseTarget(std::string_view target, Request& req) {
  const size_t mark = target.find('?');
  if (target.empty() || target[0] != '/') return false;
  if (!Decode(target.substr(0, mark), false, req.path)) return false;
  if (mark == std::string_view::npos) return true;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    std::string key, value;
    Decode(pair.substr(0, eq), true, key);
    if (eq != std::string_view::npos) Decode(pair.substr(eq + 1), true, value);
    req.query.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

// Writes an IPv4 address mapped into IPv6 as plain IPv4, so that one client has one key in
// perAddress and matches the proxy list in either form.
std::string Normal(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

// The text goes in unescaped, so it must hold no quotes, backslashes or control characters.
std::string ErrorBody(std::string_view why) { return "{\"error\":\"" + std::string(why) + "\"}"; }

}  // namespace

// Shared by the I/O threads and the pool: mutex guards perAddress, the counters and the stop flag
// are atomic, and limits, handler and proxies do not change after the constructor.
struct Server::Impl {
  Impl(Limits l, Handler h) : limits(std::move(l)), handler(std::move(h)) {
    // make_address throws on a malformed proxy address, and the server is then not constructed.
    for (const std::string& p : limits.proxies) proxies.push_back(Normal(asio::ip::make_address(p)));
  }

  void Accept();
  void Admit(tcp::socket socket);
  void Release(const std::string& address);
  bool Proxy(const std::string& address) const {
    return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
  }

  Limits limits;
  Handler handler;
  std::vector<std::string> proxies;
  std::mutex mutex;
  std::unordered_map<std::string, int> perAddress;  // open connections
  std::atomic<int> open{0};
  std::atomic<size_t> bodyBytes{0};  // reserved by the bodies being received
  std::atomic<bool> stopping{false};
  asio::thread_pool pool{static_cast<size_t>(std::max(1, limits.blockingThreads))};
  // Declared last, so destroyed first: the sessions its handlers still
  // hold give their counts back to the members above.
  asio::io_context ioc{std::max(1, limits.threads)};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer retry{ioc};
};

namespace {

// One connection: requests read and answered one after another.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // Admit has already counted this connection under its address. The timer uses the socket's
  // executor, a strand, so completions of the two never overlap.
  Session(Server::Impl& server, tcp::socket socket, std::string address)
      : server_(server),
        stream_(std::move(socket)),
        deadline_(stream_.get_executor()),
        address_(std::move(address)) {}
  ~Session() {
    Unreserve();
    server_.Release(address_);
  }

  void Start() {
    error_code ec;
    // Every answer leaves in one write; without delaying it for a client's
    // acknowledgement either.
    stream_.set_option(tcp::no_delay(true), ec);
    ReadHeader();
  }

  // Answers once with `status` and closes.
  void Refuse(int status, std::string_view why, const char* retryAfter = nullptr) {
    out_ = {};
    out_.status = status;
    out_.body = ErrorBody(why);
    if (retryAfter) out_.Header("Retry-After", retryAfter);
    keepAlive_ = false;
    head_ = false;
    Write();
  }

 private:
  void ReadHeader() {
    // A parser handles one message, so each request gets a new one; buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    parser_->body_limit(server_.limits.maxBody);
    // One deadline for the whole request, from here to its last byte.
    Arm(server_.limits.requestDeadline);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](error_code ec, size_t) {
                               self->OnHeader(ec);
                             });
  }

  void OnHeader(error_code ec) {
    if (ec) return Failed(ec);
    // Memory for the body is taken before it comes, by the length it
    // claims (at most the limit): many bodies at once wait their turn.
    if (!Reserve(parser_->chunked() ? server_.limits.maxBody : parser_->content_length().value_or(0)))
      return Refuse(503, "the board is taking in too much at once; try again soon", "5");
    const auto& m = parser_->get();
    if (beast::iequals(m[bhttp::field::expect], "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(stream_, asio::buffer(kContinue),
                        [self = shared_from_this()](error_code e, size_t) {
                          if (e) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](error_code ec, size_t) {
                        if (ec) return self->Failed(ec);
                        self->Disarm();
                        self->Dispatch();
                      });
  }

  // Past the deadline the socket's wait is cancelled and `late_` says why.
  void Arm(std::chrono::milliseconds after) {
    late_ = false;
    deadline_.expires_after(after);
    // A timer that has already fired can no longer be cancelled and reports no error. Its captured
    // phase then differs from phase_, which each Arm and Disarm raises, so it cannot cancel a
    // later operation.
    deadline_.async_wait([self = shared_from_this(), phase = ++phase_](error_code ec) {
      if (ec || phase != self->phase_) return;
      self->late_ = true;
      error_code ignored;
      self->stream_.cancel(ignored);
    });
  }

  void Disarm() {
    ++phase_;
    deadline_.cancel();
  }

  bool Reserve(size_t bytes) {
    if (bytes == 0) return true;
    // Added first and checked afterwards, so two sessions cannot both claim the same last room.
    // With a limit of 100 and 90 taken, a claim of 20 makes 110 and is taken back.
    if (server_.bodyBytes.fetch_add(bytes) + bytes > server_.limits.bodyMemory) {
      server_.bodyBytes -= bytes;
      return false;
    }
    reserved_ = bytes;
    return true;
  }

  // Zeroing reserved_ lets both Write and the destructor call this: the second call gives back
  // nothing.
  void Unreserve() {
    server_.bodyBytes -= reserved_;
    reserved_ = 0;
  }

  void Failed(error_code ec) {
    // Checked first, because the deadline's cancel arrives as operation_aborted, which further
    // down closes without an answer.
    if (late_) {
      // An idle connection just ends; a request begun is told why.
      if (!parser_->got_some() && buffer_.size() == 0) return Close();
      return Refuse(408, "the request took too long");
    }
    if (ec == bhttp::error::body_limit) return Refuse(413, "the body is larger than 1 MiB");
    if (ec == bhttp::error::header_limit) return Refuse(431, "the headers are too large");
    if (ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
        ec == bhttp::error::partial_message)
      return Close();
    Refuse(400, "not a request the board understands");
  }

  void Dispatch() {
    auto& m = parser_->get();
    req_ = {};
    out_ = {};
    keepAlive_ = m.keep_alive();
    head_ = m.method() == bhttp::verb::head;
    // The handler sees HEAD as GET and builds the full answer, from which Write takes the length.
    req_.method = head_ ? "GET" : std::string(m.method_string());
    const auto target = m.target();
    if (!ParseTarget(std::string_view(target.data(), target.size()), req_))
      return Refuse(400, "the path is not well formed");
    for (const auto& field : m) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      req_.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    req_.body = std::move(m.body());
    req_.peer = address_;
    req_.client = Client();
    // The first try runs on the I/O thread, where the handler may not block. False sends the same
    // req_ and out_ to the pool for a second call; no deadline is armed and no socket operation
    // pending meanwhile, so one thread at a time uses the session.
    if (Handle(false)) return Write();
    asio::post(server_.pool, [self = shared_from_this()] {
      self->Handle(true);
      asio::post(self->stream_.get_executor(), [self] { self->Write(); });
    });
  }

  // The last address of X-Forwarded-For is the one the proxy itself saw.
  std::string Client() const {
    // The header counts only when a listed proxy sent it; for other peers the connection's own
    // address stands.
    if (!server_.Proxy(address_)) return address_;
    std::string forwarded = req_.Header("x-forwarded-for");
    const size_t comma = forwarded.rfind(',');
    if (comma != std::string::npos) forwarded.erase(0, comma + 1);
    // If only blanks are left the whole text goes, the parse below fails and the proxy's own
    // address is used.
    forwarded.erase(0, forwarded.find_first_not_of(" \t"));
    forwarded.erase(forwarded.find_last_not_of(" \t") + 1);
    error_code ec;
    const auto a = asio::ip::make_address(forwarded, ec);
    return ec ? address_ : Normal(a);
  }

  bool Handle(bool mayBlock) {
    try {
      return server_.handler(req_, out_, mayBlock);
    } catch (const std::exception& error) {
      std::cerr << "grimblewheel-board: " << error.what() << "\n";
      out_ = {};
      out_.status = 500;
      out_.body = ErrorBody("the board failed; try again");
      // An exception counts as an answer, so a failed first try is not repeated on the pool.
      return true;
    }
  }

  void Write() {
    // The body and its share of the memory are given up before sending, so a client that reads
    // slowly does not hold them.
    req_.body = std::string();
    Unreserve();
    res_ = {};
    res_.version(11);
    res_.result(static_cast<unsigned>(out_.status));
    if (!out_.type.empty() && (!out_.body.empty() || out_.status < 300 || out_.status >= 400))
      res_.set(bhttp::field::content_type, out_.type);
    for (auto& [name, value] : out_.headers) res_.insert(name, value);
    for (const auto& [name, value] : server_.limits.headers) res_.insert(name, value);
    res_.body() = std::move(out_.body);
    res_.keep_alive(keepAlive_ && !server_.stopping);
    // Sets Content-Length from the body, so it must come after the body is assigned and before
    // HEAD clears it.
    res_.prepare_payload();
    if (head_) res_.body().clear();  // the length stays that of the GET's body
    Arm(server_.limits.writeDeadline);
    bhttp::async_write(stream_, res_, [self = shared_from_this()](error_code ec, size_t) {
      self->Disarm();
      if (ec) return self->Close();
      if (!self->res_.keep_alive()) return self->Linger();
      self->ReadHeader();
    });
  }

  // Closing with unread bytes would reset the connection before the client
  // read the answer: the board stops sending and reads what is left for a
  // moment first.
  void Linger() {
    error_code ec;
    stream_.shutdown(tcp::socket::shutdown_send, ec);
    // Armed once for the whole drain and not for each read, so a client that keeps sending is cut
    // off after 2 seconds.
    Arm(std::chrono::milliseconds(2000));
    Drain();
  }

  void Drain() {
    stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](error_code ec, size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    error_code ec;
    Disarm();
    stream_.close(ec);
  }

  Server::Impl& server_;
  tcp::socket stream_;
  asio::steady_timer deadline_;
  unsigned phase_ = 0;
  bool late_ = false;
  std::string address_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  bhttp::response<bhttp::string_body> res_;
  Request req_;
  Response out_;
  bool keepAlive_ = false, head_ = false;
  size_t reserved_ = 0;  // of the board's memory for bodies
  std::array<char, 4096> drain_;
};

}  // namespace

void Server::Impl::Accept() {
  // Each socket gets a strand of its own, as several threads may run ioc.
  acceptor.async_accept(asio::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
    if (stopping || !acceptor.is_open()) return;
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
        ec == asio::error::no_memory) {
      // Out of descriptors: the connections waiting in the backlog are
      // taken once some have closed.
      retry.expires_after(std::chrono::milliseconds(50));
      // Accepting again at once would fail at once and keep a thread spinning.
      retry.async_wait([this](error_code) { if (!stopping) Accept(); });
      return;
    }
    if (!ec) Admit(std::move(socket));
    Accept();
  });
}

void Server::Impl::Admit(tcp::socket socket) {
  error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return;
  std::string address = Normal(peer.address());
  bool tooMany = false, busy = false;
  {
    std::lock_guard lock(mutex);
    int& n = perAddress[address];
    // n is compared before this connection is added: with a limit of 8, the ninth is refused. A
    // proxy carries many clients and is exempt, but its connections still count towards the total.
    tooMany = n >= limits.perAddress && !Proxy(address);
    ++n;
  }
  busy = ++open > limits.connections;
  auto session = std::make_shared<Session>(*this, std::move(socket), std::move(address));
  // A refused connection is a session too, so that it gets an answer and its destructor gives the
  // counts back.
  if (tooMany) return session->Refuse(503, "too many connections from this address");
  if (busy) return session->Refuse(503, "the board is busy; try again soon");
  session->Start();
}

void Server::Impl::Release(const std::string& address) {
  --open;
  std::lock_guard lock(mutex);
  auto it = perAddress.find(address);
  // Entries that reach zero are erased, so the map does not grow with every address ever seen.
  if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
}

Server::Server(Limits limits, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(limits), std::move(handler))) {}

Server::~Server() {
  // The pool's threads must have ended before Impl's members, which their tasks use, are
  // destroyed.
  impl_->pool.stop();
  impl_->pool.join();
}

// Returns the bound port, which for port 0 is the one the system chose, or -1 with the reason in
// error.
int Server::Listen(std::string& error) {
  Impl& s = *impl_;
  error_code ec;
  tcp::endpoint endpoint;
  const auto address = asio::ip::make_address(s.limits.host, ec);
  if (!ec) {
    endpoint = {address, static_cast<unsigned short>(s.limits.port)};
  } else {
    tcp::resolver resolver(s.ioc);
    const auto found = resolver.resolve(s.limits.host, std::to_string(s.limits.port), ec);
    if (ec || found.empty()) {
      error = "cannot find the address " + s.limits.host;
      return -1;
    }
    endpoint = *found.begin();
  }
  // SO_REUSEADDR only: a second board on a port in use fails to bind
  // rather than sharing the connections with the first.
  if (!s.acceptor.open(endpoint.protocol(), ec))
    s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  // ec carries a failure through to the end: bind and listen run only while it is clear.
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(s.limits.backlog, ec);
  if (ec) {
    error = ec == asio::error::address_in_use ? "address in use" : ec.message();
    return -1;
  }
  return s.acceptor.local_endpoint().port();
}

void Server::Run() {
  Impl& s = *impl_;
  // Comes before run(), which would return at once with no work pending.
  s.Accept();
  // A failure inside one connection's handler (out of memory) ends that
  // handler, not the thread that serves every other connection.
  const auto serve = [&s] {
    for (;;) {
      try {
        s.ioc.run();
        return;
      } catch (const std::exception& error) {
        std::cerr << "grimblewheel-board: " << error.what() << "\n";
      }
    }
  };
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread serves too: a limit of 4 starts 3 threads here.
  for (int i = 1; i < s.limits.threads; ++i) threads.emplace_back(serve);
  serve();
  for (std::thread& t : threads) t.join();
  // Handlers still running on the pool finish before Run returns.
  s.pool.join();
}

void Server::Stop() {
  Impl& s = *impl_;
  // Set before ioc stops, so handlers that still run neither accept again nor keep their
  // connection open.
  s.stopping = true;
  asio::post(s.ioc, [&s] {
    error_code ec;
    s.acceptor.close(ec);
    s.retry.cancel();
  });
  s.ioc.stop();
}

int Server::OpenConnections() const { return impl_->open; }

}  // namespace board::http
