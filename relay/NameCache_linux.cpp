/*
 * Resolves names through the system and keeps each successful answer in a map that a mutex guards
 * for the threads sharing it. An outdated entry stays until a new look-up overwrites it.
 */
#include "relay/NameCache_linux.h"

#include <cstring>
#include <netdb.h>

std::vector<NameCache::Address> NameCache::Lookup(const std::string& host, int port) {
    const std::string key = host + "|" + std::to_string(port);
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = entries_.find(key);
            known != entries_.end() && known->second.until > now)
            return known->second.addresses;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The mutex is not held here, since a look-up can block for long; two threads may ask for the
    // same name at once, and the later one sets the entry.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return {};
    std::vector<Address> addresses;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        if (address->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address entry;
        std::memcpy(&entry.address, address->ai_addr, address->ai_addrlen);
        entry.size = address->ai_addrlen;
        entry.family = address->ai_family;
        addresses.push_back(entry);
    }
    freeaddrinfo(found);
    const std::lock_guard lock(mutex_);
    // Time counts from before the look-up: after one that took 5 s, the entry lasts 55 s more.
    entries_[key] = Entry{now + KeepFor, addresses};
    return addresses;
}
