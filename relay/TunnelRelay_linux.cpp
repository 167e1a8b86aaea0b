#include "relay/TunnelRelay.h"

#include "base/RuntimeError.h"
#include "relay/ConnectRequest.h"
#include "relay/NameCache_linux.h"
#include "relay/PeerUser_linux.h"
#include "relay/TlsRecordStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int HeadTimeoutMs = 30'000;
constexpr int ConnectTimeoutMs = 30'000;
constexpr size_t MaxHeadBytes = 16 * 1024;
constexpr size_t ChunkBytes = 64 * 1024;
// An answer still coming in looks like an answered connection; one quiet this long is taken as
// answered. A connection not yet this quiet is never ended, only kept from its next request.
constexpr std::chrono::milliseconds QuietTime{1000};
// The engine writes a request on a connection it opened for it as soon as the handshake is done;
// a first request that comes later took a connection opened ahead, from the engine's pool, which
// the engine counts as reused.
constexpr std::chrono::milliseconds OpenedForItsRequest{50};
// In TLS 1.3 the site's session tickets follow the handshake as application data, a round trip
// after the engine's Finished, which the engine sends with its first request: the tickets may
// come after that request and look like its answer. The site's first word this soon after the
// handshake proves no answer, so it never lets a quiet tunnel end; an answer that came with the
// tickets only keeps its tunnel from the next request.
constexpr std::chrono::milliseconds TicketTime{1000};

using Clock = std::chrono::steady_clock;

constexpr std::string_view Established = "HTTP/1.1 200 Connection established\r\n\r\n";
constexpr std::string_view NotAllowed =
    "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Every byte, or false; a peer gone raises no SIGPIPE.
bool SendAll(int fd, const void* bytes, size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        size -= size_t(sent);
    }
    return true;
}

bool Send(int fd, std::string_view text) {
    return SendAll(fd, text.data(), text.size());
}

// Ends a connection with a reset rather than a close, as the site did.
void ResetOnClose(int fd) {
    const linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

int PollOne(int fd, short events, int timeoutMs) {
    pollfd one{fd, events, 0};
    int ready;
    while ((ready = poll(&one, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready;
}

// A request's or an answer's head, up to its empty line; false when the peer went first or took
// too long.
bool ReadHead(int fd, std::string& head) {
    char byte;
    while (head.size() < MaxHeadBytes) {
        if (PollOne(fd, POLLIN, HeadTimeoutMs) <= 0)
            return false;
        // Byte by byte: what follows the head is the tunnel's, not ours.
        const ssize_t got = recv(fd, &byte, 1, 0);
        if (got <= 0)
            return false;
        head += byte;
        if (HeadLength(head))
            return true;
    }
    return false;
}

// A connected socket to host:port, or -1; gives up when the engine leaves meanwhile.
int ConnectTo(NameCache& names, const std::string& host, int port, int engineFd) {
    int connected = -1;
    for (const NameCache::Address& address : names.Lookup(host, port)) {
        const int fd = socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.size) != 0 &&
            errno != EINPROGRESS) {
            close(fd);
            continue;
        }
        pollfd watched[2] = {{fd, POLLOUT, 0}, {engineFd, POLLIN, 0}};
        int ready;
        while ((ready = poll(watched, 2, ConnectTimeoutMs)) < 0 && errno == EINTR) {
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (ready > 0 && watched[1].revents == 0 && (watched[0].revents & POLLOUT) &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            connected = fd;
            break;
        }
        close(fd);
        if (watched[1].revents != 0)
            break;
    }
    if (connected >= 0) {
        const int on = 1;
        setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return connected;
}

} // namespace

struct TunnelRelay::State {
    HostResolverRules rules;
    UpstreamLookup upstream;
    NameCache names;

    // One engine connection. Its descriptors are closed only once it has left the list, so that
    // the relay may shut them down (never close them) from another thread while it is there.
    struct Tunnel {
        int engine = -1;
        int site = -1;
        bool established = false;
        // Ended by the relay: nothing more passes.
        bool ended = false;
        // The TLS handshake is over: the engine has sent its first application data. In TLS 1.3
        // that record is the engine's Finished, after the site's sealed handshake records; in
        // TLS 1.2 the handshake has none, and it is the first request.
        bool handshakeDone = false;
        Clock::time_point handshakeDoneAt;
        // The site spoke application data before the engine's first: TLS 1.3's sealed handshake.
        bool tls13 = false;
        // The site's first application data after the handshake has come: its tickets, perhaps.
        bool ticketsPassed = false;
        bool siteSpoke = false;
        // Whose application data came last, and whether the engine has sent a request.
        enum class Spoke { Nobody, Engine, Site } lastSpoke = Spoke::Nobody;
        // What the site sent since the engine's last request is more than the tickets may be.
        bool surelyAnswered = false;
        bool engineSpoke = false;
        Clock::time_point lastFromSite;
        // Whatever last passed, either way.
        Clock::time_point lastActivity;
        // Busy when a request that must not go twice left: ended when the next request begins.
        bool refuseNextRequest = false;
        TlsRecordStream fromEngine;
        TlsRecordStream fromSite;

        ~Tunnel() {
            if (site >= 0)
                close(site);
            if (engine >= 0)
                close(engine);
        }
        // Answered, nothing since: the engine may reuse it for its next request.
        bool Answered() const { return engineSpoke && lastSpoke == Spoke::Site; }
        // Answered beyond doubt: once quiet, it carries nothing on its way.
        bool SurelyAnswered() const { return Answered() && surelyAnswered; }
        // Handshake done, no request yet: opened ahead, in the engine's pool, which counts it
        // as reused as well.
        bool Unused() const { return handshakeDone && !engineSpoke; }
    };

    std::mutex mutex;
    std::list<std::shared_ptr<Tunnel>> tunnels;
    bool stopping = false;
    Tally tally;

    // Before a request that must not go twice: quiet answered tunnels end, the others carry no
    // new request. Under the mutex.
    void KeepFromTheNextRequest(Clock::time_point now);
    void Serve(const std::shared_ptr<Tunnel>& tunnel);
    bool Establish(Tunnel& tunnel);
    void Pipe(Tunnel& tunnel);
    // The engine's next bytes: how many of them go on, and false when the tunnel ends after them.
    bool FromEngine(Tunnel& tunnel, const unsigned char* bytes, size_t size, size_t& forward);
    void FromSite(Tunnel& tunnel, const unsigned char* bytes, size_t size);
};

TunnelRelay::TunnelRelay(HostResolverRules rules, UpstreamLookup upstream)
    : state_(std::make_shared<State>()) {
    state_->rules = std::move(rules);
    state_->upstream = std::move(upstream);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        throw ERuntimeError(QString("The connection relay cannot listen on loopback: %1")
                                .arg(QString::fromLocal8Bit(strerror(error))));
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([state = state_, fd] {
        const uid_t self = getuid();
        while (true) {
            const int accepted = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE ||
                    errno == ENOBUFS || errno == ENOMEM)
                    continue;
                break;
            }
            auto tunnel = std::make_shared<State::Tunnel>();
            tunnel->engine = accepted;
            // Another user's process on this machine gets nothing through the cashier's relay.
            if (LoopbackPeerUser(accepted) != self)
                continue;
            const int on = 1;
            setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            {
                const std::lock_guard lock(state->mutex);
                if (state->stopping)
                    break;
                state->tunnels.push_back(tunnel);
            }
            std::thread([state, tunnel] { state->Serve(tunnel); }).detach();
        }
        close(fd);
    });
    listenFd_ = fd;
}

TunnelRelay::~TunnelRelay() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        for (const auto& tunnel : state_->tunnels) {
            tunnel->ended = true;
            shutdown(tunnel->engine, SHUT_RDWR);
            if (tunnel->site >= 0)
                shutdown(tunnel->site, SHUT_RDWR);
        }
    }
    // Wakes the acceptor, which closes the socket as it leaves.
    shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
}

void TunnelRelay::BeforeUnrepeatableRequest() {
    const std::lock_guard lock(state_->mutex);
    state_->KeepFromTheNextRequest(Clock::now());
}

void TunnelRelay::State::KeepFromTheNextRequest(Clock::time_point now) {
    for (const auto& tunnel : tunnels) {
        if (!tunnel->established || tunnel->ended)
            continue;
        if ((tunnel->SurelyAnswered() || tunnel->Unused()) &&
            now - tunnel->lastFromSite >= QuietTime) {
            // The engine sees the close before it looks for a connection to reuse.
            tunnel->ended = true;
            shutdown(tunnel->engine, SHUT_RDWR);
            shutdown(tunnel->site, SHUT_RDWR);
            ++tally.ended;
        } else {
            tunnel->refuseNextRequest = true;
        }
    }
}

TunnelRelay::Tally TunnelRelay::Counts() const {
    const std::lock_guard lock(state_->mutex);
    return state_->tally;
}

void TunnelRelay::State::Serve(const std::shared_ptr<Tunnel>& tunnel) {
    if (Establish(*tunnel))
        Pipe(*tunnel);
    const std::lock_guard lock(mutex);
    tunnels.remove(tunnel);
}

bool TunnelRelay::State::Establish(Tunnel& tunnel) {
    std::string head;
    if (!ReadHead(tunnel.engine, head))
        return false;
    const std::optional<ConnectRequest> request = ConnectRequest::Parse(head);
    if (!request) {
        Send(tunnel.engine, NotAllowed);
        return false;
    }
    int site = -1;
    if (const std::optional<UpstreamProxy> proxy = upstream(request->host, request->port)) {
        // The desktop's proxy resolves the site's name, as it would for the engine.
        const HostResolverRules::Answer answer = rules.Map(proxy->host, proxy->port);
        if (answer.kind != HostResolverRules::Answer::Kind::NotFound) {
            const bool mapped = answer.kind == HostResolverRules::Answer::Kind::Mapped;
            site = ConnectTo(names, mapped ? answer.endpoint.host : proxy->host,
                             mapped ? answer.endpoint.port : proxy->port, tunnel.engine);
        }
        const std::string target =
            (request->host.find(':') != std::string::npos ? "[" + request->host + "]"
                                                          : request->host) +
            ":" + std::to_string(request->port);
        std::string connect = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        if (!proxy->authorization.empty())
            connect += "Proxy-Authorization: " + proxy->authorization + "\r\n";
        connect += "\r\n";
        std::string answerHead;
        if (site >= 0 && (!Send(site, connect) || !ReadHead(site, answerHead) ||
                          (!answerHead.starts_with("HTTP/1.1 200 ") &&
                           !answerHead.starts_with("HTTP/1.0 200 ")))) {
            close(site);
            site = -1;
        }
    } else {
        const HostResolverRules::Answer answer = rules.Map(request->host, request->port);
        if (answer.kind == HostResolverRules::Answer::Kind::Mapped)
            site = ConnectTo(names, answer.endpoint.host, answer.endpoint.port, tunnel.engine);
        else if (answer.kind == HostResolverRules::Answer::Kind::Unchanged)
            site = ConnectTo(names, request->host, request->port, tunnel.engine);
    }
    if (site < 0) {
        // Answered as a site that went away: the engine shows its own error page, with its
        // reload button, as for a site it could not reach itself (a proxy's refusal would be
        // a page without one).
        Send(tunnel.engine, Established);
        ResetOnClose(tunnel.engine);
        return false;
    }
    {
        const std::lock_guard lock(mutex);
        tunnel.site = site;
        if (tunnel.ended) {
            shutdown(site, SHUT_RDWR);
            return false;
        }
        tunnel.established = true;
        ++tally.opened;
    }
    return Send(tunnel.engine, Established);
}

bool TunnelRelay::State::FromEngine(Tunnel& tunnel, const unsigned char* bytes, size_t size,
                                    size_t& forward) {
    forward = size;
    const Clock::time_point now = Clock::now();
    for (const size_t start : tunnel.fromEngine.Feed(bytes, size)) {
        if (!tunnel.handshakeDone) {
            tunnel.handshakeDone = true;
            tunnel.handshakeDoneAt = now;
            tunnel.tls13 = tunnel.siteSpoke;
            if (tunnel.tls13)
                continue;
        }
        const bool openedAhead =
            !tunnel.engineSpoke && now - tunnel.lastActivity > OpenedForItsRequest;
        if ((tunnel.Answered() || openedAhead) && tunnel.refuseNextRequest) {
            // A new request on a connection that was busy when a request that must not go twice
            // left, perhaps that very request: it never reaches the site, and the engine, seeing
            // a reused connection fail, sends it again on a fresh one.
            forward = start;
            tunnel.ended = true;
            ++tally.refused;
            // The engine sends it again without asking the program first: the connections it
            // opened since, ahead, may be its next choice, and it counts them as reused too.
            for (const auto& other : tunnels)
                other->refuseNextRequest = true;
            return false;
        }
        tunnel.engineSpoke = true;
        tunnel.lastSpoke = Tunnel::Spoke::Engine;
        tunnel.surelyAnswered = false;
    }
    tunnel.lastActivity = now;
    return true;
}

void TunnelRelay::State::FromSite(Tunnel& tunnel, const unsigned char* bytes, size_t size) {
    const Clock::time_point now = Clock::now();
    tunnel.lastFromSite = tunnel.lastActivity = now;
    if (!tunnel.fromSite.Feed(bytes, size).empty()) {
        tunnel.siteSpoke = true;
        tunnel.lastSpoke = Tunnel::Spoke::Site;
        const bool mayBeTickets =
            tunnel.tls13 && !tunnel.ticketsPassed && now - tunnel.handshakeDoneAt < TicketTime;
        if (tunnel.tls13)
            tunnel.ticketsPassed = true;
        if (!mayBeTickets)
            tunnel.surelyAnswered = true;
    }
}

void TunnelRelay::State::Pipe(Tunnel& tunnel) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[ChunkBytes]);
    pollfd watched[2] = {{tunnel.engine, POLLIN, 0}, {tunnel.site, POLLIN, 0}};
    while (true) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int side = 0; side < 2; ++side) {
            if (watched[side].revents == 0)
                continue;
            const int from = watched[side].fd;
            const int to = watched[1 - side].fd;
            const ssize_t got = recv(from, buffer.get(), ChunkBytes, 0);
            if (got <= 0) {
                // The site reset the connection: so is the engine's end, so that the engine
                // sees what it would have seen without the relay.
                if (got < 0 && errno == ECONNRESET && from == tunnel.site)
                    ResetOnClose(tunnel.engine);
                return;
            }
            size_t forward = size_t(got);
            bool goOn = true;
            {
                const std::lock_guard lock(mutex);
                if (tunnel.ended)
                    return;
                if (from == tunnel.engine)
                    goOn = FromEngine(tunnel, buffer.get(), size_t(got), forward);
                else
                    FromSite(tunnel, buffer.get(), size_t(got));
            }
            if (forward > 0 && !SendAll(to, buffer.get(), forward))
                return;
            if (!goOn) {
                ResetOnClose(tunnel.engine);
                return;
            }
        }
    }
}
