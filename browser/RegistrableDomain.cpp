/*
 * Finds the registrable part of a host by looking up its trailing labels in three sets of rules.
 * The constructor sorts a list's lines into those sets, in the ASCII form of hosts; System does
 * this once for the installed file.
 */
#include "browser/RegistrableDomain.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

namespace {

const char* const SystemListPath = "/usr/share/publicsuffix/public_suffix_list.dat";

// A rule's labels in the ASCII form hosts arrive in; the list writes them in Unicode.
QString AsciiForm(const QString& name) {
    QStringList labels = name.split('.');
    for (QString& label : labels)
        if (label != "*")
            label = QString::fromLatin1(QUrl::toAce(label));
    return labels.join('.');
}

bool IsIpAddress(const QString& host) {
    if (host.contains(':'))
        return true;
    bool numeric = false;
    host.section('.', -1).toUInt(&numeric);
    return numeric;
}

} // namespace

PublicSuffixList::PublicSuffixList(const QString& text) {
    for (QStringView line : QStringView(text).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u"//"))
            continue;
        // A rule is the line's first word.
        const QString rule = line.split(' ').first().toString().toLower();
        if (rule.startsWith('!'))
            exceptions_.insert(AsciiForm(rule.mid(1)));
        else if (rule.startsWith("*."))
            wildcards_.insert(AsciiForm(rule.mid(2)));
        else
            plain_.insert(AsciiForm(rule));
    }
}

const PublicSuffixList& PublicSuffixList::System() {
    // Filled once, so a file that cannot be opened leaves the list empty until the program ends.
    static const PublicSuffixList list = [] {
        QFile file(SystemListPath);
        if (!file.open(QIODevice::ReadOnly))
            return PublicSuffixList();
        return PublicSuffixList(QString::fromUtf8(file.readAll()));
    }();
    return list;
}

QString PublicSuffixList::RegistrableDomain(const QString& host) const {
    QString name = host.toLower();
    // The dot that ends a fully qualified name would otherwise add an empty last label.
    if (name.endsWith('.'))
        name.chop(1);
    if (IsEmpty() || name.isEmpty() || IsIpAddress(name))
        return {};
    const QStringList labels = name.split('.');
    const qsizetype count = labels.size();
    const auto from = [&](qsizetype first) { return labels.mid(first).join('.'); };

    // Where the public suffix starts: an exception rule wins, then the longest rule that
    // matches; without one, the last label alone.
    qsizetype suffix = count - 1;
    bool found = false;
    for (qsizetype i = 0; i < count && !found; ++i)
        if (exceptions_.contains(from(i))) {
            suffix = i + 1;
            found = true;
        }
    // The longest candidate comes first. With "*.ck", host "a.b.ck" matches at i = 1, where "ck"
    // follows "b", so the suffix is "b.ck" and the result "a.b.ck".
    for (qsizetype i = 0; i < count && !found; ++i)
        if (plain_.contains(from(i)) || (i + 1 < count && wildcards_.contains(from(i + 1)))) {
            suffix = i;
            found = true;
        }
    return suffix > 0 ? from(suffix - 1) : QString();
}
