/*
 * Parses the engine's host mapping text into an ordered list of rules and answers look-ups from
 * it. Parse cuts the text at commas, then each rule at spaces, and leaves out a rule it cannot
 * read without giving up the others; Map tries the kept rules in order. Patterns are lowered when
 * parsed and names when looked up, so case makes no difference to a match, while replacement hosts
 * keep theirs.
 */
#include "relay/HostResolverRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string_view Trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for the negative values that a plain char may hold.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The <= lets a trailing separator yield a last empty part: "a," gives "a" and "". When no
    // separator is left, min turns npos into the text's size, and start then moves past the end
    // and stops the loop.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    // Runs of spaces leave empty parts, which the trimming and the empty test drop, so the count
    // of words can be relied on.
    for (std::string_view part : Split(text, ' '))
        if (!(part = Trimmed(part)).empty())
            words.push_back(part);
    return words;
}

// Accepts 0, unlike ConnectRequest::Parse; empty text, a sign of minus before a number or trailing
// characters give none.
std::optional<int> Port(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

// "host", "host:port", "[v6]", "[v6]:port"; false when the port is not a port.
bool SplitHostPort(std::string_view text, std::string& host, std::optional<int>& port) {
    port.reset();
    if (text.starts_with('[')) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        // For "[::1]:80" close is 4, so the host is the 3 characters from index 1, and ":80" is
        // left for the port.
        host = std::string(text.substr(1, close - 1));
        text.remove_prefix(close + 1);
        if (text.empty())
            return true;
        if (!text.starts_with(':'))
            return false;
        port = Port(text.substr(1));
        return port.has_value();
    }
    const size_t colon = text.rfind(':');
    // No colon, or several: the whole text is the host, so a bare IPv6 address is not cut at its
    // last group.
    if (colon == std::string_view::npos || text.find(':') != colon) {
        host = std::string(text);
        return true;
    }
    host = std::string(text.substr(0, colon));
    port = Port(text.substr(colon + 1));
    return port.has_value();
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// '*' stands for any run of characters, nothing else is special.
bool Matches(std::string_view pattern, std::string_view text) {
    // Remembers only the latest star: on a mismatch the match goes back there and lets that star
    // take one more character. With "*.b" and "a.b.b" the star first takes "a", the pattern runs
    // out too early, and the star grows to "a.b", after which the last ".b" fits.
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up, so only stars, which may stand for nothing, can still be left in the
    // pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

HostResolverRules HostResolverRules::Parse(std::string_view text) {
    HostResolverRules parsed;
    for (const std::string_view ruleText : Split(text, ',')) {
        const std::vector<std::string_view> words = Words(ruleText);
        if (words.empty())
            continue;
        const std::string verb = Lower(std::string(words[0]));
        Rule rule;
        if (verb == "exclude" && words.size() == 2) {
            rule.exclude = true;
        } else if (verb == "map" && words.size() == 3) {
            if (words[2] == "~NOTFOUND")
                rule.notFound = true;
            else if (!SplitHostPort(words[2], rule.replacementHost, rule.replacementPort))
                continue;
        } else {
            continue;
        }
        std::string pattern(words[1]);
        std::optional<int> patternPort;
        // A pattern's port is its last ":digits"; a bare IPv6 pattern has none.
        const size_t colon = pattern.rfind(':');
        if (colon != std::string::npos && pattern.find(':') == colon) {
            patternPort = Port(std::string_view(pattern).substr(colon + 1));
            // A lone colon with no valid port behind it drops the whole rule rather than widening
            // it to all ports.
            if (!patternPort)
                continue;
            pattern.resize(colon);
        }
        rule.hostPattern = Lower(pattern);
        rule.portPattern = patternPort;
        parsed.rules_.push_back(std::move(rule));
    }
    return parsed;
}

HostResolverRules::Answer HostResolverRules::Map(const std::string& host, int port) const {
    const std::string name = Lower(host);
    for (const Rule& rule : rules_) {
        if (rule.portPattern && *rule.portPattern != port)
            continue;
        if (!Matches(rule.hostPattern, name))
            continue;
        if (rule.exclude)
            return {};
        if (rule.notFound)
            return {Answer::Kind::NotFound, {}};
        // A replacement without a port keeps the one asked for: 443 stays 443, while a replacement
        // ending in ":8443" gives 8443.
        return {Answer::Kind::Mapped, {rule.replacementHost, rule.replacementPort.value_or(port)}};
    }
    return {};
}
