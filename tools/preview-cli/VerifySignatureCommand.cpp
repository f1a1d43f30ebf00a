// verify-signature FILE SIG PUBKEY   checks a minisign signature with the updater's verifier. SIG
//                                    is the .minisig file; PUBKEY a public key file, or the key
//                                    as text (the key line, or the Base64 form of the key file).
//                                    Exit 0 only when the signature and its trusted comment are
//                                    valid; prints the key id, the algorithm and the trusted
//                                    comment as JSON.

#include "CommandRegistry.h"

#include "host/update/Minisign.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace lumova::inspect {
namespace {

QByteArray readSmall(const QString& path, qint64 limit, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    if (file.size() > limit) {
        *error = QStringLiteral("file too large");
        return {};
    }
    return file.readAll();
}

int runVerify(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 3) {
        err << "usage: lumova-inspect verify-signature FILE SIG PUBKEY\n";
        return 2;
    }
    QString error;
    const QByteArray sigText = readSmall(args[1], MinisignSignature::kMaxTextBytes, &error);
    if (!error.isEmpty()) {
        err << "lumova-inspect: " << args[1] << ": " << error << '\n';
        return 1;
    }
    QByteArray keyText = args[2].toUtf8();
    if (QFileInfo(args[2]).isFile()) {
        keyText = readSmall(args[2], 4096, &error);
        if (!error.isEmpty()) {
            err << "lumova-inspect: " << args[2] << ": " << error << '\n';
            return 1;
        }
    }
    const auto key = MinisignPublicKey::parse(keyText, &error);
    const auto sig = key ? MinisignSignature::parse(sigText, &error) : std::nullopt;
    if (!key || !sig) {
        err << "lumova-inspect: " << error << '\n';
        return 1;
    }
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "lumova-inspect: " << args[0] << ": " << file.errorString() << '\n';
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    MinisignVerifier verifier(*key, *sig);
    error = verifier.verifyDevice(file);
    QJsonObject result{{QStringLiteral("valid"), error.isEmpty()},
                       {QStringLiteral("algorithm"), sig->prehashed ? QStringLiteral("ED") : QStringLiteral("Ed")},
                       {QStringLiteral("keyId"), sig->keyIdText()},
                       {QStringLiteral("trustedKeyId"), key->keyIdText()},
                       {QStringLiteral("trustedComment"), QString::fromUtf8(sig->trustedComment)},
                       {QStringLiteral("bytes"), double(file.size())},
                       {QStringLiteral("ms"), double(timer.nsecsElapsed()) / 1e6}};
    if (!error.isEmpty()) result.insert(QStringLiteral("error"), error);
    out << jsonLine(result) << '\n';
    return error.isEmpty() ? 0 : 1;
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(verify_signature,
                       {.name = QStringLiteral("verify-signature"),
                        .usage = QStringLiteral("verify-signature FILE SIG PUBKEY"),
                        .summary = QStringLiteral("check a minisign signature (exit 0 only when valid)"),
                        .run = lumova::inspect::runVerify})
