#pragma once
// Where loading gets the files it asks for by member name ("models/<name>.mdl"): the open
// game archive (pakArchive), or the loose files below a game's valve folder, which a game
// without an archive holds instead. Loose files are read with the archive's rules: names
// match whatever the ASCII letter case, a missing file is a missing member, a file longer
// than a member may be is refused, and a short read shows the archive reader's box (as does
// a file that is there but cannot be opened).

#include <cstdint>
#include <string>
#include <string_view>

// One member's bytes: a heap block of exactly length bytes, freed with std::free by its
// owner; or none (bytes null, length 0).
struct MemberBytes {
    std::uint8_t* bytes;
    std::int32_t length;
};

// One start-up's members, until CloseMembers: from the open archive, or from the files below
// valveFolder. While the archive's members are open, a member whose bytes overlap those of
// a member already read is refused as missing, so that one start-up reads no byte of the
// archive twice however many directory entries share it.
void OpenArchiveMembers();
void OpenLooseMembers(const char* valveFolder);
// Back to the state at load: members come from the open archive, with no record of reads.
void CloseMembers();

// Whether the open members hold one of that name (read or not).
bool HasGameMember(const char* name);
// The member's bytes, or none when it is missing, empty, too long, refused, cannot be
// allocated or comes up short.
MemberBytes ReadGameMember(const char* name);
// The same from the loose files below valveFolder, whatever the members opened.
MemberBytes ReadLooseMember(const char* valveFolder, const char* name);

// The entry of folder named like part whatever the ASCII letter case, of the wanted kind, or
// empty. Where a file system keeps names that differ only in case, the exact name wins, else
// the first in byte order, so that the choice never depends on the order of the listing.
std::string FolderEntryNamed(const std::string& folder, std::string_view part, bool wantFolder);
