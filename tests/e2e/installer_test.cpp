// The release's installer as a player's user runs it, silently: scripts/check-installer.sh
// runs this program in a fresh Wine prefix. Each test sets up stand-in players (a folder with
// a winamp.exe, which is Wine's notepad, and the player's uninstall entry), runs the installer
// or its uninstaller and removes what it set up and what was installed again.
//
// Environment: TOBBLE_INSTALLER, the installer; TOBBLE_RELEASE_FILES, the release zip's files
// unpacked; TOBBLE_HOST, the stand-in host.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/installed_plugin.h"

namespace {

// Runs the real installer and uninstaller as child processes and judges them by exit code, files
// and registry values. A test sets up one or more players, often takes a snapshot with Contents or
// Values, runs a program and compares the state afterwards with the snapshot or with a written-out
// expectation. The fixture supplies the paths, refuses to start where a player or an entry already
// exists, and clears up at the end. Folders and registry keys are fixed and shared by the tests,
// so two of them must not run at the same time in one prefix, and a test that loops over cases has
// to clear up after each case itself.
constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Singing Tobble";
// The player's entry may stand under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. The installer gets
// the player's folder from its UninstallString.
constexpr const char* kPlayerKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp";
// Not among kZipFiles, because the installer adds it; a test that compares the full list of files
// has to add it too.
constexpr const char* kUninstaller = "vis_tobble_uninstall.exe";

// Empty when the variable is unset. SetUp stops in that case, since paths built on it would begin
// at the root of the drive.
std::string ProgramFiles() {
    return Environment("ProgramFiles");
}
std::string AppData() {
    return Environment("APPDATA");
}

// Returns a sorted copy, because FilesBelow sorts as well and vectors compare element by element.
// The calls can be nested to join three lists.
std::vector<std::string> With(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads in binary, so line ends are compared as they are. A file that cannot be opened yields a
// text with its path, so it differs from an empty file, and the same name missing from two folders
// does not pass as equal.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<missing " + path + ">";
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// True for folders as well, which the checks for the player's and the Plugins folder rely on.
bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The size and a hash (FNV-1a) of the bytes, short enough to show when two differ.
std::string Digest(const std::string& bytes) {
    // The start value is also the hash of an empty file: "0 bytes, hash 2166136261".
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits. The
        // product wraps modulo 2^32, as the hash requires.
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    }
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
}

// Every file below the folder with the digest of its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    // A folder that does not exist gives an empty map, just like one without files, and empty
    // subfolders leave no trace. Where that difference matters, the tests ask FileExists or
    // KeyExists besides.
    std::map<std::string, std::string> contents;
    for (const std::string& name : FilesBelow(folder)) {
        contents[name] = Digest(ReadText(folder + "\\" + name));
    }
    return contents;
}

// Every value of the key, numbers in decimal; empty when the key does not exist.
std::map<std::string, std::string> Values(HKEY root, const char* path) {
    std::map<std::string, std::string> values;
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return values;
    }
    // Goes through the values by index until the call reports something other than success, as it
    // does after the last one.
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Both sizes are input and output: the call overwrites them with the lengths it found, so
        // they must be set again in each round.
        DWORD nameSize = sizeof name;
        BYTE data[1024] = {};
        // One byte of the zeroed buffer is held back, so the text ends in a null even when the
        // stored value has none.
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS) {
            break;
        }
        // Types other than REG_DWORD are read as text up to the first null. A DWORD of 1 becomes
        // "1", which lets numbers and texts share one map.
        values[name] = type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data))
                                         : std::string(reinterpret_cast<char*>(data));
    }
    RegCloseKey(key);
    return values;
}

// Creates the key, with its parents, if it is not there yet. A failed ASSERT leaves just this
// function, and the calling test goes on.
void SetString(HKEY root, const char* path, const char* name, const std::string& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating null, which REG_SZ data is meant to include.
    const LONG written =
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    // Closed before the result is checked, because a failing ASSERT returns at once and would
    // leave the key open.
    RegCloseKey(key);
    ASSERT_EQ(written, ERROR_SUCCESS);
}

// A folder that looks like the player's: it holds winamp.exe.
void MakePlayerFolder(const std::string& folder) {
    // CreateDirectoryA makes a single level, so C:\Players has to exist before C:\Players\Second.
    // The result is ignored, since the parent is often there already.
    CreateDirectoryA(FolderOf(folder).c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        << folder;
    // The copy replaces an existing winamp.exe, so the function can be called again for the same
    // folder.
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\notepad.exe").c_str(),
                          (folder + "\\winamp.exe").c_str(), FALSE))
        << folder;
}

// Files of other plug-ins in the shared Plugins folder, licences of the usual names included.
void PutOtherPlugins(const std::string& plugins) {
    // The player's folder must exist already, as just this one level is created. Callers wrap the
    // function in ASSERT_NO_FATAL_FAILURE, so that a file that could not be written ends the test
    // as well.
    CreateDirectoryA(plugins.c_str(), nullptr);
    for (const auto& [name, text] :
         {std::pair<const char*, const char*>{"in_other.dll", "another plug-in"},
          {"LICENSE.txt", "another plug-in's licence\r\n"},
          {"THIRD-PARTY.txt", "another plug-in's notices\r\n"}}) {
        ASSERT_TRUE(WriteText(plugins + "\\" + name, text)) << name;
    }
}
// The names written above, in the byte order FilesBelow returns: capitals come before small
// letters. A file added there belongs here too, in its place.
const std::vector<std::string> kOtherPlugins = {"LICENSE.txt", "THIRD-PARTY.txt", "in_other.dll"};

// Each test gets an object of its own, so the members carry nothing over; what can leak from one
// test to the next is on the disk and in the registry.
class Installer : public testing::Test {
protected:
    // A failed ASSERT here skips the test's body but not TearDown. The scratch folder comes last,
    // once the environment and the prefix have been found usable.
    void SetUp() override {
        installer = Environment("TOBBLE_INSTALLER");
        release = Environment("TOBBLE_RELEASE_FILES");
        host = Environment("TOBBLE_HOST");
        ASSERT_FALSE(installer.empty() || release.empty() || host.empty())
            << "TOBBLE_INSTALLER, TOBBLE_RELEASE_FILES and TOBBLE_HOST are unset: run "
               "scripts/check-installer.sh";
        ASSERT_FALSE(ProgramFiles().empty() || AppData().empty());
        player = ProgramFiles() + "\\Winamp";
        plugins = player + "\\Plugins";
        ASSERT_FALSE(FileExists(player)) << "the prefix is not fresh";
        ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) << "the prefix is not fresh";
        ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kPlayerKey)) << "the prefix is not fresh";
        scratch = MakeScratchFolder();
    }

    // Deletes the player's folder under Program Files and its uninstall entries whether or not the
    // test got as far as creating them, so the program belongs in a prefix that may be wiped.
    void TearDown() override {
        RemoveWhatWasSetUp();
        RemoveFolder(scratch);
    }

    // What a test or one of its cases set up or installed goes again, so that the next one
    // starts afresh.
    void RemoveWhatWasSetUp() {
        // A test that sets up a player somewhere else must add the folder here or use C:\Players.
        // Results are ignored, because a test rarely creates all of these.
        for (const std::string& folder :
             {player, std::string("C:\\Players"), ProgramFiles() + "\\Not Winamp",
              AppData() + "\\Singing Tobble"}) {
            RemoveFolder(folder);
        }
        // Entries may have been written for the machine or for the user, so both places are
        // cleared; deleting a key that does not exist merely returns an error.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            RegDeleteKeyA(root, kUninstallKey);
            RegDeleteKeyA(root, kPlayerKey);
        }
    }

    // The usual player: C:\Program Files\Winamp with its uninstall entry for the machine.
    void MakePlayer() {
        MakePlayerFolder(player);
        // Quoted, because the path contains a space. UninstWA.exe itself is never created: the
        // entry serves to name the folder, and winamp.exe is what marks it as the player's.
        SetString(HKEY_LOCAL_MACHINE, kPlayerKey, "UninstallString",
                  "\"" + player + "\\UninstWA.exe\"");
    }

    // The scratch folder is the working directory and also takes the log, so the log does not turn
    // up in the folders that are compared.
    ChildRun Run(const std::string& command, const std::string& name) {
        return RunChildProcess(command, scratch, scratch + "\\" + name + ".txt", 120000);
    }

    // The options are appended as they are and so must begin with a space. A folder after /D=
    // comes last and stands without quotes, even when it contains spaces.
    ChildRun Install(const std::string& name, const std::string& options = "") {
        return Run("\"" + installer + "\" /S" + options, name);
    }

    // Runs the uninstaller as "Apps & features" runs it quietly, or else the one in the
    // Plugins folder given with /S, until its files are gone: the uninstaller finishes in a
    // copy of itself.
    ChildRun Uninstall(const std::string& name, const std::string& inPlugins = "") {
        // The registry knows one install, the latest. To remove a different one, its Plugins
        // folder must be given, and the command is then built from that path. A missing registry
        // value reads as an empty string, which the check below reports.
        const std::string folder = inPlugins.empty() ? plugins : inPlugins;
        const std::string command =
            inPlugins.empty() ? Values(HKEY_LOCAL_MACHINE, kUninstallKey)["QuietUninstallString"]
                              : "\"" + folder + "\\" + kUninstaller + "\" /S";
        EXPECT_FALSE(command.empty()) << "no QuietUninstallString";
        const ChildRun run = Run(command, name);
        // The process started here can end before its copy has deleted the files. The wait is at
        // most 300 * 100 ms = 30 seconds, so this method does not suit a run that is expected to
        // leave the uninstaller in place.
        for (int i = 0; i < 300 && FileExists(folder + "\\" + kUninstaller); ++i) {
            Sleep(100);
        }
        EXPECT_FALSE(FileExists(folder + "\\" + kUninstaller)) << "the uninstaller stays";
        return run;
    }

    // Further files in the folder do not matter here; tests that must rule them out compare the
    // whole list. Digests keep a failure readable, where the bytes of a DLL would flood the log.
    void ExpectTheReleaseInstalled(const std::string& folder) {
        for (const std::string& name : kZipFiles) {
            EXPECT_EQ(Digest(ReadText(folder + "\\" + name)),
                      Digest(ReadText(release + "\\" + name)))
                << name;
        }
    }

    std::string installer;
    std::string release;
    std::string host;
    // The usual player's folder, with Plugins below it. MakePlayer creates the first; the second
    // is left to the installer or to the test.
    std::string player;
    std::string plugins;
    std::string scratch;
};

TEST_F(Installer, CarriesTheProductsVersion) {
    DWORD ignored = 0;
    // A size of 0 means that the file has no version resource, and there would be nothing to
    // query.
    const DWORD size = GetFileVersionInfoSizeA(installer.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(installer.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer returned leads into info, which must stay alive and unchanged while it is used.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                  std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                  std::to_string(HIWORD(fixed->dwProductVersionLS)) + "." +
                  std::to_string(LOWORD(fixed->dwProductVersionLS)),
              TOBBLE_VERSION);
    char* product = nullptr;
    // The block's name joins a language and a code page in hexadecimal and must match the one the
    // installer was built with.
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\000004b0\\ProductName",
                               reinterpret_cast<void**>(&product), &length));
    EXPECT_STREQ(product, "Singing Tobble");
}

TEST_F(Installer, PutsTheZipsFilesIntoPluginsAndRegistersItsUninstaller) {
    MakePlayer();
    // After MakePlayer, because the Plugins folder is created inside the player's.
    ASSERT_NO_FATAL_FAILURE(PutOtherPlugins(plugins));
    const std::map<std::string, std::string> others = Contents(plugins);

    const ChildRun run = Install("install");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    // Compares the complete list, so a leftover temporary file fails the test just as a missing
    // one does.
    EXPECT_EQ(FilesBelow(plugins), With(kZipFiles, With(kOtherPlugins, {kUninstaller})));
    ExpectTheReleaseInstalled(plugins);
    for (const auto& [name, digest] : others) {
        EXPECT_EQ(Digest(ReadText(plugins + "\\" + name)), digest) << name;
    }

    std::map<std::string, std::string> values = Values(HKEY_LOCAL_MACHINE, kUninstallKey);
    // About the size of the files in KiB.
    int size = 0;
    // The sum leaves out the uninstaller, which is one reason for the margin of 10 KiB: files of
    // 500000 bytes allow 488 to 498.
    for (const std::string& name : kZipFiles) {
        size += static_cast<int>(ReadText(plugins + "\\" + name).size());
    }
    const int estimated = std::atoi(values["EstimatedSize"].c_str());
    EXPECT_GE(estimated, size / 1024) << values["EstimatedSize"];
    EXPECT_LE(estimated, size / 1024 + 10) << values["EstimatedSize"];
    // Taken out because it has just been checked as a range; the remaining values can then be
    // compared exactly, and an unexpected extra one is noticed.
    values.erase("EstimatedSize");
    const std::string uninstaller = "\"" + plugins + "\\" + kUninstaller + "\"";
    // InstallLocation names the player's folder and not Plugins, and later installs look for the
    // player there. The quiet command ends with the Plugins folder, unquoted.
    const std::map<std::string, std::string> expected = {
        {"DisplayName", "Singing Tobble"},
        {"DisplayVersion", TOBBLE_VERSION},
        {"Publisher", "Singing Tobble"},
        {"InstallLocation", player},
        {"UninstallString", uninstaller},
        {"QuietUninstallString", uninstaller + " /S _?=" + plugins},
        {"NoModify", "1"},
        {"NoRepair", "1"},
    };
    EXPECT_EQ(values, expected);

    // Comes after the comparison of the files, so that nothing the host or the plug-in may leave
    // behind can disturb it.
    const HostRun host_run = RunPlayer(host, plugins, scratch, "player");
    EXPECT_EQ(host_run.exitCode, 0u) << host_run.output;
    EXPECT_EQ(host_run.output.find("message box"), std::string::npos) << host_run.output;
    ExpectACharacterOnTheBackground(host_run.firstFrame);
}

TEST_F(Installer, OverAnEarlierInstallReplacesTheFilesAndKeepsTheSettings) {
    MakePlayer();
    ASSERT_EQ(Install("first").exitCode, 0u);
    // The file ends in a comment without a line end. It has to come back byte for byte, so
    // rewriting or tidying it would already count as a change.
    const std::string ini = "[Singing Tobble]\r\nxPos=123\r\nhalflife_dir=D:\\Games\\HL\r\n; mine";
    ASSERT_TRUE(WriteText(plugins + "\\tobble.ini", ini));
    const std::string userFolder = AppData() + "\\Singing Tobble";
    ASSERT_TRUE(CreateDirectoryA(userFolder.c_str(), nullptr));
    // The added text makes the two settings files differ, so copying one over the other would be
    // noticed.
    ASSERT_TRUE(WriteText(userFolder + "\\tobble.ini", ini + " too"));
    // One file is outdated and one is missing, so the second install has to replace the first and
    // bring back the other.
    ASSERT_TRUE(WriteText(plugins + "\\vis_tobble.txt", "an older guide"));
    ASSERT_TRUE(DeleteFileA((plugins + "\\tobble_demo\\valve\\pak0.pak").c_str()));

    const ChildRun run = Install("again");
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    ExpectTheReleaseInstalled(plugins);
    EXPECT_EQ(ReadText(plugins + "\\tobble.ini"), ini);
    EXPECT_EQ(Contents(userFolder),
              (std::map<std::string, std::string>{{"tobble.ini", Digest(ini + " too")}}));
}

TEST_F(Installer, UninstallingLeavesPluginsAsBeforeWithTheSettings) {
    MakePlayer();
    ASSERT_NO_FATAL_FAILURE(PutOtherPlugins(plugins));
    // Taken before the install, so it holds the other plug-ins' files alone.
    const std::map<std::string, std::string> before = Contents(plugins);
    ASSERT_EQ(Install("install").exitCode, 0u);
    // The two settings files get different sizes, 2 and 0, so that each can be told apart
    // afterwards.
    ASSERT_TRUE(WriteText(plugins + "\\tobble.ini", "[Singing Tobble]\r\nsize=2\r\n"));
    const std::string userFolder = AppData() + "\\Singing Tobble";
    ASSERT_TRUE(CreateDirectoryA(userFolder.c_str(), nullptr));
    ASSERT_TRUE(WriteText(userFolder + "\\tobble.ini", "[Singing Tobble]\r\nsize=0\r\n"));

    const ChildRun run = Uninstall("uninstall");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    // What was there before plus the settings: a file of the release or the uninstaller that
    // stayed behind would be one entry too many.
    std::map<std::string, std::string> after = before;
    after["tobble.ini"] = Digest("[Singing Tobble]\r\nsize=2\r\n");
    EXPECT_EQ(Contents(plugins), after);
    EXPECT_EQ(Contents(userFolder), (std::map<std::string, std::string>{
                                        {"tobble.ini", Digest("[Singing Tobble]\r\nsize=0\r\n")}}));
    EXPECT_TRUE(FileExists(player + "\\winamp.exe"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// Folders where no player is: the installer ends with an error and writes nothing.
struct Refusal {
    const char* what;
    bool player;                                       // the usual player exists too
    const char* options;                               // after /S
    std::vector<std::pair<HKEY, std::string>> entries; // player's entries' UninstallString
    const char* previous; // InstallLocation of an earlier install, or nullptr
};

TEST_F(Installer, WritesNothingWhereNoPlayerIs) {
    const std::string elsewhere = ProgramFiles() + "\\Not Winamp";
    // The second case makes each place the installer looks up fail: both entries, one quoted and
    // one not, and the earlier install. In the third a usable player exists, but an explicit
    // folder must not fall back to it. Its option spells out C:\Program Files, so it means the
    // folder called elsewhere just as long as the ProgramFiles variable says the same.
    const std::vector<Refusal> cases = {
        {"no player anywhere", false, "", {}, nullptr},
        {"entries naming folders without winamp.exe",
         false,
         "",
         {{HKEY_LOCAL_MACHINE, "\"" + elsewhere + "\\UninstWA.exe\""},
          {HKEY_CURRENT_USER, elsewhere + "\\UninstWA.exe"}},
         "C:\\Players"},
        {"/D= naming a folder without winamp.exe",
         true,
         " /D=C:\\Program Files\\Not Winamp",
         {},
         nullptr},
    };
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        if (refusal.player) {
            MakePlayer();
        }
        for (const auto& [root, command] : refusal.entries) {
            SetString(root, kPlayerKey, "UninstallString", command);
        }
        if (refusal.previous != nullptr) {
            ASSERT_TRUE(CreateDirectoryA(refusal.previous, nullptr));
            SetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", refusal.previous);
        }
        ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
        // Taken once the case is fully set up, so a difference can come from the installer alone.
        const auto programFiles = FilesBelow(ProgramFiles());
        const auto ours = Values(HKEY_LOCAL_MACHINE, kUninstallKey);

        const ChildRun run = Install(refusal.what, refusal.options);
        EXPECT_NE(run.exitCode, 0u) << run.output;
        EXPECT_EQ(FilesBelow(ProgramFiles()), programFiles);
        // FilesBelow lists files and not folders, so an empty Plugins folder would escape the
        // comparison above and is looked for by name.
        EXPECT_FALSE(FileExists(elsewhere + "\\Plugins"));
        EXPECT_FALSE(FileExists(player + "\\Plugins"));
        EXPECT_FALSE(FileExists("C:\\Players\\Plugins"));
        EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, kUninstallKey), ours);
        // SetUp and TearDown run once per test, not per case; without this the next case would
        // find this one's entries and folders.
        RemoveWhatWasSetUp();
    }
}

TEST_F(Installer, ADllInUseStopsTheInstallWithNothingChanged) {
    MakePlayer();
    ASSERT_EQ(Install("first").exitCode, 0u);
    // What an earlier release left.
    ASSERT_TRUE(WriteText(plugins + "\\vis_tobble.txt", "an older guide"));
    ASSERT_TRUE(DeleteFileA((plugins + "\\tobble_demo\\valve\\pak0.pak").c_str()));
    // An older version number makes a rewritten entry visible; with the current one, the same
    // values written again would look untouched.
    SetString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion", "0.9");
    const auto files = Contents(plugins);
    const auto values = Values(HKEY_LOCAL_MACHINE, kUninstallKey);

    // As a running player holds it.
    const HANDLE held = CreateFileA((plugins + "\\vis_tobble.dll").c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file is opened with share mode 0, so other attempts to open it are refused until the
    // handle is closed.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ChildRun run = Install("held");
    // Must come before the comparison, because Contents has to open the DLL itself.
    CloseHandle(held);
    EXPECT_NE(run.exitCode, 0u) << run.output;
    EXPECT_EQ(Contents(plugins), files);
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, kUninstallKey), values);
}

TEST_F(Installer, UninstallingTheFirstOfTwoInstallsKeepsTheEntryOfTheSecond) {
    MakePlayer();
    const std::string second = "C:\\Players\\Second";
    MakePlayerFolder(second);
    ASSERT_EQ(Install("first").exitCode, 0u);
    ASSERT_EQ(Install("second", " /D=" + second).exitCode, 0u);
    const auto entry = Values(HKEY_LOCAL_MACHINE, kUninstallKey);
    // Both installs use the same key, so it now describes the second. Without this the test would
    // say nothing about whose entry survives.
    ASSERT_EQ(entry.at("InstallLocation"), second);
    const auto secondFiles = Contents(second + "\\Plugins");

    // The folder is given because the registered command would remove the second install.
    const ChildRun run = Uninstall("uninstall first", plugins);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(FilesBelow(plugins), std::vector<std::string>{});
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, kUninstallKey), entry);
    EXPECT_EQ(Contents(second + "\\Plugins"), secondFiles);
}

TEST_F(Installer, UninstallingWhileTheDllIsInUseRemovesNothing) {
    MakePlayer();
    ASSERT_NO_FATAL_FAILURE(PutOtherPlugins(plugins));
    ASSERT_EQ(Install("install").exitCode, 0u);
    const auto files = Contents(plugins);
    const auto values = Values(HKEY_LOCAL_MACHINE, kUninstallKey);
    // Run directly below instead of through Uninstall, which would wait 30 seconds for the
    // uninstaller to vanish and then fail, while here it has to stay.
    const std::string command = values.at("QuietUninstallString");

    // As a running player holds it.
    const HANDLE held = CreateFileA((plugins + "\\vis_tobble.dll").c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ChildRun run = Run(command, "held");
    // Closed first, so that Contents can read the DLL and the later uninstall can delete it.
    CloseHandle(held);
    EXPECT_NE(run.exitCode, 0u) << run.output;
    EXPECT_EQ(Contents(plugins), files);
    EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, kUninstallKey), values);

    // Whole, it can be removed later.
    EXPECT_EQ(Uninstall("later").exitCode, 0u);
    EXPECT_EQ(FilesBelow(plugins), kOtherPlugins);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// A folder of the guide's name where the installer must write the guide: the install stops
// with an error, writes nothing and registers nothing; an earlier install elsewhere keeps
// its entry.
TEST_F(Installer, AFileThatCannotBeWrittenStopsTheInstallWithoutAnEntry) {
    const std::string other = "C:\\Players\\Other";
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "after a complete install elsewhere" : "the first install");
        MakePlayer();
        if (earlier) {
            MakePlayerFolder(other);
            ASSERT_EQ(Install("elsewhere", " /D=" + other).exitCode, 0u);
        }
        // Empty in the first round, where nothing has been installed yet; in the second it
        // describes the install in the other folder.
        const auto entry = Values(HKEY_LOCAL_MACHINE, kUninstallKey);
        ASSERT_TRUE(CreateDirectoryA(plugins.c_str(), nullptr));
        // A file cannot be created where a folder of the same name stands, so writing the guide
        // fails.
        ASSERT_TRUE(CreateDirectoryA((plugins + "\\vis_tobble.txt").c_str(), nullptr));

        // The folder is given explicitly, because in the second round the installer would
        // otherwise choose the earlier install's folder first and never meet the obstacle.
        const ChildRun run = Install("folder in the way", " /D=" + player);
        EXPECT_NE(run.exitCode, 0u) << run.output;
        EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, kUninstallKey), entry);
        // Values returns an empty map both for a missing key and for a key without values, so
        // whether the key exists is checked separately.
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey), earlier);
        // The folder in the way is not listed, being no file; an empty list means that files
        // written before the failure are gone again.
        EXPECT_EQ(FilesBelow(plugins), std::vector<std::string>{});
        RemoveWhatWasSetUp();
    }
}

// Where the installer looks for the player: the first folder that holds winamp.exe.
struct Search {
    const char* what;
    std::vector<std::string> players; // folders holding winamp.exe
    const char* previous;             // an earlier install's InstallLocation, or nullptr
    const char* machine;              // the player's entry for the machine, or nullptr
    const char* user;                 // the player's entry for the user, or nullptr
    std::string chosen;
};

TEST_F(Installer, FindsThePlayersFolder) {
    const std::string previous = "C:\\Players\\Previous";
    const std::string machine = "C:\\Players\\Machine";
    const std::string user = "C:\\Players\\User";
    const std::string usual = ProgramFiles() + "\\Winamp";
    // The four candidates in the order in which they are tried. The list also serves for the check
    // after each run, in the folders that must stay without the plug-in.
    const std::vector<std::string> all = {previous, machine, user, usual};
    // The two entries differ in form: this one is just a quoted path, the next has an argument
    // behind it, and one case below uses a path without quotes. The folder has to be found from
    // each.
    const char* machineEntry = "\"C:\\Players\\Machine\\UninstWA.exe\"";
    const char* userEntry = "\"C:\\Players\\User\\UninstWA.exe\" /uninstall";
    // The cases take the better candidates away step by step, either by leaving out the entry or
    // by leaving winamp.exe out of the folder it names. A player that no entry names is passed
    // over, so with all four present and just the user's entry set, the user's folder wins.
    const std::vector<Search> cases = {
        {"an earlier install first", all, previous.c_str(), machineEntry, userEntry, previous},
        {"an earlier install without the player",
         {machine, user, usual},
         previous.c_str(),
         machineEntry,
         userEntry,
         machine},
        {"the machine's entry before the user's", all, nullptr, machineEntry, userEntry, machine},
        {"the user's entry", all, nullptr, nullptr, userEntry, user},
        {"an unquoted entry", all, nullptr, "C:\\Players\\Machine\\UninstWA.exe", nullptr, machine},
        {"the machine's entry without the player",
         {user, usual},
         nullptr,
         machineEntry,
         userEntry,
         user},
        {"Program Files at last", all, nullptr, nullptr, nullptr, usual},
    };
    for (const Search& search : cases) {
        SCOPED_TRACE(search.what);
        for (const std::string& folder : search.players) {
            // MakePlayer would not do here, since it also writes the machine's entry, which the
            // case itself decides about.
            MakePlayerFolder(folder);
        }
        if (search.previous != nullptr) {
            // This one value is enough to stand for an earlier install, as the search takes its
            // folder from it.
            SetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", search.previous);
        }
        if (search.machine != nullptr) {
            SetString(HKEY_LOCAL_MACHINE, kPlayerKey, "UninstallString", search.machine);
        }
        if (search.user != nullptr) {
            SetString(HKEY_CURRENT_USER, kPlayerKey, "UninstallString", search.user);
        }

        const ChildRun run = Install(search.what);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        for (const std::string& folder : all) {
            // Checked in each of the four folders, so a second copy installed somewhere besides
            // the chosen one fails too.
            EXPECT_EQ(FileExists(folder + "\\Plugins\\vis_tobble.dll"), folder == search.chosen)
                << folder;
        }
        EXPECT_EQ(Values(HKEY_LOCAL_MACHINE, kUninstallKey)["InstallLocation"], search.chosen);
        // The key now names the folder just chosen and would come first in the next case's search.
        RemoveWhatWasSetUp();
    }
}

} // namespace
