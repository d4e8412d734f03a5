#include "import/entryname.h"
#include "platform/text.h"

#include "sstates/names.h"
#include "sstates/statedir.h"

#include <QStringDecoder>

#include <QStringList>
#include <algorithm>

namespace import {

namespace {

// '\\' and ':' separate paths on Windows (a drive, a stream of a file), so a
// name holding either is refused on every system: the same pack must give the
// same files everywhere.
bool holdsSeparator(QStringView name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
           name.contains(QLatin1Char(':')) || name.contains(QChar(u'\0'));
}

// Windows opens a device, not a file, for these names, whatever follows the
// first dot ("CON.5678901.000" is the console) and in any letter case; it
// counts the superscript digits among the port numbers. Refused everywhere,
// like the separators.
bool isDeviceName(QStringView name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QStringView stem = dot < 0 ? name : name.left(dot);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (stem.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
                              stem.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive)))
        return false;
    const char16_t digit = stem.at(3).unicode();
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' ||
           digit == u'\u00b3';
}

// Control characters move the cursor or end the line where the name is
// shown, and text direction characters make it read as another name; the
// emulator's own names are plain ASCII, so neither has a place in one.
bool holdsStrangeCharacter(QStringView name)
{
    return std::any_of(name.begin(), name.end(),
                       [](QChar c) { return platform::isStrangeCharacter(c.unicode()); });
}

EntryName skipped(Skip why)
{
    EntryName e;
    e.skip = why;
    return e;
}

// "ID.00k" or "ID.00k.pic" with an ID of exactly eleven characters.
EntryName emulatorName(const QString& base)
{
    const bool picture = sstates::StateDir::isPictureName(base);
    const QString state = sstates::StateDir::stateOf(base);
    const QStringView stem(state);
    for (int slot = 1; slot <= sstates::kSlotCount; ++slot) {
        const QString ext = sstates::slotExtension(slot);
        if (!stem.endsWith(ext))
            continue;
        const QStringView id = stem.chopped(ext.size());
        // Eleven characters, not UTF-16 units: one beyond 16 bits takes two.
        int chars = 0;
        for (qsizetype i = 0; i < id.size(); ++i, ++chars) {
            if (id.at(i).isHighSurrogate() && i + 1 < id.size() && id.at(i + 1).isLowSurrogate())
                ++i;
        }
        if (chars != sstates::kGameIdLength)
            break;
        if (holdsStrangeCharacter(base))
            return skipped(Skip::StrangeCharacters);
        // The game list leaves out what begins with a dot, so such a state
        // could be neither seen nor deleted; refused on Windows too, where
        // only an attribute hides a file, so that a pack gives the same
        // files everywhere.
        if (base.startsWith(QLatin1Char('.')))
            return skipped(Skip::HiddenName);
        EntryName e;
        e.taken = true;
        e.fileName = base;
        e.gameId = id.toString();
        e.slot = slot;
        e.picture = picture;
        return e;
    }
    return skipped(Skip::NotAState);
}

} // namespace

EntryName classifyEntryName(const QByteArray& utf8Path)
{
    if (utf8Path.isNull())
        return skipped(Skip::NotUtf8);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decode(utf8Path);
    if (decode.hasError())
        return skipped(Skip::NotUtf8);
    if (path.contains(QChar(u'\0')))
        return skipped(Skip::UnsafeName);

    // Absolute in either system's manner: "/x", "\x", "C:x", "//host/x".
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
        (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        return skipped(Skip::UnsafeName);
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return skipped(Skip::UnsafeName);
    }
    const QString& base = parts.last();
    if (base.isEmpty() || base == QLatin1String(".") || holdsSeparator(base) || isDeviceName(base))
        return skipped(Skip::UnsafeName);
    return emulatorName(base);
}

EntryName classifyFileName(const QString& fileName)
{
    if (fileName.isEmpty() || holdsSeparator(fileName) || fileName == QLatin1String(".") ||
        fileName == QLatin1String("..") || isDeviceName(fileName))
        return skipped(Skip::UnsafeName);
    return emulatorName(fileName);
}

} // namespace import
