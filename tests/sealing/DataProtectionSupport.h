#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// Helpers of the data-protection tests. The blob format is rebuilt here by hand with libsodium, and
// the stores are looked into with the standard tools, so that the tests do not take the backend's
// word for either.

inline constexpr char KeySchemaName[] = "org.kestrava.Tahsilat.SealingKey";

// The associated data as documented: "kestrava-tahsilat/1" NUL <uid> NUL <machine id>.
QByteArray DocumentedContext(uid_t uid, const QByteArray& machineId);
// This machine's id as documented: the first line of /etc/machine-id, else of
// /var/lib/dbus/machine-id, else empty.
QByteArray DocumentedMachineId();
QByteArray ThisUsersContext();

QByteArray RandomKey();

// ProtectSecret's error message, or "(no error)" when it sealed.
QString ProtectSecretError(const QByteArray& plain);
// 0x01 || 24-byte nonce || XChaCha20-Poly1305 ciphertext and tag.
QByteArray SealByHand(const QByteArray& plain, const QByteArray& key, const QByteArray& context);
std::optional<QByteArray> UnsealByHand(const QByteArray& sealed, const QByteArray& key,
                                       const QByteArray& context);

struct ProgramRun {
    int exitCode = -1; // -1: did not start or did not end in time
    QByteArray out;
    QByteArray err;
};
// Runs a program to its end, at most 30 s, with `input` on its standard input.
ProgramRun RunProgram(const QString& program, const QStringList& arguments,
                      const QByteArray& input = {});
// A second process with the same environment: "seal" prints base64 of ProtectSecret(stdin);
// "unseal" prints UnprotectSecret(base64 stdin), exit code 1 when refused.
ProgramRun Probe(const QString& mode, const QByteArray& input);

// The sealing-key items of the session's Secret Service, as SearchItems lists them.
struct KeyItems {
    QStringList unlocked;
    QStringList locked;
    bool operator==(const KeyItems&) const = default;
};
KeyItems KeyringKeyItems();
// One property of a Secret Service item (Label, Created, Modified), as dbus-send prints its value.
QByteArray ItemProperty(const QString& itemPath, const QString& property);
// Stores a secret item of the sealing-key schema by hand, as another process would.
void StoreKeyringItem(const QByteArray& secretText);
void LockLoginCollection();
void DeleteLoginCollection();

// The process that owns org.freedesktop.secrets on the session bus; 0 when none does.
pid_t SecretServicePid();
