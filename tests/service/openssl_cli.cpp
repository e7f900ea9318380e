#include "openssl_cli.h"

#include "util/Config.h"

#include <QProcess>
#include <QStringList>

namespace {

QString hex_of(std::string_view ascii) {
    return QString::fromLatin1(QByteArray(ascii.data(), static_cast<qsizetype>(ascii.size())).toHex());
}

std::optional<QByteArray> run_openssl(QStringList extra, const QByteArray& input) {
    QStringList args{"enc", "-aes-256-cbc",         "-K",      hex_of(CONFIG::AES_KEY),
                     "-iv", hex_of(CONFIG::AES_IV), "-base64", "-A"};
    args += extra;
    QProcess process;
    process.start("openssl", args);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace

std::optional<QByteArray> openssl_encrypt(const QByteArray& plain) {
    auto out = run_openssl({}, plain);
    if (out)
        *out = out->trimmed();
    return out;
}

std::optional<QByteArray> openssl_decrypt(const QByteArray& base64, bool keep_padding) {
    QStringList extra{"-d"};
    if (keep_padding)
        extra << "-nopad";
    return run_openssl(extra, base64 + '\n');
}
