// The configuration dialog of the real DLL, opened through the module's configuration callback
// and driven by messages to its controls: its template, the controls as the settings file sets
// them, what each control writes, the ways out and the file they write, and — with the
// visualization running — the repaints and resizes it asks of the output window.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/config_dialog.h"
#include "plugin/plugin_settings.h"
#include "tests/win32/config_dialog_driver.h"
#include "tests/win32/dll_under_test.h"
#include "tests/win32/pe_imports.h"

namespace {

// The value of IDOK: a click on Close, Enter on the default button and the WM_COMMAND with IDOK
// that many tests send directly all reach the dialog as the same command.
constexpr int kClose = 1;
// These ids have to equal those in the DLL's dialog resource. The template test ties each one to
// its control's text and place, so a renumbered resource shows up there first.
constexpr int kSmall = 1000;
constexpr int kMedium = 1001;
constexpr int kLarge = 1002;
constexpr int kRed = 1003;
constexpr int kGreen = 1004;
constexpr int kBlue = 1005;
constexpr int kModel = 1006;
constexpr int kMouth = 1007;

// A key that no save ever lacks: its fallback shows that the file was not written.
constexpr int kNotWritten = -12345;

// One integer entry of the settings file, used both for what a test stores beforehand and for what
// it expects after the dialog has saved.
struct Setting {
    const char* key;
    int value;
};

// Has to run before the dialog opens, or before Init in the running fixture, because the stored
// values are meant to be picked up from the file at that point.
void PutSettings(const PluginUnderTest& plugin, const std::vector<Setting>& settings) {
    for (const Setting& setting : settings) {
        plugin.PutIni(setting.key, std::to_string(setting.value));
    }
}

// Uses a non-fatal check per key, so one run reports every entry that differs, each by its name.
void ExpectFileHolds(const PluginUnderTest& plugin, const std::vector<Setting>& settings) {
    for (const Setting& setting : settings) {
        EXPECT_EQ(plugin.IniInt(setting.key), setting.value) << setting.key;
    }
}

// ---- the template ---------------------------------------------------------------------------

// A dialog template as the resource holds it (the DLGTEMPLATE layout, not the extended one).
struct TemplateItem {
    DWORD style;
    short x, y, width, height;
    // 16 bits wide in this layout, so a control declared with id -1 reads back as 0xFFFF (kNoId in
    // the test below).
    WORD id;
    std::string className; // a predefined class by its name
    std::string text;
};

// Left zeroed and without items when the resource is not found. The point size and font also stay
// 0 and empty when the style lacks DS_SETFONT.
struct DialogTemplate {
    DWORD style;
    short x, y, width, height;
    std::string caption;
    WORD pointSize;
    std::string font;
    std::vector<TemplateItem> items;
};

// A cursor over the raw template bytes. It has no notion of an end or of field names, so the
// caller must take exactly the fields of the layout in their order; one skipped or wrongly sized
// field shifts everything after it.
class TemplateReader {
public:
    explicit TemplateReader(const std::uint8_t* bytes) : at(bytes) {}

    // Copies with memcpy, so the read does not depend on the field being aligned for T, then moves
    // on by the size of T: a WORD advances the cursor by 2, a DWORD by 4. T must be trivially
    // copyable.
    template <typename T> T Take() {
        T value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    // A zero-terminated UTF-16 text of ASCII characters.
    std::string Text() {
        std::string text;
        // The loop also consumes the terminating zero, which leaves the cursor on the next field.
        // An empty text is a single zero word: it yields "" and still advances by 2 bytes.
        for (WORD c = Take<WORD>(); c != 0; c = Take<WORD>()) {
            text += static_cast<char>(c);
        }
        return text;
    }
    // A text, or 0xFFFF and an ordinal: the predefined classes have one.
    std::string TextOrClass() {
        WORD first;
        // Looks at the first word without advancing, since for an ordinary text it is the first
        // character and Text() must still find it. A first word of 0, as for an absent menu or
        // class, goes to Text() as well and gives "".
        std::memcpy(&first, at, sizeof first);
        if (first != 0xFFFF) {
            return Text();
        }
        // Steps over the 0xFFFF marker; the word after it is the ordinal.
        Take<WORD>();
        switch (const WORD ordinal = Take<WORD>()) {
        case 0x80:
            return "Button";
        case 0x81:
            return "Edit";
        case 0x82:
            return "Static";
        case 0x85:
            return "ComboBox";
        default:
            // An ordinal outside the four above comes back as a decimal number, 0x83 as "131" for
            // example, so a failed comparison still shows what the template holds.
            return std::to_string(ordinal);
        }
    }
    // Alignment counts from the start of the template, not from address zero: an offset of 50
    // moves on to 52, while an offset of 52 stays.
    void AlignTo4(const std::uint8_t* base) {
        while ((at - base) % 4 != 0) {
            ++at;
        }
    }

private:
    const std::uint8_t* at;
};

DialogTemplate ReadDialogTemplate(HMODULE library, int id) {
    DialogTemplate dialog{};
    // Resource type 5 is RT_DIALOG. If the lookup fails, the empty result makes the checks on
    // style and size fail, and the test's item count assertion stops it before any item is
    // indexed.
    const HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    if (found == nullptr) {
        return dialog;
    }
    // The pointer refers to the loaded module's own image, so there is nothing to free, but the
    // library must stay loaded while the template is read.
    const auto base = static_cast<const std::uint8_t*>(LockResource(LoadResource(library, found)));
    TemplateReader read(base);
    dialog.style = read.Take<DWORD>();
    read.Take<DWORD>(); // extended style
    const WORD count = read.Take<WORD>();
    dialog.x = read.Take<short>();
    dialog.y = read.Take<short>();
    dialog.width = read.Take<short>();
    dialog.height = read.Take<short>();
    read.TextOrClass(); // menu
    read.TextOrClass(); // class
    dialog.caption = read.Text();
    // The font fields exist only with this style bit. Reading them without it would swallow the
    // beginning of the first item.
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = read.Take<WORD>();
        dialog.font = read.Text();
    }
    for (WORD i = 0; i < count; ++i) {
        // Items start on 4-byte boundaries, while the texts before them end at any even offset.
        // Without this step, the style of an item that follows padding would be read from the
        // wrong bytes.
        read.AlignTo4(base);
        TemplateItem item{};
        item.style = read.Take<DWORD>();
        // The item's extended style, taken only to keep the cursor in step.
        read.Take<DWORD>();
        item.x = read.Take<short>();
        item.y = read.Take<short>();
        item.width = read.Take<short>();
        item.height = read.Take<short>();
        item.id = read.Take<WORD>();
        item.className = read.TextOrClass();
        item.text = read.TextOrClass();
        // Creation data comes after its count and has to be skipped to reach the next item; with a
        // count of 0 the loop does nothing.
        const WORD extra = read.Take<WORD>();
        for (WORD b = 0; b < extra; ++b) {
            read.Take<std::uint8_t>();
        }
        dialog.items.push_back(item);
    }
    return dialog;
}

TEST(ConfigDialog, TemplateHoldsTheControlsInOrderWithTheirStyles) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    const DialogTemplate dialog = ReadDialogTemplate(plugin.library, 101);
    // Compares the whole style word, so a surplus bit fails the test just as a missing one does.
    EXPECT_EQ(dialog.style,
              static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.width, 242);
    EXPECT_EQ(dialog.height, 138);
    EXPECT_EQ(dialog.caption, "Singing Tobble");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.font, "MS Sans Serif");

    // TBS_HORZ here and SS_LEFT below are zero and add no bits; the other flags are what the
    // comparison really checks.
    constexpr DWORD kSlider = WS_TABSTOP | TBS_HORZ | TBS_BOTH | TBS_NOTICKS | TBS_FIXEDLENGTH;
    constexpr DWORD kLabel = SS_LEFT | WS_GROUP;
    constexpr WORD kNoId = 0xFFFF;
    // Listed in template order, which is also the order in which Tab moves through the controls.
    // The loop compares by index, so a moved control fails even if nothing else about it changed.
    const struct {
        const char* className;
        const char* text;
        WORD id;
        DWORD style; // beyond WS_CHILD | WS_VISIBLE
        short x, y, width, height;
    } controls[] = {
        {"Button", "Close", kClose, BS_DEFPUSHBUTTON | WS_TABSTOP, 96, 117, 50, 14},
        {"Button", "Small", kSmall, BS_AUTORADIOBUTTON, 28, 24, 33, 10},
        {"Button", "Medium", kMedium, BS_AUTORADIOBUTTON, 28, 38, 41, 10},
        {"Button", "Large", kLarge, BS_AUTORADIOBUTTON, 28, 52, 34, 10},
        {"Button", "Window Size", kNoId, BS_GROUPBOX | BS_CENTER, 17, 13, 57, 57},
        {"Button", "Background Color", kNoId, BS_GROUPBOX, 96, 13, 127, 57},
        {TRACKBAR_CLASSA, "Slider1", kRed, kSlider, 127, 28, 91, 6},
        {TRACKBAR_CLASSA, "Slider2", kGreen, kSlider, 127, 42, 91, 6},
        {TRACKBAR_CLASSA, "Slider3", kBlue, kSlider, 127, 54, 91, 6},
        {"Static", "Red", kNoId, kLabel, 103, 26, 14, 8},
        {"Static", "Green", kNoId, kLabel, 103, 40, 20, 8},
        {"Static", "Blue", kNoId, kLabel, 103, 52, 15, 8},
        {"ComboBox", "", kModel, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 17, 92, 60, 67},
        {"Static", "Model", kNoId, kLabel, 17, 79, 20, 8},
        {TRACKBAR_CLASSA, "Slider4", kMouth, kSlider, 114, 97, 93, 6},
        {"Static", "Mouth Scale", kNoId, kLabel, 114, 82, 41, 8},
        {"Static", "min", kNoId, kLabel, 97, 95, 12, 8},
        {"Static", "max", kNoId, kLabel, 212, 95, 14, 8},
    };
    // Fatal on purpose: with fewer items than expected, the loop below would index past the end of
    // the vector.
    ASSERT_EQ(dialog.items.size(), std::size(controls));
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const auto& c = controls[i];
        const TemplateItem& item = dialog.items[i];
        SCOPED_TRACE(c.text);
        // Window class names are not case-sensitive, so the comparison ignores case as well.
        EXPECT_EQ(lstrcmpiA(item.className.c_str(), c.className), 0) << item.className;
        EXPECT_EQ(item.text, c.text);
        EXPECT_EQ(item.id, c.id);
        EXPECT_EQ(item.style, WS_CHILD | WS_VISIBLE | c.style);
        EXPECT_EQ(item.x, c.x);
        EXPECT_EQ(item.y, c.y);
        EXPECT_EQ(item.width, c.width);
        EXPECT_EQ(item.height, c.height);
    }
}

// ---- opening --------------------------------------------------------------------------------

TEST(ConfigDialog, OpensWithTheControlsSetFromTheFile) {
    // Size 0 checks small, 1 medium and any other value large. Model 1 selects item 4 and model 2
    // item 5, whatever the head; any other model selects the item numbered by the head. Head 6
    // lies beyond the last item, 5, and so selects nothing.
    const struct {
        const char* name;
        std::vector<Setting> stored;
        int checked;
        int item; // CB_ERR: nothing selected
    } cases[] = {
        {"small, scientist 1", {{"size", 0}, {"model", 0}, {"head", 0}}, kSmall, 0},
        {"medium, scientist 4", {{"size", 1}, {"model", 0}, {"head", 3}}, kMedium, 3},
        {"size 7 shows large; guard whatever the head",
         {{"size", 7}, {"model", 1}, {"head", 3}},
         kLarge,
         4},
        {"large, g-man", {{"size", 2}, {"model", 2}, {"head", 1}}, kLarge, 5},
        {"size -1, head 6 selects nothing",
         {{"size", -1}, {"model", 0}, {"head", 6}},
         kLarge,
         CB_ERR},
        {"unknown model shows the head", {{"size", 1}, {"model", 9}, {"head", 2}}, kMedium, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginUnderTest plugin;
        ASSERT_TRUE(plugin.Loaded());
        std::vector<Setting> stored = c.stored;
        // Blue 255 and mouth 9 sit at the top of their sliders' ranges, so a range set too small
        // would show as a wrong position.
        stored.insert(stored.end(), {{"red", 12}, {"green", 200}, {"blue", 255}, {"mouth", 9}});
        PutSettings(plugin, stored);

        ConfigDialogDriver driver;
        driver.Run(
            plugin.module, {[&](HWND dialog) {
                // Asks all three buttons, so a second one left checked fails too.
                for (const int id : {kSmall, kMedium, kLarge}) {
                    EXPECT_EQ(SendToControl(dialog, id, BM_GETCHECK),
                              id == c.checked ? BST_CHECKED : BST_UNCHECKED)
                        << id;
                }
                EXPECT_EQ(SendToControl(dialog, kModel, CB_GETCOUNT), 6);
                const char* items[] = {"scientist 1", "scientist 2", "scientist 3",
                                       "scientist 4", "guard",       "g-man"};
                for (int i = 0; i < 6; ++i) {
                    char text[32] = {};
                    SendToControl(dialog, kModel, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                    EXPECT_STREQ(text, items[i]);
                }
                EXPECT_EQ(SendToControl(dialog, kModel, CB_GETCURSEL), c.item);
                const struct {
                    int id, maximum, position;
                } sliders[] = {
                    {kRed, 255, 12}, {kGreen, 255, 200}, {kBlue, 255, 255}, {kMouth, 9, 9}};
                for (const auto& s : sliders) {
                    EXPECT_EQ(SendToControl(dialog, s.id, TBM_GETRANGEMIN), 0) << s.id;
                    EXPECT_EQ(SendToControl(dialog, s.id, TBM_GETRANGEMAX), s.maximum) << s.id;
                    // A trackbar accepts a thumb length set by its parent only with
                    // TBS_FIXEDLENGTH, which the template gives each slider.
                    EXPECT_EQ(SendToControl(dialog, s.id, TBM_GETTHUMBLENGTH), 10) << s.id;
                    EXPECT_EQ(SendToControl(dialog, s.id, TBM_GETPOS), s.position) << s.id;
                }
                // Whatever is saved now comes from memory, not from the old file.
                DeleteFileA(plugin.IniPath().c_str());
                SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            }});
        // The step list ends with IDOK, so a dialog that ignored the command would be ended by the
        // driver on a later tick and set this flag.
        EXPECT_FALSE(driver.endedByDriver);
        // Out-of-range values such as size 7, size -1, model 9 or head 6 must come back as stored:
        // showing them in the controls does not correct them.
        ExpectFileHolds(plugin, stored);
    }
}

// The same module opens the dialog twice. The first closing saves 40, then the file is changed to
// 90; a second opening that relied on the values in memory would still show 40.
TEST(ConfigDialog, EachOpeningReadsTheFileAgain) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    for (const int red : {40, 90}) {
        plugin.PutIni("red", std::to_string(red));
        ConfigDialogDriver driver;
        driver.Run(plugin.module, {[&](HWND dialog) {
                       EXPECT_EQ(SendToControl(dialog, kRed, TBM_GETPOS), red);
                       SendMessageA(dialog, WM_CLOSE, 0, 0);
                   }});
    }
}

// A start-up on the host's thread keeps the archive path in halflife_dir and reads it while
// the dialog may be opening on another thread: the dialog reads the nine numbers from the file
// and leaves the directory alone. Here this program plays the library, with its own settings
// and a settings file beside it; the dialog procedure gets a plain window.
TEST(ConfigDialog, OpeningLeavesTheGameDirectoryToTheStartUp) {
    char exe[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    ASSERT_GT(length, 0u);
    std::string ini(exe, length);
    ini.resize(ini.rfind('\\') + 1);
    ini += "tobble.ini";
    WritePrivateProfileStringA("Singing Tobble", "red", "33", ini.c_str());
    WritePrivateProfileStringA("Singing Tobble", "halflife_dir", "D:\\Elsewhere", ini.c_str());
    PluginModule module{};
    module.description = "Singing Tobble";
    // Giving this program's own handle as the library makes the dialog procedure look for the
    // settings file beside this program, where it was just written.
    module.libraryInstance = GetModuleHandleA(nullptr);
    const char archivePath[] = "C:\\Game\\valve\\pak0.pak";
    std::memcpy(pluginSettings.halflife_dir, archivePath, sizeof archivePath);
    // Set to a value other than the stored 33, so that finding 33 later proves the file was read.
    pluginSettings.red = 0;

    // A hidden window without any child controls: messages meant for the controls reach nothing,
    // and only the reading of the settings is put to the test.
    const HWND dialog = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP, 0, 0, 50, 50, nullptr,
                                        nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    ConfigDialogProc(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&module));
    DestroyWindow(dialog);
    DeleteFileA(ini.c_str());
    // Without this check, the unchanged directory would prove nothing, as a procedure that read no
    // file at all would leave it alone too.
    EXPECT_EQ(pluginSettings.red.load(), 33);
    EXPECT_STREQ(pluginSettings.halflife_dir, archivePath);
}

// ---- without a running visualization ------------------------------------------------------

TEST(ConfigDialog, BeforeStartUpOpensCentredWithoutOwnerAndSavesEveryControl) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    ConfigDialogDriver driver;
    driver.Run(plugin.module,
               {[&](HWND dialog) {
                    // No output window exists before start-up, so there is nothing to own the
                    // dialog and it is centred on the desktop instead.
                    EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
                    RECT desktop;
                    RECT own;
                    GetWindowRect(GetDesktopWindow(), &desktop);
                    GetWindowRect(dialog, &own);
                    // Each half is rounded down separately. With a desktop 1024 wide and a dialog
                    // 401 wide this gives 512 - 200 = 312, whereas halving the difference would
                    // give 311.
                    EXPECT_EQ(own.left, desktop.left + (desktop.right - desktop.left) / 2 -
                                            (own.right - own.left) / 2);
                    EXPECT_EQ(own.top, desktop.top + (desktop.bottom - desktop.top) / 2 -
                                           (own.bottom - own.top) / 2);
                    // Rules out a dialog as wide as the desktop, for which the centring formula
                    // would hold even at the left edge.
                    EXPECT_GT(own.left, desktop.left);

                    // BM_CLICK acts like a real click: the automatic radio button checks itself,
                    // unchecks the others of its group and notifies the dialog.
                    SendToControl(dialog, kSmall, BM_CLICK);
                    EXPECT_EQ(SendToControl(dialog, kMedium, BM_GETCHECK), BST_UNCHECKED);
                    // A command from a button that is not checked changes nothing.
                    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kLarge, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kLarge)));
                    ChooseComboItem(dialog, kModel, 4);
                    // TBM_SETPOS sends the parent no scroll message, so the four positions have to
                    // reach the file without one.
                    MoveSlider(dialog, kRed, 77);
                    MoveSlider(dialog, kGreen, 5);
                    MoveSlider(dialog, kBlue, 250);
                    MoveSlider(dialog, kMouth, 8);
                },
                [&](HWND dialog) { SendToControl(dialog, kClose, BM_CLICK); }});
    EXPECT_FALSE(driver.endedByDriver);
    // No control sets xPos and yPos, and this test stores neither: the 10s are the library's own
    // defaults. Model 1 with head 0 is the result of choosing item 4, the guard.
    ExpectFileHolds(plugin, {{"xPos", 10},
                             {"yPos", 10},
                             {"size", 0},
                             {"red", 77},
                             {"green", 5},
                             {"blue", 250},
                             {"model", 1},
                             {"head", 0},
                             {"mouth", 8}});
}

// Items 0 to 3 mean model 0 with the item number as head; items 4 and 5 mean models 1 and 2 with
// head 0. The rows that expect head 0 start from another head, so a head that is not reset gets
// noticed.
TEST(ConfigDialog, ComboChoiceSetsModelAndHead) {
    const struct {
        const char* name;
        Setting model, head;
        // Setting the selection to CB_ERR clears it, yet ChooseComboItem still reports a change.
        // The dialog then finds no selected item and must keep both values.
        int chosen; // CB_ERR: the selection cleared
        int modelAfter, headAfter;
    } cases[] = {
        {"guard", {"model", 0}, {"head", 2}, 4, 1, 0},
        {"g-man", {"model", 0}, {"head", 3}, 5, 2, 0},
        {"scientist 3", {"model", 1}, {"head", 3}, 2, 0, 2},
        {"scientist 1", {"model", 2}, {"head", 1}, 0, 0, 0},
        {"the selected item again", {"model", 0}, {"head", 3}, 3, 0, 3},
        {"no selection", {"model", 2}, {"head", 1}, CB_ERR, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginUnderTest plugin;
        ASSERT_TRUE(plugin.Loaded());
        PutSettings(plugin, {c.model, c.head});
        ConfigDialogDriver driver;
        driver.Run(plugin.module, {[&](HWND dialog) {
                       ChooseComboItem(dialog, kModel, c.chosen);
                       SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                   }});
        ExpectFileHolds(plugin, {{"model", c.modelAfter}, {"head", c.headAfter}});
    }
}

TEST(ConfigDialog, TextTypedIntoTheComboChangesNothing) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    // Both texts used below name real items, which would give model 2 head 0 or model 0 head 3.
    // Neither matches these values, so a reaction to either text would show in the file.
    PutSettings(plugin, {{"model", 1}, {"head", 2}});
    ConfigDialogDriver driver;
    driver.Run(plugin.module, {[&](HWND dialog) {
                   // A CBS_DROPDOWN combo box has its edit field as a child window, which accepts
                   // free text.
                   const HWND edit =
                       FindWindowExA(GetDlgItem(dialog, kModel), nullptr, "Edit", nullptr);
                   // Leaves only this step, not the test. On the next tick the driver sees the
                   // fatal failure and ends the dialog without saving.
                   ASSERT_NE(edit, nullptr);
                   SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("g-man"));
                   // Sends real characters as well, since typing and setting the whole text are
                   // different ways into the edit field.
                   for (const char key : std::string("scientist 4")) {
                       SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(key), 1);
                   }
                   SendMessageA(dialog, WM_COMMAND, IDOK, 0);
               }});
    ExpectFileHolds(plugin, {{"model", 1}, {"head", 2}});
}

TEST(ConfigDialog, CloseEnterAndTitleBarSaveAndEndEscapeDoesNot) {
    const struct {
        const char* name;
        // The two key cases post their message instead of sending it: the dialog's message loop
        // turns Enter and Escape into commands, and a sent message would bypass that loop.
        void (*act)(HWND dialog);
        bool closes;
    } cases[] = {
        {"Close button", [](HWND dialog) { SendToControl(dialog, kClose, BM_CLICK); }, true},
        {"Enter key", [](HWND dialog) { PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 1); }, true},
        {"title bar close", [](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
         true},
        {"Escape key", [](HWND dialog) { PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 1); }, false},
        {"cancel command", [](HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginUnderTest plugin;
        ASSERT_TRUE(plugin.Loaded());
        bool openAfterwards = false;
        ConfigDialogDriver driver;
        // The second step runs only if the first left the dialog open. A posted key is handled
        // before it, because a timer message is produced only once no posted message is waiting.
        driver.Run(plugin.module, {[&](HWND dialog) { c.act(dialog); },
                                   [&](HWND dialog) {
                                       openAfterwards = IsWindowVisible(dialog) != 0;
                                       // Looks at the file while the dialog is still open, so a
                                       // save without closing is caught as well.
                                       EXPECT_EQ(plugin.IniInt("mouth", kNotWritten), kNotWritten);
                                   }});
        // A dialog that stays open uses up both steps and is then ended by the driver, which does
        // not save.
        EXPECT_EQ(driver.endedByDriver, !c.closes);
        EXPECT_EQ(openAfterwards, !c.closes);
        // The defaults reach the new file only through a save.
        EXPECT_EQ(plugin.IniInt("mouth", kNotWritten), c.closes ? 3 : kNotWritten);
    }
}

// Wine registers the trackbar class as soon as comctl32 is loaded, so only the import shows
// that the configuration callback initialises the bar classes itself.
TEST(ConfigDialog, DllImportsTheCommonControlsInitialisation) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::vector<std::string> names = ImportedNames(plugin.library, "comctl32.dll");
    EXPECT_NE(std::find(names.begin(), names.end(), "InitCommonControlsEx"), names.end());
}

// ---- with the visualization running -------------------------------------------------------

// Counts the paints that reach the output window, then hands them on.
WNDPROC outputProcedure = nullptr;
// Tests reset this right before the action they measure, so it counts the paints of that action
// alone.
int paintsSeen = 0;

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        ++paintsSeen;
    }
    // The paint must still reach the original procedure: a WM_PAINT that nobody validates would be
    // raised again and again, and neither the colour nor the size would change. CallWindowProcA is
    // required since the stored value may be a handle and not a plain function address.
    return CallWindowProcA(outputProcedure, window, message, wParam, lParam);
}

class WhileRunning : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.Loaded());
        // An archive without members is valid: no character is drawn, the background is.
        ASSERT_TRUE(plugin.PutGame(PakBytes({})));
        // Has to precede Init. The expected colours in the slider test build on this red 0, green
        // 128 and blue 128, and the size test relies on medium being the stored size.
        PutSettings(plugin, {{"size", 1}, {"red", 0}, {"green", 128}, {"blue", 128}});
        {
            // The recorder lives only for the start-up; its scope closes before any test opens the
            // dialog.
            MessageBoxRecorder dismissAny;
            ASSERT_EQ(plugin.Init(), 0);
        }
        window = plugin.OutputWindow();
        ASSERT_NE(window, nullptr);
        // Pumped before the counter is installed, so that paints left over from the start-up are
        // not counted.
        PumpMessages();
        outputProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPaints)));
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the window may not exist or
        // may not have been hooked yet; null marks that case. The plugin member is destroyed
        // later, so the window has its own procedure back by then.
        if (outputProcedure != nullptr) {
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(outputProcedure));
            outputProcedure = nullptr;
        }
    }

    // With no character in the archive, the point (20, 20) shows plain background. The result has
    // the layout of RGB(), so it compares directly with the expected colours.
    COLORREF ShownPixel() const {
        const HDC dc = GetDC(window);
        const COLORREF pixel = GetPixel(dc, 20, 20);
        ReleaseDC(window, dc);
        return pixel;
    }

    PluginUnderTest plugin;
    HWND window = nullptr;
};

TEST_F(WhileRunning, ColourSlidersRepaintAtOnceTheMouthSliderDoesNot) {
    // The rows share one dialog and build on each other: (0, 128, 128) becomes (200, 128, 128),
    // then (200, 10, 128), then (200, 10, 255), which the mouth slider leaves as it is. Reordering
    // them changes the expected colours.
    const struct {
        int id;
        int position;
        bool repaints;
        COLORREF shown;
    } cases[] = {
        {kRed, 200, true, RGB(200, 128, 128)},
        {kGreen, 10, true, RGB(200, 10, 128)},
        {kBlue, 255, true, RGB(200, 10, 255)},
        {kMouth, 7, false, RGB(200, 10, 255)},
    };
    ConfigDialogDriver driver;
    driver.Run(plugin.module, {[&](HWND dialog) {
                   EXPECT_EQ(GetWindow(dialog, GW_OWNER), window);
                   for (const auto& c : cases) {
                       SCOPED_TRACE(c.id);
                       paintsSeen = 0;
                       MoveSlider(dialog, c.id, c.position);
                       if (c.repaints) {
                           // At least one, as a single move may cause several paints. No messages
                           // are pumped in between, so the paint has to happen within the
                           // MoveSlider call itself.
                           EXPECT_GE(paintsSeen, 1);
                       } else {
                           EXPECT_EQ(paintsSeen, 0);
                       }
                       EXPECT_EQ(ShownPixel(), c.shown);
                   }
                   SendMessageA(dialog, WM_COMMAND, IDOK, 0);
               }});
    // The mouth value is saved like the others although moving its slider repainted nothing.
    ExpectFileHolds(plugin, {{"red", 200}, {"green", 10}, {"blue", 255}, {"mouth", 7}});
}

TEST_F(WhileRunning, SizeClickResizesAtThePaintItRequestsEvenWhenUnchanged) {
    // The first row clicks the button that is already checked, so a handler that skipped unchanged
    // sizes would leave the window at 50 by 70.
    const struct {
        const char* name;
        int button;
        int pixels;
    } cases[] = {
        {"medium again", kMedium, 200},
        {"large", kLarge, 240},
        {"small", kSmall, 160},
    };
    ConfigDialogDriver driver;
    driver.Run(plugin.module, {[&](HWND dialog) {
                   for (const auto& c : cases) {
                       SCOPED_TRACE(c.name);
                       // Gives the window a size that is neither square nor any of the expected
                       // ones, so a correct size afterwards can come only from the click.
                       SetWindowPos(window, nullptr, 0, 0, 50, 70,
                                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                       paintsSeen = 0;
                       SendToControl(dialog, c.button, BM_CLICK);
                       EXPECT_GE(paintsSeen, 1);
                       RECT rect;
                       // Measures the outer window with any borders, so 160, 200 and 240 are total
                       // sizes and not drawing areas.
                       GetWindowRect(window, &rect);
                       EXPECT_EQ(rect.right - rect.left, c.pixels);
                       EXPECT_EQ(rect.bottom - rect.top, c.pixels);
                   }
                   SendMessageA(dialog, WM_COMMAND, IDOK, 0);
               }});
    // Small was the last button clicked, hence 0.
    ExpectFileHolds(plugin, {{"size", 0}});
}

} // namespace
