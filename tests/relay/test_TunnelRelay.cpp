#include "relay/TunnelRelay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A socket that closes when it goes.
struct Socket {
    int fd = -1;
    explicit Socket(int f = -1) : fd(f) {}
    Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Socket() {
        if (fd >= 0)
            close(fd);
    }
};

Socket Listener(int& port) {
    Socket listener(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener.fd, 8), 0);
    getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return listener;
}

Socket ConnectTo(int port) {
    Socket connection(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    EXPECT_EQ(connect(connection.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return connection;
}

bool Readable(int fd, int timeoutMs = 5000) {
    pollfd one{fd, POLLIN, 0};
    return poll(&one, 1, timeoutMs) == 1;
}

// What arrives within a moment: the bytes, or "<closed>" / "<reset>" when the peer went.
std::string Receive(int fd, size_t size) {
    std::string got;
    while (got.size() < size) {
        if (!Readable(fd))
            return got + "<nothing more>";
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, size - got.size()), 0);
        if (n == 0)
            return got + "<closed>";
        if (n < 0)
            return got + (errno == ECONNRESET ? "<reset>" : "<error>");
        got.append(buffer, size_t(n));
    }
    return got;
}

// The end of a connection, once whatever was on its way has been read.
std::string End(int fd) {
    const std::string rest = Receive(fd, 1 << 20);
    const size_t mark = rest.find('<');
    return mark == std::string::npos ? rest : rest.substr(mark);
}

void SendText(int fd, const std::string& text) {
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}

// A TLS record of application data: what a request or an answer looks like from outside.
std::string ApplicationData(const std::string& content) {
    return std::string{23, 3, 3, char(content.size() >> 8), char(content.size() & 0xff)} + content;
}

constexpr char Established[] = "HTTP/1.1 200 Connection established\r\n\r\n";

class TunnelRelayTest : public testing::Test {
protected:
    void SetUp() override {
        site_ = Listener(sitePort_);
        proxy_ = Listener(proxyPort_);
        // A port nothing listens on: connections to it are refused.
        Listener(closedPort_);
        relay_ = std::make_unique<TunnelRelay>(
            HostResolverRules::Parse(
                "MAP site.test:443 127.0.0.1:" + std::to_string(sitePort_) +
                ", MAP proxy.test:3128 127.0.0.1:" + std::to_string(proxyPort_) +
                ", MAP closed.test:443 127.0.0.1:" + std::to_string(closedPort_) +
                ", EXCLUDE localhost, MAP * ~NOTFOUND"),
            [this](const std::string& host, int port) {
                return upstream_ ? upstream_(host, port) : std::nullopt;
            });
    }

    // A tunnel to site.test as the engine opens one: the engine's end and the site's.
    std::pair<Socket, Socket> OpenTunnel() {
        Socket engine = ConnectTo(relay_->Port());
        SendText(engine.fd, "CONNECT site.test:443 HTTP/1.1\r\nHost: site.test:443\r\n\r\n");
        EXPECT_TRUE(Readable(site_.fd));
        Socket site(accept(site_.fd, nullptr, nullptr));
        EXPECT_EQ(Receive(engine.fd, sizeof Established - 1), Established);
        return {std::move(engine), std::move(site)};
    }

    // One request and its answer.
    void Exchange(const Socket& engine, const Socket& site, const std::string& what) {
        SendText(engine.fd, ApplicationData("request " + what));
        EXPECT_EQ(Receive(site.fd, 5 + 8 + what.size()), ApplicationData("request " + what));
        SendText(site.fd, ApplicationData("answer " + what));
        EXPECT_EQ(Receive(engine.fd, 5 + 7 + what.size()), ApplicationData("answer " + what));
    }

    int sitePort_ = 0;
    Socket site_;
    // The desktop's proxy, for the tests that set one.
    int proxyPort_ = 0;
    Socket proxy_;
    int closedPort_ = 0;
    TunnelRelay::UpstreamLookup upstream_;
    std::unique_ptr<TunnelRelay> relay_;
};

TEST_F(TunnelRelayTest, CarriesRequestsAndAnswersBothWaysOnAKeptConnection) {
    auto [engine, site] = OpenTunnel();
    Exchange(engine, site, "one");
    Exchange(engine, site, "two");
    EXPECT_EQ(relay_->Counts().opened, 1);
}

TEST_F(TunnelRelayTest, AnIdleTunnelEndsBeforeAnUnrepeatableRequestLeaves) {
    auto [engine, site] = OpenTunnel();
    Exchange(engine, site, "page");
    // The cashier fills the form in.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    relay_->BeforeUnrepeatableRequest();
    EXPECT_EQ(End(engine.fd), "<closed>");
    EXPECT_EQ(End(site.fd), "<closed>");
    EXPECT_EQ(relay_->Counts().ended, 1);
}

TEST_F(TunnelRelayTest, ABusyTunnelFinishesItsRequestButCarriesNoNewOne) {
    auto [engine, site] = OpenTunnel();
    SendText(engine.fd, ApplicationData("slow request"));
    EXPECT_EQ(Receive(site.fd, 17), ApplicationData("slow request"));
    relay_->BeforeUnrepeatableRequest();
    // The answer under way still arrives.
    SendText(site.fd, ApplicationData("slow answer"));
    EXPECT_EQ(Receive(engine.fd, 16), ApplicationData("slow answer"));
    // The next request (the form, perhaps) never reaches the site: the engine sees its reused
    // connection fail and sends the request on a fresh one.
    SendText(engine.fd, ApplicationData("form"));
    EXPECT_EQ(End(site.fd), "<closed>");
    EXPECT_NE(End(engine.fd), "<nothing more>");
    EXPECT_EQ(relay_->Counts().refused, 1);
    EXPECT_EQ(relay_->Counts().ended, 0);
}

TEST_F(TunnelRelayTest, AnAnswerStillComingInIsNotCutButItsTunnelTakesNoNewRequest) {
    auto [engine, site] = OpenTunnel();
    SendText(engine.fd, ApplicationData("page"));
    EXPECT_EQ(Receive(site.fd, 9), ApplicationData("page"));
    SendText(site.fd, ApplicationData("first half"));
    EXPECT_EQ(Receive(engine.fd, 15), ApplicationData("first half"));
    relay_->BeforeUnrepeatableRequest();
    SendText(site.fd, ApplicationData("second half"));
    EXPECT_EQ(Receive(engine.fd, 16), ApplicationData("second half"));
    SendText(engine.fd, ApplicationData("form"));
    EXPECT_EQ(End(site.fd), "<closed>");
    EXPECT_EQ(relay_->Counts().ended, 0);
    EXPECT_EQ(relay_->Counts().refused, 1);
}

// TLS 1.3 as the engine and a site speak it: the site's sealed handshake records, the engine's
// Finished, the site's session tickets.
void Tls13Handshake(const Socket& engine, const Socket& site) {
    SendText(site.fd, ApplicationData("sealed handshake"));
    EXPECT_EQ(Receive(engine.fd, 21), ApplicationData("sealed handshake"));
    SendText(engine.fd, ApplicationData("finished"));
    EXPECT_EQ(Receive(site.fd, 13), ApplicationData("finished"));
    SendText(site.fd, ApplicationData("ticket"));
    EXPECT_EQ(Receive(engine.fd, 11), ApplicationData("ticket"));
}

TEST_F(TunnelRelayTest, AFreshTls13ConnectionsFirstRequestIsCarriedThoughAFormLeftMeanwhile) {
    // The engine does not send a request again that failed on a connection it had just opened:
    // the handshake's last word from the site is no answer.
    auto [engine, site] = OpenTunnel();
    Tls13Handshake(engine, site);
    relay_->BeforeUnrepeatableRequest();
    Exchange(engine, site, "first");
    EXPECT_EQ(relay_->Counts().refused, 0);
}

// The site's session tickets may come after the engine's first request has left: they are no
// answer, and a slow page's answer on its way is not cut by a form that leaves meanwhile.
TEST_F(TunnelRelayTest, ASlowFirstAnswerOnAFreshTls13ConnectionIsNotCutByAForm) {
    auto [engine, site] = OpenTunnel();
    SendText(site.fd, ApplicationData("sealed handshake"));
    EXPECT_EQ(Receive(engine.fd, 21), ApplicationData("sealed handshake"));
    SendText(engine.fd, ApplicationData("finished") + ApplicationData("slow page"));
    EXPECT_EQ(Receive(site.fd, 27), ApplicationData("finished") + ApplicationData("slow page"));
    SendText(site.fd, ApplicationData("ticket"));
    EXPECT_EQ(Receive(engine.fd, 11), ApplicationData("ticket"));
    // The portal takes its time over the page; another page sends a form.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    relay_->BeforeUnrepeatableRequest();
    SendText(site.fd, ApplicationData("slow answer"));
    EXPECT_EQ(Receive(engine.fd, 16), ApplicationData("slow answer"));
    EXPECT_EQ(relay_->Counts().ended, 0);
}

TEST_F(TunnelRelayTest, AConnectionOpenedAheadAndLeftUnusedEndsBeforeAForm) {
    auto [engine, site] = OpenTunnel();
    Tls13Handshake(engine, site);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    relay_->BeforeUnrepeatableRequest();
    EXPECT_EQ(End(engine.fd), "<closed>");
    EXPECT_EQ(relay_->Counts().ended, 1);
}

// A TLS 1.2 handshake: no application data until the first request.
void Tls12Handshake(const Socket& engine, const Socket& site) {
    const std::string hello = {22, 3, 3, 0, 5, 'h', 'e', 'l', 'l', 'o'};
    SendText(engine.fd, hello);
    EXPECT_EQ(Receive(site.fd, hello.size()), hello);
    SendText(site.fd, hello);
    EXPECT_EQ(Receive(engine.fd, hello.size()), hello);
}

// The engine counts a connection it opened ahead and left in its pool as reused: a request
// that fails on it is sent again.
TEST_F(TunnelRelayTest, AConnectionOpenedAheadCarriesNoRequestAfterAForm) {
    for (const auto handshake : {Tls13Handshake, Tls12Handshake}) {
        auto [engine, site] = OpenTunnel();
        handshake(engine, site);
        relay_->BeforeUnrepeatableRequest();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SendText(engine.fd, ApplicationData("form"));
        EXPECT_EQ(End(site.fd), "<closed>");
    }
    EXPECT_EQ(relay_->Counts().refused, 2);
}

// The engine sends a refused form again without the program's word, perhaps on a connection it
// opened ahead after the form was announced: that one carries it no more than the first.
TEST_F(TunnelRelayTest, AConnectionOpenedAheadMeanwhileCarriesNoRefusedForm) {
    auto [engine, site] = OpenTunnel();
    Exchange(engine, site, "page");
    relay_->BeforeUnrepeatableRequest();
    auto [ahead, aheadSite] = OpenTunnel();
    Tls12Handshake(ahead, aheadSite);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SendText(engine.fd, ApplicationData("form"));
    EXPECT_EQ(End(site.fd), "<closed>");
    SendText(ahead.fd, ApplicationData("form"));
    EXPECT_EQ(End(aheadSite.fd), "<closed>");
    EXPECT_EQ(relay_->Counts().refused, 2);
}

TEST_F(TunnelRelayTest, ATls13ConnectionTakesNoNewRequestAfterAForm) {
    auto [engine, site] = OpenTunnel();
    Tls13Handshake(engine, site);
    Exchange(engine, site, "page");
    relay_->BeforeUnrepeatableRequest();
    SendText(engine.fd, ApplicationData("form"));
    EXPECT_EQ(End(site.fd), "<closed>");
    EXPECT_EQ(relay_->Counts().refused, 1);
}

TEST_F(TunnelRelayTest, ATunnelOpenedAfterwardsCarriesTheRequest) {
    auto [oldEngine, oldSite] = OpenTunnel();
    Exchange(oldEngine, oldSite, "page");
    relay_->BeforeUnrepeatableRequest();
    auto [engine, site] = OpenTunnel();
    Exchange(engine, site, "form");
    Exchange(engine, site, "receipt's image");
}

TEST_F(TunnelRelayTest, ABusyTunnelLeftUnmarkedKeepsItsConnection) {
    auto [engine, site] = OpenTunnel();
    Exchange(engine, site, "one");
    // No unrepeatable request in between: keep-alive as usual.
    Exchange(engine, site, "two");
    EXPECT_EQ(relay_->Counts().refused, 0);
}

TEST_F(TunnelRelayTest, ASiteThatResetsIsSeenAsAReset) {
    auto [engine, site] = OpenTunnel();
    SendText(engine.fd, ApplicationData("form"));
    EXPECT_EQ(Receive(site.fd, 9), ApplicationData("form"));
    const linger abortive{1, 0};
    setsockopt(site.fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(std::exchange(site.fd, -1));
    EXPECT_EQ(End(engine.fd), "<reset>");
}

TEST_F(TunnelRelayTest, ASiteThatCannotBeReachedIsSeenAsAReset) {
    // Not found by the rules, and refused.
    for (const std::string target : {"nowhere.test:443", "closed.test:443"}) {
        Socket engine = ConnectTo(relay_->Port());
        SendText(engine.fd, "CONNECT " + target + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(Receive(engine.fd, 1 << 10), std::string(Established) + "<reset>") << target;
    }
}

TEST_F(TunnelRelayTest, ANameTheRulesLeaveAloneIsLookedUpByTheSystemAndKept) {
    for (int round = 0; round < 2; ++round) {
        Socket engine = ConnectTo(relay_->Port());
        SendText(engine.fd, "CONNECT localhost:" + std::to_string(sitePort_) + " HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(Readable(site_.fd)) << "round " << round;
        Socket site(accept(site_.fd, nullptr, nullptr));
        EXPECT_EQ(Receive(engine.fd, sizeof Established - 1), Established);
        Exchange(engine, site, "by name");
    }
}

TEST_F(TunnelRelayTest, OnlyTunnelsAreServed) {
    Socket engine = ConnectTo(relay_->Port());
    SendText(engine.fd, "GET http://site.test/ HTTP/1.1\r\nHost: site.test\r\n\r\n");
    EXPECT_EQ(Receive(engine.fd, 12), "HTTP/1.1 405");
    EXPECT_FALSE(Readable(site_.fd, 200));
}

TEST_F(TunnelRelayTest, TheDesktopsProxyCarriesTheTunnelWhereOneIsSet) {
    // The proxy's name is resolved as the engine would, by the rules.
    upstream_ = [](const std::string& host, int port) {
        return std::optional<TunnelRelay::UpstreamProxy>(
            {"proxy.test", 3128, host + ":" + std::to_string(port)});
    };
    Socket engine = ConnectTo(relay_->Port());
    SendText(engine.fd, "CONNECT bank.example:443 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(Readable(proxy_.fd));
    Socket atProxy(accept(proxy_.fd, nullptr, nullptr));
    std::string asked;
    while (asked.find("\r\n\r\n") == std::string::npos && Readable(atProxy.fd))
        asked += Receive(atProxy.fd, 1);
    EXPECT_EQ(asked.substr(0, asked.find("\r\n")), "CONNECT bank.example:443 HTTP/1.1");
    EXPECT_NE(asked.find("Proxy-Authorization: bank.example:443\r\n"), std::string::npos);
    SendText(atProxy.fd, "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(Receive(engine.fd, sizeof Established - 1), Established);
    SendText(engine.fd, ApplicationData("hello"));
    EXPECT_EQ(Receive(atProxy.fd, 10), ApplicationData("hello"));
}

TEST_F(TunnelRelayTest, AnotherUsersProcessGetsNothingThrough) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const pid_t child = fork();
    if (child == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(3);
        Socket engine = ConnectTo(relay_->Port());
        const std::string request = "CONNECT site.test:443 HTTP/1.1\r\n\r\n";
        send(engine.fd, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string end = End(engine.fd);
        _exit(end == "<closed>" || end == "<reset>" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(Readable(site_.fd, 200)) << "the relay went to the site for another user";
}

} // namespace
