#pragma once
// What the folder's parts share: the layout of the folder, the hash that
// names its objects, the texts' context, and the one way a file is made
// there.

#include "history/history.h"
#include "platform/listing.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <optional>

namespace history {

// Collision-resistant and, in Qt's own code, two and a half times as fast as
// SHA-256: hashing is most of a first take-in.
inline constexpr auto kHash = QCryptographicHash::Blake2b_256;
inline const QString kObjects = QStringLiteral("objects");
inline const QString kRecords = QStringLiteral("records");
inline const QString kSeenFile = QStringLiteral("seen.tsv");
inline const QString kReadmeFile = QStringLiteral("README.txt");
inline const QString kLaunches = QStringLiteral("launches");

[[nodiscard]] inline QString tr(const char* text)
{
    return QCoreApplication::translate("History", text);
}

[[nodiscard]] inline bool isHash(QByteArrayView text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// An ordinary file (no link, no FIFO) with its size and time, or size -1.
struct Stat {
    qint64 size = -1;
    qint64 mtime = 0; // microseconds: a rewrite within one millisecond still shows
};

[[nodiscard]] inline Stat statOf(const QString& path)
{
    const platform::ListedFile f = platform::statFile(path);
    return {f.size, f.modified};
}

[[nodiscard]] inline platform::Failure failed(const QString& path, const QString& reason)
{
    return platform::failureAt(path, platform::failure::kPathFileAccess, reason);
}

// Creates a file that no other has the name of, written beside it and renamed
// in, so that no partial file ever has its name.
[[nodiscard]] platform::Failure writeNew(const QString& target, const QByteArray& bytes);

// "SLUS_012.34.000.1798761600000-1f2e3d4c5b6a7980": the slot's state, when
// it was saved, and the start of its hash.
[[nodiscard]] QString recordName(const Version& v);

} // namespace history
