#pragma once
// The output folder of a run. Held by one run at a time (a lock on the folder itself, which
// leaves no file behind); every output is made under a temporary name beside its place and
// takes the place only when complete, in one rename, so that an earlier output stays as it
// was until then. What is still temporary when the run ends, however it ends, is removed.

#include <string>
#include <sys/types.h>
#include <vector>

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Makes the folder where it is missing and takes it. `named` is the folder as the caller
    // gave it, for the messages. False with one line.
    bool Open(const std::string& path, const std::string& named, std::string& error);
    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

    // A new empty file or folder under a temporary name for the output `name` (a path in the
    // folder, whose parent folders are made when it is put in place); empty with the reason on
    // failure.
    std::string NewFile(const std::string& name, std::string& error);
    std::string NewFolder(const std::string& name, std::string& error);
    // Puts a finished temporary file or folder in the place of `name`. An earlier folder there
    // is swapped out in the same step and then removed.
    bool Commit(const std::string& temporary, const std::string& name, std::string& error);
    // Removes every temporary file and folder still held.
    void RemovePartials();

private:
    bool MakeParents(const std::string& name, std::string& error);
    std::string TemporaryPattern(const std::string& name) const;

    std::string path_;
    int fd_ = -1;
    std::vector<std::string> partials_;
};

// True when both paths name the same file (device and inode); false when either is missing.
bool SameFile(const std::string& a, const std::string& b);
