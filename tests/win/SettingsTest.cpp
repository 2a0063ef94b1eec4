#include <gtest/gtest.h>

#include "WinTestUtil.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/Settings.h"

#include <set>

using namespace vexa;
using vexa::test::ScratchFolder;

namespace {
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAppFolders();
    SetSettingsFile(dir / L"Vexa.Ini");
  }
  void TearDown() override { SetSettingsFile(L""); }
  ScratchFolder dir{L"settings"};
};
}  // namespace

TEST_F(SettingsTest, NewFileIsUtf16AndKeepsNonAnsiFolders) {
  const std::wstring folder = L"C:\\Photos \u0141\u00F3d\u017A \u65E5\u672C\\";
  ASSERT_TRUE(WriteSettingStr(L"CAPTURE", L"DEST", folder));
  const std::string bytes = test::ReadBytes(SettingsFile);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"DEST", L""), folder);
  EXPECT_EQ(ReadSettingStr(L"capture", L"dest", L""), folder);  // keys ignore case
}

TEST_F(SettingsTest, TypedValuesAndDefaults) {
  EXPECT_EQ(ReadSettingStr(L"S", L"ABSENT", L"def"), L"def");
  EXPECT_TRUE(WriteSettingStr(L"S", L"EMPTY", L""));
  EXPECT_EQ(ReadSettingStr(L"S", L"EMPTY", L"def"), L"");  // present but empty is not absent

  EXPECT_TRUE(WriteSettingInt(L"S", L"N", -42));
  EXPECT_EQ(ReadSettingInt(L"S", L"N", 7), -42);
  EXPECT_TRUE(WriteSettingBool(L"S", L"B", true));
  EXPECT_EQ(ReadSettingStr(L"S", L"B", L""), L"1");
  EXPECT_TRUE(ReadSettingBool(L"S", L"B", false));

  struct Case {
    const wchar_t* stored;
    int asInt;
    bool asBool;
  } cases[] = {{L"12", 12, true}, {L"0", 0, false}, {L"abc", 5, true}, {L"", 5, true},
               {L"99999999999", 5, true}, {L" 3 ", 3, true}, {L"-1", -1, true}};
  for (const auto& c : cases) {
    WriteSettingStr(L"T", L"K", c.stored);
    EXPECT_EQ(ReadSettingInt(L"T", L"K", 5), c.asInt) << c.stored;
    EXPECT_EQ(ReadSettingBool(L"T", L"K", true), c.asBool) << c.stored;
  }
  EXPECT_FALSE(ReadSettingBool(L"T", L"ABSENT", false));
}

TEST_F(SettingsTest, DamagedAndReadOnlyFiles) {
  // Garbage reads as all defaults and a key can still be added.
  ASSERT_TRUE(test::WriteBytes(SettingsFile, std::string("\x00\x01[[[=\xFF\xFE garbage\r\nno section\r\n", 33)));
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"DELAI", 3), 3);
  EXPECT_TRUE(WriteSettingInt(L"CAPTURE", L"DELAI", 4));
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"DELAI", 3), 4);

  // A file that cannot be written (here a folder in its place: Wine runs the
  // tests as root, which writes read-only files) refuses quietly.
  SetSettingsFile(dir / L"Folder.Ini");
  ASSERT_TRUE(::CreateDirectoryW(SettingsFile.c_str(), nullptr));
  EXPECT_FALSE(WriteSettingInt(L"CAPTURE", L"DELAI", 9));
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"DELAI", 3), 3);

  // A folder that does not exist: reads give defaults, writes fail.
  SetSettingsFile(dir / L"missing\\Vexa.Ini");
  EXPECT_EQ(ReadSettingStr(L"A", L"B", L"d"), L"d");
  EXPECT_FALSE(WriteSettingStr(L"A", L"B", L"v"));
}

// A setting is written as a whole new file put in place of the old one:
// every other line stays, and the old file is never opened for writing, so
// a crash at any instant leaves it whole.
TEST_F(SettingsTest, AWriteReplacesTheWholeFileAndKeepsEveryOtherLine) {
  const std::wstring before =
      L"; notes\r\n[CAPTURE]\r\nPREFIX=Vacances\r\nINDICE=41\r\n\r\n[UNKNOWN TOOL]\r\nX=\u65E5\u672C\r\n";
  std::string bytes("\xFF\xFE", 2);
  for (wchar_t c : before) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  ASSERT_TRUE(test::WriteBytes(SettingsFile, bytes));
  // A second name for the old file's data shows it is never written to.
  const std::wstring oldData = dir / L"old.Ini";
  ASSERT_TRUE(::CreateHardLinkW(oldData.c_str(), SettingsFile.c_str(), nullptr));
  EXPECT_TRUE(WriteSettingInt(L"CAPTURE", L"INDICE", 42));
  EXPECT_EQ(test::ReadBytes(oldData), bytes);
  ::DeleteFileW(oldData.c_str());
  std::string expected("\xFF\xFE", 2);
  for (wchar_t c : ReplaceAllOf(before, L"INDICE=41", L"INDICE=42", true))
    expected += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(test::ReadBytes(SettingsFile), expected);
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 42);
  // Nothing of the write is left beside the file.
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((dir / L"~*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
}

// A file a crash of an older writer left empty, or a disk filled with zeros:
// the newest whole copy a crashed write left beside it takes its place.
TEST_F(SettingsTest, AnEmptyOrZeroedFileIsRepairedFromWhatACrashLeft) {
  EXPECT_EQ(RepairSettingsFile(), SettingsRepair::Missing);
  ASSERT_TRUE(WriteSettingStr(L"CAPTURE", L"PREFIX", L"Sound"));
  EXPECT_EQ(RepairSettingsFile(), SettingsRepair::Sound);

  const std::string whole = test::ReadBytes(SettingsFile);
  const std::wstring older = dir / MakeWorkFileName(L"Vexa.Ini", 4000000001u, 1, WorkFileKind::Temp);
  const std::wstring newer = dir / MakeWorkFileName(L"Vexa.Ini", 4000000002u, 2, WorkFileKind::Temp);
  const std::wstring cutShort = dir / MakeWorkFileName(L"Vexa.Ini", 4000000003u, 3, WorkFileKind::Temp);
  const std::wstring running = dir / MakeWorkFileName(L"Vexa.Ini", ::GetCurrentProcessId(), 4, WorkFileKind::Temp);
  for (const std::string& damage : {std::string(), std::string(300, '\0')}) {
    ASSERT_TRUE(test::WriteBytes(SettingsFile, damage));
    EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"PREFIX", L"def"), L"def");
    EXPECT_EQ(RepairSettingsFile(), SettingsRepair::Damaged);

    ASSERT_TRUE(test::WriteBytes(older, whole));
    ::Sleep(20);
    ASSERT_TRUE(WriteSettingStr(L"CAPTURE", L"PREFIX", L"Newest"));
    ASSERT_TRUE(::MoveFileExW(SettingsFile.c_str(), newer.c_str(), MOVEFILE_REPLACE_EXISTING));
    ::Sleep(20);
    ASSERT_TRUE(test::WriteBytes(cutShort, std::string("\xFF\xFE[\0C\0", 6) + std::string(40, '\0')));
    ASSERT_TRUE(test::WriteBytes(running, whole));
    ASSERT_TRUE(test::WriteBytes(SettingsFile, damage));
    EXPECT_EQ(RepairSettingsFile(), SettingsRepair::Restored);
    EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"PREFIX", L"def"), L"Newest");
    EXPECT_FALSE(test::Exists(newer));
    EXPECT_TRUE(test::Exists(running));  // not ours to take while its writer runs
    for (const std::wstring& f : {older, cutShort, running}) ::DeleteFileW(f.c_str());
  }
}

// One table names every key once; a missing key reads as its default and
// loading the window's settings writes nothing.
TEST_F(SettingsTest, TheTableOfKeysAndTheirDefaults) {
  std::set<std::wstring> seen;
  for (const SettingDef* def : setting::AllSettings())
    EXPECT_TRUE(seen.insert(UpperCase(std::wstring(def->Section) + L"/" + def->Key)).second) << ToUtf8(def->Key);
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(setting::ReadText(setting::MainLang), L"NTV");
  EXPECT_EQ(setting::ReadText(setting::Prefix), L"CAPTURE");
  EXPECT_EQ(setting::ReadText(setting::RenameLastPrefix), L"Prefix");
  EXPECT_TRUE(setting::ReadBool(setting::MessageOnCancel));
  EXPECT_TRUE(setting::ReadBool(setting::MarkOuter));
  EXPECT_FALSE(setting::ReadBool(setting::Minimize));
  EXPECT_EQ(setting::ReadInt(setting::HotkeyD), 0);
  const AppSettings loaded = AppSettings::Load();
  EXPECT_EQ(loaded.Delay, 0);
  EXPECT_TRUE(loaded.MessageOnCancel);
  EXPECT_FALSE(test::Exists(SettingsFile));

  // A change goes to the value and to its key at once; a delay out of range is held to it.
  AppSettings s = loaded;
  s.Set(&AppSettings::Format, setting::Format, 2);
  EXPECT_EQ(s.Format, 2);
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"FORMAT", -1), 2);
  setting::Write(setting::Delay, 40);
  EXPECT_EQ(AppSettings::Load().Delay, 10);
}

TEST_F(SettingsTest, BlankSettingsFileIsTheExecutablesIni) {
  SetSettingsFile(L"   ");
  EXPECT_TRUE(SameTextI(SettingsFile, ChangeFileExt(ExecutablePath(), L".Ini"))) << SettingsFile;
}

TEST_F(SettingsTest, FolderSettings) {
  ScratchFolder app(L"app");
  AppFolder = app.Path();
  AppDesktopFolder = AppFolder + L"Desktop\\";
  ScratchFolder user(L"user");
  const std::wstring captures = AppFolder + L"Captures\\";
  ::CreateDirectoryW(captures.c_str(), nullptr);

  // Neither the stored folder nor the default exists: the pictures folder.
  WriteSettingStr(L"CAPTURE", L"DEST", dir / L"gone\\");
  EXPECT_EQ(ReadSettingFolder(L"capture", L"dest", dir / L"also-gone\\"), PicturesFolder);
  // The default when the stored one vanished, always with a backslash.
  std::wstring userNoSlash = user.Path();
  userNoSlash.pop_back();
  EXPECT_EQ(ReadSettingFolder(L"CAPTURE", L"DEST", userNoSlash), user.Path());

  // The program's own tree is written only when forced.
  WriteSettingFolder(L"CAPTURE", L"DEST", captures, false);
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"DEST", L""), dir / L"gone\\");
  WriteSettingFolder(L"CAPTURE", L"DEST", captures, true);
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"DEST", L""), captures);
  WriteSettingFolder(L"CAPTURE", L"DEST", user.Path(), false);
  EXPECT_EQ(ReadSettingFolder(L"CAPTURE", L"DEST", captures), user.Path());
}

TEST(AppFoldersTest, InitFromTheExecutable) {
  InitAppFolders();
  EXPECT_TRUE(SameTextI(AppFolder, AddSlash(ExtractFilePath(ExecutablePath()))));
  EXPECT_EQ(DataFolder, AppFolder + L"Datas\\");
  EXPECT_EQ(HelpFolder, AppFolder + L"Help\\");
  EXPECT_EQ(MiniSkinFolder, AppFolder + L"SkinsMini\\");
  EXPECT_EQ(AppDesktopFolder, AppFolder + L"Desktop\\");
  EXPECT_EQ(WorkTempFolder.substr(WorkTempFolder.size() - 5), L"_TMP\\");
  EXPECT_FALSE(StartsWithI(WorkTempFolder, AppFolder));
  EXPECT_FALSE(ComputerName.empty());
  EXPECT_LE(ComputerName.size(), 15u);
  EXPECT_EQ(CopySuffix, L" - Copie");
  EXPECT_TRUE(FolderExists(PicturesFolder)) << PicturesFolder;
  EXPECT_EQ(PicturesFolder.back(), L'\\');
  EXPECT_TRUE(IsLocalFolder(AppFolder));
  EXPECT_FALSE(IsLocalFolder(AppFolder + L"no such folder\\"));

  // Without a temporary folder the work folder moves into the application folder.
  wchar_t tmp[MAX_PATH], temp[MAX_PATH];
  ::GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
  ::GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
  ::SetEnvironmentVariableW(L"TMP", L"C:\\no\\such\\temp");
  ::SetEnvironmentVariableW(L"TEMP", L"C:\\no\\such\\temp");
  InitAppFolders();
  ::SetEnvironmentVariableW(L"TMP", tmp);
  ::SetEnvironmentVariableW(L"TEMP", temp);
  EXPECT_EQ(WorkTempFolder, AppFolder + L"_TMP\\");
  InitAppFolders();
}

TEST(AppFoldersTest, RemovableFoldersAreNotLocal) {
  InitAppFolders();
  // The test prefix maps R: to a folder declared as a floppy drive.
  ASSERT_EQ(::GetDriveTypeW(L"R:\\"), static_cast<UINT>(DRIVE_REMOVABLE));
  EXPECT_FALSE(IsLocalFolder(L"R:\\"));
  const std::wstring before = ReadSettingStr(L"X", L"DEST", L"none");
  WriteSettingFolder(L"X", L"DEST", L"R:\\", true);
  EXPECT_EQ(ReadSettingStr(L"X", L"DEST", L"none"), before);
}
