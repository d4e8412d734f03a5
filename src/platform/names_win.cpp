/*
 * Gives the Windows answers; names must survive UTF-8 decoding unchanged: byte FF becomes U+FFFD,
 * re-encodes as EF BF BD, and yields nothing.
 */
#include "platform/names.h"

namespace platform {

std::optional<QString> decodeFileName(const QByteArray& bytes)
{
    QString name = QString::fromUtf8(bytes);
    if (name.toUtf8() != bytes)
        return std::nullopt;
    return name;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

EmulatorBuild emulatorBuild()
{
    return {{QStringLiteral("epsxe.exe")}, {}, false};
}

} // namespace platform
