/*
 * Locks an output folder for one run and lets its outputs appear there only when finished. Open
 * must succeed first, since the other methods build on the path it stores. NewFile and NewFolder
 * make an entry under a temporary name and note it in partials_; Commit moves it into place and
 * takes it off that list. Whatever is still listed is deleted by RemovePartials, at the latest in
 * the destructor.
 */
#include "renderer/output_folder.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// "stills/guard" gives "stills"; a name without a slash gives an empty string.
std::string Folder(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The mask can only be read by setting it, so it is set to 0 and put straight back.
mode_t Umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

OutputFolder::~OutputFolder() {
    // Before the close, which gives up the lock: no other run can take the folder while this one
    // is still deleting.
    RemovePartials();
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool OutputFolder::Open(const std::string& path, const std::string& named, std::string& error) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        error = "cannot use the output folder " + named + ": it is not a folder";
        return false;
    }
    std::error_code made;
    std::filesystem::create_directories(path, made);
    if (made) {
        error = "cannot use the output folder " + named + ": " + made.message();
        return false;
    }
    // The descriptor carries the lock. O_CLOEXEC keeps it out of programs started from here, which
    // could otherwise hold the lock after this run has ended.
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot use the output folder " + named + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error = "a run is in progress in " + named + "; wait for it to end or choose another --out";
        return false;
    }
    path_ = std::filesystem::canonical(path).string();
    return true;
}

bool OutputFolder::MakeParents(const std::string& name, std::string& error) {
    const std::string folder = Folder(name);
    if (folder.empty()) {
        return true;
    }
    std::error_code made;
    std::filesystem::create_directories(PathOf(folder), made);
    if (made) {
        error = "cannot make " + PathOf(folder) + ": " + made.message();
        return false;
    }
    return true;
}

// In the folder itself, whatever folder the output goes to: nothing is made for a run that
// ends before its outputs are complete. "stills/guard" is made as ".stills-guard.partial-...".
std::string OutputFolder::TemporaryPattern(const std::string& name) const {
    // A slash would point into a subfolder that may not exist yet. "a/b" and "a-b" become the same
    // text, but the random ending keeps them apart.
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '-');
    return path_ + "/." + flat + ".partial-XXXXXX";
}

std::string OutputFolder::NewFile(const std::string& name, std::string& error) {
    std::string pattern = TemporaryPattern(name);
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write in " + path_ + ": " + std::strerror(errno);
        return {};
    }
    // As an output made by creat: what the umask allows.
    fchmod(fd, 0666 & ~Umask());
    close(fd);
    partials_.push_back(pattern);
    return pattern;
}

std::string OutputFolder::NewFolder(const std::string& name, std::string& error) {
    std::string pattern = TemporaryPattern(name);
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot write in " + path_ + ": " + std::strerror(errno);
        return {};
    }
    // mkdtemp gives 0700, which becomes 0755 under a umask of 022.
    chmod(pattern.c_str(), 0777 & ~Umask());
    partials_.push_back(pattern);
    return pattern;
}

bool OutputFolder::Commit(const std::string& temporary, const std::string& name,
                          std::string& error) {
    if (!MakeParents(name, error)) {
        return false;
    }
    const std::string target = PathOf(name);
    struct stat status {};
    const bool folder = stat(temporary.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    struct stat old {};
    // rename cannot replace a folder that has something in it, and an exchange needs both names to
    // exist, so each case has its own call. lstat also finds a symbolic link that leads nowhere.
    if (folder && lstat(target.c_str(), &old) == 0) {
        // The new folder and the old one change places at once; the old one, now under the
        // temporary name, is removed with the other partials.
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) !=
            0) {
            error = "cannot put " + target + " in place: " + std::strerror(errno);
            return false;
        }
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
    } else if (rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot put " + target + " in place: " + std::strerror(errno);
        return false;
    }
    // Reached only on success; after a failure the entry stays listed and is removed later.
    partials_.erase(std::remove(partials_.begin(), partials_.end(), temporary), partials_.end());
    return true;
}

void OutputFolder::RemovePartials() {
    for (const std::string& partial : partials_) {
        // Errors are ignored so that one stubborn entry does not keep the others from being
        // removed.
        std::error_code ignored;
        std::filesystem::remove_all(partial, ignored);
    }
    partials_.clear();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // stat follows symbolic links, so a link and its target count as the same file. Inode numbers
    // are unique only within a device, hence both comparisons.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
