#include "browser/PublicSuffixList.h"

#include <QByteArray>

#include <cstdio>
#include <libpsl.h>

namespace {

const char* const SystemListPath = "/usr/share/publicsuffix/public_suffix_list.dat";

// A list without a rule (or none read) is no list: libpsl would take every last label for a
// suffix.
std::shared_ptr<const psl_ctx_t> Owned(psl_ctx_t* rules) {
    if (rules && psl_suffix_count(rules) <= 0) {
        psl_free(rules);
        rules = nullptr;
    }
    if (!rules)
        return nullptr;
    return {rules, [](const psl_ctx_t* owned) { psl_free(const_cast<psl_ctx_t*>(owned)); }};
}

// libpsl takes any name for a host; an address is none, and neither is a name that ends in a
// number, which a resolver could read as one.
bool IsIpAddress(const QString& host) {
    if (host.contains(':'))
        return true;
    bool numeric = false;
    host.section('.', -1).toUInt(&numeric);
    return numeric;
}

} // namespace

PublicSuffixList::PublicSuffixList(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return;
    FILE* const stream = fmemopen(bytes.data(), size_t(bytes.size()), "r");
    if (!stream)
        return;
    rules_ = Owned(psl_load_fp(stream));
    std::fclose(stream);
}

const PublicSuffixList& PublicSuffixList::System() {
    static const PublicSuffixList list = [] {
        PublicSuffixList read;
        read.rules_ = Owned(psl_load_file(SystemListPath));
        return read;
    }();
    return list;
}

QString PublicSuffixList::RegistrableDomain(const QString& host) const {
    QString name = host.toLower();
    if (name.endsWith('.'))
        name.chop(1);
    if (IsEmpty() || name.isEmpty() || IsIpAddress(name))
        return {};
    const QByteArray ascii = name.toUtf8();
    const char* const registrable = psl_registrable_domain(rules_.get(), ascii.constData());
    return registrable ? QString::fromUtf8(registrable) : QString();
}
