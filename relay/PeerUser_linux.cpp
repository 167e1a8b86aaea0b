/*
 * Asks the kernel over a netlink socket which user owns the other end of an accepted TCP
 * connection. It reads both addresses of the accepted socket, swaps their roles to describe the
 * peer's own socket, then sends one query and reads one answer. A step that fails gives none,
 * which the relay's acceptor treats like another user.
 */
#include "relay/PeerUser_linux.h"

#include "base/FileDescriptor_linux.h"

#include <arpa/inet.h>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::optional<uid_t> LoopbackPeerUser(int acceptedFd) {
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(acceptedFd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(acceptedFd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        local.ss_family != peer.ss_family)
        return std::nullopt;

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag the kernel looks up the one socket that the id names instead of listing
    // its table.
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = static_cast<__u8>(peer.ss_family);
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0U;
    // The peer's socket: its own address is our peer's, its destination our address.
    inet_diag_sockid& id = query.request.id;
    // Says that no cookie is known; the kernel would otherwise compare the value with the socket's
    // own cookie.
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (peer.ss_family != AF_INET)
        return std::nullopt;
    const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
    const auto& l = reinterpret_cast<const sockaddr_in&>(local);
    // Ports and addresses stay in network byte order, which both structures use. With the engine
    // on port 50000 and the relay on 8080, the source is 50000 and the destination 8080.
    id.idiag_sport = p.sin_port;
    id.idiag_dport = l.sin_port;
    std::memcpy(id.idiag_src, &p.sin_addr, sizeof p.sin_addr);
    std::memcpy(id.idiag_dst, &l.sin_addr, sizeof l.sin_addr);

    const FileDescriptor diag(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag.get() < 0)
        return std::nullopt;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(diag.get(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof query))
        return std::nullopt;
    alignas(nlmsghdr) char answer[8192];
    const ssize_t size = recv(diag.get(), answer, sizeof answer, 0);
    if (size <= 0)
        return std::nullopt;
    const auto* message = reinterpret_cast<const nlmsghdr*>(answer);
    // The kernel reports a failure, such as no socket found, as a message of another type, whose
    // body is no inet_diag_msg; the type must be checked before the body is read.
    if (!NLMSG_OK(message, static_cast<size_t>(size)) || message->nlmsg_type != SOCK_DIAG_BY_FAMILY)
        return std::nullopt;
    return static_cast<const inet_diag_msg*>(NLMSG_DATA(message))->idiag_uid;
}
