#include "sstates/conflicts.h"

#include "platform/text.h"
#include "sstates/names.h"
#include "sstates/statedir.h"

namespace sstates {

namespace {

// Every engine's mark holds "conflict", but for rclone's before 1.66.
constexpr QStringView kConflict = u"conflict";
constexpr QStringView kPathMark = u"..path";
// A device name is shown; one of a planted name could be of any length.
constexpr qsizetype kMaxDeviceChars = 40;
// A copy of a copy of ...: a few levels are what engines left to
// themselves make; beyond that the name is no engine's.
constexpr int kMaxDepth = 4;

[[nodiscard]] bool mayBeCopy(QStringView name)
{
    return name.contains(kConflict) || name.endsWith(QStringView(u"..path1")) ||
           name.endsWith(QStringView(u"..path2"));
}

[[nodiscard]] bool isSlotFile(const QString& name)
{
    return StateDir::isStateName(name) ||
           (StateDir::isPictureName(name) && StateDir::isStateName(StateDir::stateOf(name)));
}

[[nodiscard]] bool isDigits(QStringView text, qsizetype count)
{
    if (text.size() < count)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// At least one digit, and nothing else.
[[nodiscard]] bool isNumber(QStringView text)
{
    return !text.isEmpty() && text.size() <= 19 && isDigits(text, text.size());
}

// "YYYYMMDD-HHMMSS"
[[nodiscard]] bool isCompactTime(QStringView text)
{
    return text.size() == 15 && isDigits(text, 8) && text.at(8) == QLatin1Char('-') &&
           isDigits(text.mid(9), 6);
}

// "YYYY-MM-DD"
[[nodiscard]] bool isDate(QStringView text)
{
    return text.size() == 10 && isDigits(text, 4) && text.at(4) == QLatin1Char('-') &&
           isDigits(text.mid(5), 2) && text.at(7) == QLatin1Char('-') && isDigits(text.mid(8), 2);
}

// An extension as engines take it: empty, or a dot and what follows it up
// to the end, holding no other dot.
[[nodiscard]] bool isLastExtension(QStringView text)
{
    return text.isEmpty() ||
           (text.startsWith(QLatin1Char('.')) && !text.mid(1).contains(QLatin1Char('.')));
}

// Where engines put their mark: before the original's last extension, and
// at the end only of a name that has none. A mark after the extension makes
// a name of some other making.
[[nodiscard]] bool placedAsEnginesPlaceIt(QStringView stem, QStringView ext)
{
    return !ext.isEmpty() || stem.lastIndexOf(QLatin1Char('.')) <= 0;
}

// The name a copy gives, made fit to show: without control or direction
// characters, without blanks around it, and at most kMaxDeviceChars long.
[[nodiscard]] QString deviceName(QStringView given)
{
    QString device;
    device.reserve(given.size());
    for (const QChar c : given) {
        if (!platform::isStrangeCharacter(c.unicode()))
            device.append(c);
    }
    device = device.trimmed();
    device.truncate(leadingUnits(device, kMaxDeviceChars));
    return device;
}

[[nodiscard]] QString joined(QStringView stem, QStringView ext)
{
    QString name;
    name.reserve(stem.size() + ext.size());
    name.append(stem);
    name.append(ext);
    return name;
}

std::optional<ConflictCopy> resolve(QStringView name, int depth);

// Where one step leads: the slot's file itself, or a copy again, whose own
// slot's file it is then. The outer name's device comes first: it is the
// one that wrote this copy last.
std::optional<ConflictCopy> follow(const QString& original, QStringView device, int depth)
{
    if (isSlotFile(original))
        return ConflictCopy{original, deviceName(device)};
    if (depth + 1 >= kMaxDepth)
        return std::nullopt;
    std::optional<ConflictCopy> inner = resolve(original, depth + 1);
    if (inner && !device.isEmpty()) {
        if (QString outer = deviceName(device); !outer.isEmpty())
            inner->device = std::move(outer);
    }
    return inner;
}

// BASE.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT, the device left out by
// early releases; original BASE.EXT.
std::optional<ConflictCopy> syncthing(QStringView name, int depth)
{
    constexpr QStringView mark = u".sync-conflict-";
    const qsizetype at = name.lastIndexOf(mark);
    if (at <= 0)
        return std::nullopt;
    QStringView rest = name.mid(at + mark.size());
    if (!isCompactTime(rest.left(15)))
        return std::nullopt;
    rest = rest.mid(15);
    QStringView device;
    if (rest.startsWith(QLatin1Char('-'))) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        device = rest.mid(1, dot < 0 ? -1 : dot - 1);
        if (device.isEmpty())
            return std::nullopt;
        for (const QChar c : device) {
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
                return std::nullopt;
        }
        rest = rest.mid(1 + device.size());
    }
    if (!isLastExtension(rest) || !placedAsEnginesPlaceIt(name.left(at), rest))
        return std::nullopt;
    return follow(joined(name.left(at), rest), device, depth);
}

// STEM_conflict-YYYYMMDD-HHMMSS.EXT, as Nextcloud's and ownCloud's older
// clients name it; original STEM.EXT.
std::optional<ConflictCopy> oldNextcloud(QStringView name, int depth)
{
    constexpr QStringView mark = u"_conflict-";
    const qsizetype at = name.lastIndexOf(mark);
    if (at <= 0)
        return std::nullopt;
    const QStringView rest = name.mid(at + mark.size());
    if (!isCompactTime(rest.left(15)) || !isLastExtension(rest.mid(15)) ||
        !placedAsEnginesPlaceIt(name.left(at), rest.mid(15)))
        return std::nullopt;
    return follow(joined(name.left(at), rest.mid(15)), {}, depth);
}

// ORIGINAL.conflictN, or with --suffix-keep-extension STEM.conflictN.EXT of
// ORIGINAL STEM.EXT; before 1.66 ORIGINAL..path1 and ..path2.
std::optional<ConflictCopy> rclone(QStringView name, int depth)
{
    if (name.endsWith(QStringView(u"..path1")) || name.endsWith(QStringView(u"..path2")))
        return follow(name.chopped(kPathMark.size() + 1).toString(), {}, depth);
    constexpr QStringView mark = u".conflict";
    const qsizetype at = name.lastIndexOf(mark);
    if (at <= 0)
        return std::nullopt;
    const QStringView rest = name.mid(at + mark.size());
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QStringView number = dot < 0 ? rest : rest.left(dot);
    const QStringView ext = dot < 0 ? QStringView() : rest.mid(dot);
    if (!isNumber(number) || !isLastExtension(ext))
        return std::nullopt;
    return follow(joined(name.left(at), ext), {}, depth);
}

// STEM (GROUP).EXT of ORIGINAL STEM.EXT, the group put before the last
// extension (or at the end where there is none) by Dropbox,
//   DEVICE's conflicted copy YYYY-MM-DD[ (N)]   (the device left out too)
// and by Nextcloud,
//   conflicted copy [USER ]YYYY-MM-DD HHMMSS
std::optional<ConflictCopy> conflictedCopy(QStringView name, int depth)
{
    QStringView body = name;
    QStringView ext;
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        dot > 0 && name.at(dot - 1) == QLatin1Char(')') && isLastExtension(name.mid(dot))) {
        body = name.left(dot);
        ext = name.mid(dot);
    }
    if (!body.endsWith(QLatin1Char(')')) || (ext.isEmpty() && body.contains(QLatin1Char('.'))))
        return std::nullopt;
    constexpr QStringView mark = u"conflicted copy ";
    const qsizetype at = body.lastIndexOf(mark);
    if (at <= 0)
        return std::nullopt;
    const QStringView after = body.mid(at + mark.size()).chopped(1);
    const QStringView before = body.left(at);

    // Nextcloud: the group begins with the mark, its date and time end it.
    if (before.endsWith(QStringView(u" (")) && after.size() >= 17) {
        const QStringView time = after.right(17);
        if (isDate(time.left(10)) && time.at(10) == QLatin1Char(' ') && isDigits(time.mid(11), 6)) {
            const QStringView user = after.chopped(17);
            if (user.isEmpty() || user.endsWith(QLatin1Char(' ')))
                return follow(joined(before.chopped(2), ext), user, depth);
        }
    }

    // Dropbox: a date alone, or with a counter; the device before the mark.
    QStringView date = after;
    if (date.size() > 10) {
        const QStringView counter = date.mid(10);
        if (!counter.startsWith(QStringView(u" (")) || !counter.endsWith(QLatin1Char(')')) ||
            !isNumber(counter.mid(2).chopped(1)))
            return std::nullopt;
        date = date.left(10);
    }
    if (!isDate(date))
        return std::nullopt;
    if (before.endsWith(QStringView(u" (")))
        return follow(joined(before.chopped(2), ext), {}, depth);
    // "Deck's ", with a typographic apostrophe too. A device's name may hold
    // " (" itself, and so may a game's ID: each place is tried, the nearest
    // first.
    if (!(before.endsWith(QStringView(u"'s ")) || before.endsWith(QStringView(u"\u2019s "))))
        return std::nullopt;
    const QStringView owner = before.chopped(3);
    for (qsizetype open = owner.lastIndexOf(QStringView(u" (")); open > 0;
         open = owner.left(open).lastIndexOf(QStringView(u" ("))) {
        const QStringView device = owner.mid(open + 2);
        if (device.isEmpty())
            continue;
        if (auto copy = follow(joined(owner.left(open), ext), device, depth))
            return copy;
    }
    return std::nullopt;
}

std::optional<ConflictCopy> resolve(QStringView name, int depth)
{
    if (!mayBeCopy(name))
        return std::nullopt;
    for (auto* form : {syncthing, conflictedCopy, oldNextcloud, rclone}) {
        if (auto copy = form(name, depth))
            return copy;
    }
    return std::nullopt;
}

} // namespace

std::optional<ConflictCopy> conflictCopyOf(QStringView fileName)
{
    if (!mayBeCopy(fileName))
        return std::nullopt;
    // The emulator's own name is never a copy, whatever its ID holds.
    if (isSlotFile(fileName.toString()))
        return std::nullopt;
    return resolve(fileName, 0);
}

bool mayHoldConflictCopy(std::string_view bytes)
{
    return bytes.find("conflict") != std::string_view::npos ||
           bytes.find("..path") != std::string_view::npos;
}

} // namespace sstates
