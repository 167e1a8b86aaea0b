#pragma once
#include "relay/HostResolverRules.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// A proxy on loopback through which the engine opens its https:// connections: each one a
// tunnel that carries the engine's TLS bytes unchanged to the site and back (the relay sees no
// content and checks no certificate), so that the program can tell the engine's keep-alive
// connections apart and end them.
//
// Why: the engine sends a request again, whatever its method, when a connection it reused fails
// before the answer's headers, so a form posted on a kept-alive connection that the site (or a
// load balancer) resets after reading it reaches the site twice or more. A request on a fresh
// connection is never sent again. So before a request that must not be sent twice leaves, the
// relay ends every idle tunnel (answered, and quiet for a moment: the engine never reuses a
// connection it has seen closed) and lets no other one carry a new request (it is ended before
// that request's first byte reaches the site, and the engine sends the request again, on a
// fresh connection). An answer still coming in is never cut.
//
// Tunnels are told apart only by the direction of their TLS application-data records: a tunnel
// carries one request at a time, so the engine must speak HTTP/1.1 through it.
//
// Only processes of the program's own user may use it. Hosts are resolved as the engine would
// (its --host-resolver-rules), or handed to the desktop's own proxy where one is set.
class TunnelRelay {
public:
    struct UpstreamProxy {
        std::string host;
        int port = 0;
        std::string authorization; // a Proxy-Authorization value, or empty
    };
    // The desktop's proxy for https://host:port, if one is set.
    using UpstreamLookup =
        std::function<std::optional<UpstreamProxy>(const std::string& host, int port)>;

    // Listens on 127.0.0.1, on a port of the system's choosing. Raises ERuntimeError when it
    // cannot.
    TunnelRelay(HostResolverRules rules, UpstreamLookup upstream);
    ~TunnelRelay();
    TunnelRelay(const TunnelRelay&) = delete;
    TunnelRelay& operator=(const TunnelRelay&) = delete;

    int Port() const { return port_; }

    // Called before a request that must not be sent twice leaves the engine, before the engine
    // chooses its connection.
    void BeforeUnrepeatableRequest();

    struct Tally {
        int opened = 0;  // tunnels that reached their site
        int ended = 0;   // idle tunnels ended before a request that must not go twice
        int refused = 0; // busy tunnels ended as a new request began on them
    };
    Tally Counts() const;

private:
    // What the tunnels' threads share with the relay; each holds it, so that one still busy
    // (in a name look-up, say) when the relay goes finds it there.
    struct State;

    std::shared_ptr<State> state_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};
