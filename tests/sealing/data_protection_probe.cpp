// A second process for the data-protection tests: a fresh process finds the key the first one
// stored. "seal": stdin -> base64 of the sealed bytes; "unseal": base64 on stdin -> the plain
// bytes, or exit code 1 when refused. Exit code 3 carries ProtectSecret's message on stderr.
#include "base/RuntimeError.h"
#include "sealing/DataProtection.h"

#include <QFile>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: data-protection-probe seal|unseal < input\n", stderr);
        return 2;
    }
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 2;
    const QByteArray input = in.readAll();
    if (std::strcmp(argv[1], "seal") == 0) {
        try {
            out.write(ProtectSecret(input).toBase64());
        } catch (const ERuntimeError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 3;
        }
        return 0;
    }
    if (std::strcmp(argv[1], "unseal") == 0) {
        const std::optional<QByteArray> plain = UnprotectSecret(QByteArray::fromBase64(input));
        if (!plain)
            return 1;
        out.write(*plain);
        return 0;
    }
    return 2;
}
