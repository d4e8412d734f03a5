/*
 * Gives the POSIX answers on names and the emulator's build; a name is accepted only if decoding
 * and encoding it again returns the very same bytes.
 */
#include "platform/names.h"

#include <QFile>

namespace platform {

std::optional<QString> decodeFileName(const QByteArray& bytes)
{
    QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/');
}

EmulatorBuild emulatorBuild()
{
    return {{QStringLiteral("epsxe_x64"), QStringLiteral("ePSXe"), QStringLiteral("epsxe")},
            QStringLiteral(".epsxe"),
            true};
}

} // namespace platform
