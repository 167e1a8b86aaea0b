#pragma once
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <vector>

// The addresses of the names the relay has looked up, kept for a minute as the engine's own
// cache keeps them, so that a new connection to a site costs no name look-up of its own. A name
// that is not found is asked again next time.
class NameCache {
public:
    struct Address {
        sockaddr_storage address{};
        socklen_t size = 0;
        int family = 0;
    };
    static constexpr std::chrono::seconds KeepFor{60};

    // The system's addresses for host and port, in its order; none when it knows none.
    std::vector<Address> Lookup(const std::string& host, int port);

private:
    struct Entry {
        std::chrono::steady_clock::time_point until;
        std::vector<Address> addresses;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};
