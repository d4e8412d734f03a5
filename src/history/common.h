#pragma once
// What the folder's parts share: the layout of the folder, the hash that
// names its objects, the texts' context. The one way a file is made there
// is the folder's own (Folder::writeNew and those beside it).

#include "history/history.h"
#include "platform/listing.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <optional>

namespace history {

inline const QString kObjects = QStringLiteral("objects");
inline const QString kRecords = QStringLiteral("records");
// What this machine has seen of its state directory: "seen-<machine>.tsv";
// seen.tsv in folders from before machines were told apart.
inline const QString kSeenPrefix = QStringLiteral("seen");
inline const QString kSeenFile = QStringLiteral("seen.tsv");
inline const QString kMachines = QStringLiteral("machines");
// The layout's version, and the patterns a sync engine is told not to carry.
inline const QString kFormatFile = QStringLiteral("FORMAT");
inline constexpr int kFormat = 2;
inline const QString kIgnoreFile = QStringLiteral(".stignore");
// Between a game's ID and a machine's in the name of its record folder.
inline constexpr char16_t kMachineMark = u'@';
inline const QString kReadmeFile = QStringLiteral("README.txt");
inline const QString kLaunches = QStringLiteral("launches");

[[nodiscard]] inline QString tr(const char* text)
{
    return QCoreApplication::translate("History", text);
}

// The names of objects. Bytes are named by their XXH3-128 in hex (32
// digits): hashing with BLAKE2b-256 was most of a first take-in, and XXH3 is
// some thirty times as fast. XXH3 is no defence against collisions made on
// purpose, so bytes are compared with the object of their name before they
// are taken for it, and bytes whose name another content holds already are
// named by their BLAKE2b-256 (64 digits), as every object of earlier folders
// is.
[[nodiscard]] QByteArray fastName(QByteArrayView bytes);
// The hash behind fastName: XXH3-128's 16 bytes in the order xxh128sum
// prints. A test puts a weak hash in its place to make contents collide.
extern QByteArray (*fastHash)(QByteArrayView bytes);
[[nodiscard]] QByteArray strongName(QByteArrayView bytes);

[[nodiscard]] inline bool isHash(QByteArrayView text)
{
    return (text.size() == 32 || text.size() == 64) &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether text is exactly `digits` lower-case hex digits: a machine's ID,
// or the start of a hash in a record's name.
[[nodiscard]] inline bool isHexDigits(QStringView text, qsizetype digits)
{
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

// Whether the ordinary file at path holds the bytes its object name says.
[[nodiscard]] bool isIntact(const QString& path, const QByteArray& name);

// The name of these bytes by the same hash as `name`.
[[nodiscard]] inline QByteArray nameLike(const QByteArray& name, QByteArrayView bytes)
{
    return name.size() == 32 ? fastName(bytes) : strongName(bytes);
}

[[nodiscard]] inline platform::Failure failed(const QString& path, const QString& reason)
{
    return platform::failureAt(path, platform::failure::kPathFileAccess, reason);
}

// "SLUS_012.34.000.1798761600000-1f2e3d4c5b6a7980": the slot's state, when
// it was saved, and the start of its hash.
[[nodiscard]] QString recordName(const Version& v);

// One line of outside text as kept and shown: without the characters that
// would move the cursor or make it read as another text, trimmed, and no
// longer than maxLength (never half a character).
[[nodiscard]] QString cleanLine(const QString& typed, int maxLength);
// A host or device name so: short.
[[nodiscard]] QString cleanHost(const QString& name);

} // namespace history
