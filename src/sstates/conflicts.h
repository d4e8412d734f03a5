#pragma once
// The conflict copies sync engines leave in the state directory. When two
// machines change one file while apart, Syncthing, Dropbox, Nextcloud,
// rclone bisync and the like keep one version under the file's name and
// write the other beside it under a name of their own. Such a copy holds a
// slot's state or picture, but under no name the emulator reads: it is no
// game's file, and no slot's.

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace sstates {

struct ConflictCopy {
    // The file name the engine copied: a slot's state or its picture, "SCUS_941.63.000".
    QString original;
    // The device or host name the copy's name gives ("CUOAUUO", "Deck"); empty when it
    // gives none.
    QString device;
};

// Whether fileName is a sync engine's conflict copy of a slot's state or
// picture. The names taken:
//   Syncthing  SCUS_941.63.sync-conflict-20270104-125200-CUOAUUO.000
//   Dropbox    SCUS_941.63 (Deck's conflicted copy 2027-01-04).000, also "... (1))"
//   Nextcloud  SCUS_941.63 (conflicted copy [user ]2027-01-04 125200).000,
//              and its older SCUS_941.63_conflict-20270104-125200.000
//   rclone     SCUS_941.63.000.conflict1 (and .conflict1 before the
//              extension, as --suffix-keep-extension puts it), or before
//              1.66 SCUS_941.63.000..path1
// each of a picture the same way (SCUS_941.63.000 (...).pic), and a copy of
// a copy down to the slot's file. A name without "conflict" or "..path" is
// turned away at once: it is asked of every file in the directory.
[[nodiscard]] std::optional<ConflictCopy> conflictCopyOf(QStringView fileName);

// The same quick test on bytes, a name or several: false when no name in
// them can be a conflict copy, so that a listing that holds names as bytes
// need make no text of them.
[[nodiscard]] bool mayHoldConflictCopy(std::string_view bytes);

} // namespace sstates
