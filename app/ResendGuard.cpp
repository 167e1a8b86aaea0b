#include "app/ResendGuard.h"

#include "browser/UnrepeatableRequestWatch.h"
#include "relay/ChromiumFlags.h"
#include "relay/TunnelRelay.h"

#include <QMutex>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>
#include <QWebEngineProfile>
#include <map>
#include <memory>

namespace {

std::unique_ptr<TunnelRelay> relay;

constexpr const char* EngineFlags = "QTWEBENGINE_CHROMIUM_FLAGS";

// The desktop's proxy for https://host:port (its settings or the environment's, as the engine
// would have found it), or the one the engine's own flags named. Asked once per site.
class DesktopProxy {
public:
    explicit DesktopProxy(std::optional<TunnelRelay::UpstreamProxy> fromFlags)
        : fromFlags_(std::move(fromFlags)) {}

    std::optional<TunnelRelay::UpstreamProxy> For(const std::string& host, int port) {
        if (fromFlags_)
            return fromFlags_;
        const std::string key = host + ":" + std::to_string(port);
        const QMutexLocker lock(&mutex_);
        if (const auto known = known_.find(key); known != known_.end())
            return known->second;
        QUrl address;
        address.setScheme("https");
        address.setHost(QString::fromStdString(host));
        address.setPort(port);
        std::optional<TunnelRelay::UpstreamProxy> found;
        for (const QNetworkProxy& proxy :
             QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address))) {
            if (proxy.type() == QNetworkProxy::NoProxy)
                break;
            // Only a proxy that tunnels with CONNECT; any other kind is left out.
            if (proxy.type() != QNetworkProxy::HttpProxy)
                continue;
            TunnelRelay::UpstreamProxy upstream{proxy.hostName().toStdString(), proxy.port(), {}};
            if (!proxy.user().isEmpty())
                upstream.authorization =
                    "Basic " +
                    (proxy.user() + ":" + proxy.password()).toUtf8().toBase64().toStdString();
            found = upstream;
            break;
        }
        known_.emplace(key, found);
        return found;
    }

private:
    const std::optional<TunnelRelay::UpstreamProxy> fromFlags_;
    QMutex mutex_;
    std::map<std::string, std::optional<TunnelRelay::UpstreamProxy>> known_;
};

// A proxy the engine's flags named for https:// ("host:port", "http://host:port" or
// "https=host:port;..."): the relay goes through it in the engine's place.
std::optional<TunnelRelay::UpstreamProxy> FlagsProxy(const std::vector<std::string>& words) {
    const std::optional<std::string> rules = ChromiumSwitchValue(words, "proxy-server");
    if (!rules)
        return std::nullopt;
    QString chosen;
    for (const QString& rule : QString::fromStdString(*rules).split(';', Qt::SkipEmptyParts)) {
        const qsizetype equals = rule.indexOf('=');
        if (equals < 0 && chosen.isEmpty())
            chosen = rule.trimmed();
        else if (equals >= 0 && rule.left(equals).trimmed() == "https")
            chosen = rule.mid(equals + 1).trimmed();
    }
    const QUrl proxy = QUrl::fromUserInput(chosen.contains("://") ? chosen : "http://" + chosen);
    if (!proxy.isValid() || proxy.scheme() != "http" || proxy.host().isEmpty())
        return std::nullopt;
    return TunnelRelay::UpstreamProxy{proxy.host().toStdString(), proxy.port(80), {}};
}

} // namespace

void StartTunnelRelay() {
    const QByteArray flags = qgetenv(EngineFlags);
    const std::vector<std::string> words = SplitChromiumFlags(flags.toStdString());
    const std::optional<std::string> resolverRules =
        ChromiumSwitchValue(words, "host-resolver-rules");
    try {
        auto desktop = std::make_shared<DesktopProxy>(FlagsProxy(words));
        relay = std::make_unique<TunnelRelay>(
            HostResolverRules::Parse(resolverRules.value_or("")),
            [desktop](const std::string& host, int port) { return desktop->For(host, port); });
    } catch (const std::exception&) {
        return;
    }
    // HTTP/2 would carry every request to a site on one connection, a form beside requests
    // still under way; the relay must see one request at a time on each.
    QByteArray ownFlags =
        " --proxy-server=https=127.0.0.1:" + QByteArray::number(relay->Port()) + " --disable-http2";
    // The relay resolves the sites' names by the engine's rules; the engine resolves the
    // relay's own address, which a catch-all rule would hide from it.
    if (resolverRules)
        ownFlags += " \"--host-resolver-rules=EXCLUDE 127.0.0.1, " +
                    QByteArray::fromStdString(*resolverRules) + "\"";
    qputenv(EngineFlags, flags + ownFlags);
}

void WatchForUnrepeatableRequests(QWebEngineProfile* profile) {
    if (relay)
        UnrepeatableRequestWatch::Watch(profile, [] { relay->BeforeUnrepeatableRequest(); });
}
