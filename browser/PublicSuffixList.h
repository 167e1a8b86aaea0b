#pragma once
#include <QString>

#include <memory>

struct psl_ctx_st;

// The rules of a public suffix list (the names under which anyone may register one of their
// own, such as "com.tr" or "github.io"), in the list's own text format, read by libpsl.
class PublicSuffixList {
public:
    PublicSuffixList() = default;
    explicit PublicSuffixList(const QString& text);

    // The system's list (Debian's publicsuffix package), read on the first call; empty when it
    // cannot be read.
    static const PublicSuffixList& System();

    bool IsEmpty() const { return !rules_; }

    // The part of host that its owner registered: its public suffix and the one label before
    // it ("banka.com.tr" of "acs.banka.com.tr"). Host is in ASCII form (punycode for other
    // letters), as the browser reports it, in any case, with or without the root's trailing dot.
    // Empty for an IP address or a name whose last label is a number, for a host that is a
    // public suffix itself, and for any host when the list is empty.
    QString RegistrableDomain(const QString& host) const;

private:
    std::shared_ptr<const psl_ctx_st> rules_;
};
