#include <gtest/gtest.h>

#include <set>

#include "core/PathLogic.h"
#include "core/TextTools.h"

using namespace vexa;

namespace {
// A small disk: folders end with a backslash in the set, lookups ignore case
// and a trailing backslash, as Windows does.
class FakeFs : public FileSystemView {
 public:
  FakeFs(std::initializer_list<std::wstring> folders, std::initializer_list<std::wstring> files) {
    for (auto& f : folders) folders_.insert(Key(f));
    for (auto& f : files) files_.insert(Key(f));
  }
  bool FolderExists(const std::wstring& p) const override { return folders_.count(Key(p)) > 0; }
  bool FileExists(const std::wstring& p) const override { return files_.count(Key(p)) > 0; }

 private:
  static std::wstring Key(std::wstring p) {
    while (!p.empty() && p.back() == L'\\') p.pop_back();
    return UpperCase(p);
  }
  std::set<std::wstring> folders_, files_;
};

const FakeFs disk({L"C:\\", L"C:\\App\\", L"C:\\App\\Datas\\", L"C:\\App\\Captures\\", L"C:\\Temp\\_TMP\\",
                   L"C:\\Users\\me\\Pictures\\", L"D:\\"},
                  {L"C:\\App\\VexaCap.exe", L"C:\\Users\\me\\Pictures\\photo.png",
                   L"C:\\Users\\me\\Pictures\\photo - Copie.png",
                   L"C:\\Users\\me\\Pictures\\photo - Copie (2).png"});
}  // namespace

TEST(PathParts, Table) {
  struct Case {
    const wchar_t *path, *folderOf, *noSlash, *fileName, *bare;
  } cases[] = {
      {L"", L"", L"", L"", L""},
      {L"C:\\Photos", L"C:\\Photos\\", L"C:\\Photos", L"", L"Photos"},
      {L"C:\\a\\b.txt", L"C:\\a\\", L"C:\\a\\b.txt", L"b.txt", L"b"},
      {L"b.txt", L"", L"b.txt", L"b.txt", L"b"},
      {L"C:\\App", L"C:\\App\\", L"C:\\App", L"", L"App"},
      {L"C:\\App\\VexaCap.exe", L"C:\\App\\", L"C:\\App", L"VexaCap.exe", L"VexaCap"},
      {L"C:\\Data\\\\", L"C:\\Data\\\\", L"C:\\Data", L"", L""},
      {L"C:\\x\\my.png_00001.png", L"C:\\x\\", L"C:\\x\\my.png_00001.png", L"my.png_00001.png", L"my.png_00001"},
      {L"C:\\x\\a.png.png", L"C:\\x\\", L"C:\\x\\a.png.png", L"a.png.png", L"a.png"},
      {L"C:\\x\\README", L"C:\\x\\README\\", L"C:\\x\\README", L"", L"README"},
      {L"\\\\\\", L"\\\\\\", L"", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOf(c.path, disk), c.folderOf) << c.path;
    EXPECT_EQ(FolderNoSlash(c.path, disk), c.noSlash) << c.path;
    EXPECT_EQ(FileNameOf(c.path, disk), c.fileName) << c.path;
    EXPECT_EQ(BareFileName(c.path), c.bare) << c.path;
  }
  EXPECT_EQ(AddSlash(L""), L"");
  EXPECT_EQ(AddSlash(L"  "), L"  ");
  EXPECT_EQ(AddSlash(L"C:"), L"C:\\");
  EXPECT_EQ(AddSlash(L"C:\\"), L"C:\\");
}

TEST(FolderRelations, Cases) {
  EXPECT_FALSE(SameFolder(L"C:\\Nope\\", L"C:\\Nope\\", disk));  // must exist
  EXPECT_TRUE(SameFolder(L"c:\\app", L"C:\\APP\\", disk));
  EXPECT_TRUE(SameFolder(L"C:\\App\\VexaCap.exe", L"C:\\App\\", disk));
  EXPECT_TRUE(FolderContains(L"C:\\App", L"c:\\app\\x\\y.png", disk));
  EXPECT_TRUE(FolderContains(L"C:\\APP\\", L"C:\\APP\\", disk));
  EXPECT_FALSE(FolderContains(L"C:\\APP\\", L"C:\\APPLE\\", disk));
  EXPECT_FALSE(FolderContains(L"", L"C:\\APP\\", disk));

  const std::wstring app = L"C:\\App\\", appDesktop = L"C:\\App\\Desktop\\";
  EXPECT_TRUE(IsInAppTree(L"C:\\App\\Captures\\", app, appDesktop, disk));
  EXPECT_TRUE(IsInAppTree(L"C:\\App\\Datas", app, appDesktop, disk));
  EXPECT_FALSE(IsInAppTree(appDesktop, app, appDesktop, disk));
  EXPECT_FALSE(IsInAppTree(L"C:\\Users\\me\\Pictures\\", app, appDesktop, disk));
  EXPECT_FALSE(IsInAppTree(L"C:\\Ap", app, appDesktop, disk));

  EXPECT_TRUE(IsDevelopmentInstall(L"c:\\devqv\\tools\\"));
  EXPECT_FALSE(IsDevelopmentInstall(L"C:\\DEVQVX\\"));
}

TEST(RecycleRule, Table) {
  const std::wstring app = L"C:\\App\\", work = L"C:\\Temp\\_TMP\\";
  struct Case {
    const wchar_t* folder;
    bool isWork, recycle;
  } cases[] = {
      {L"C:\\Users\\me\\Pictures\\", false, true},
      {L"C:\\Users\\me\\Pictures\\", true, false},
      {L"C:\\App\\Datas\\", false, false},
      {L"C:\\Temp\\_TMP\\", false, false},
      {L"D:\\", false, true},
      {L"D:\\", true, true},
      {L"", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UseRecycleBin(c.folder, c.isWork, app, work, disk), c.recycle) << c.folder;
}

TEST(ExtCase, Modes) {
  struct Case {
    int mode;
    const wchar_t *in, *out;
  } cases[] = {
      {0, L"C:\\a\\shot.PNG", L"C:\\a\\shot.Png"}, {1, L"C:\\a\\shot.PNG", L"C:\\a\\shot.PNG"},
      {2, L"C:\\a\\shot.PNG", L"C:\\a\\shot.png"}, {9, L"C:\\a\\shot.pNg", L"C:\\a\\shot.pNg"},
      {1, L"C:\\a\\noext", L"C:\\a\\noext"},       {1, L"C:\\a\\dot.", L"C:\\a\\dot."},
      {0, L"C:\\a\\x.éTÉ", L"C:\\a\\x.été"},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyExtCase(c.in, c.mode, disk), c.out) << c.in;
}

TEST(UniqueCopyName, Sequence) {
  const std::wstring pics = L"C:\\Users\\me\\Pictures\\";
  const std::wstring suffix = L" - Copie", numbered = L" - Copie (\u00A70)";
  EXPECT_EQ(UniqueCopyName(pics + L"photo.png", suffix, numbered, 2, disk), pics + L"photo - Copie (3).png");
  EXPECT_EQ(UniqueCopyName(pics + L"photo - Copie (2).png", suffix, numbered, 2, disk),
            pics + L"photo - Copie (3).png");
  EXPECT_EQ(UniqueCopyName(pics + L"absent.PNG", suffix, numbered, 0, disk), pics + L"absent.Png");
  // A translated text without its placeholder still finds a free name.
  EXPECT_EQ(UniqueCopyName(pics + L"photo.png", suffix, L" - Copie", 2, disk), pics + L"photo - Copie (3).png");
}

TEST(FileNames, FilterCleanAndReserved) {
  EXPECT_EQ(ForbiddenNameChars.size(), 16u);
  EXPECT_EQ(CleanFileName(L"a:b*c"), L"abc");
  EXPECT_EQ(CleanFileName(L" : "), L"");
  EXPECT_EQ(CleanFileName(L"name  "), L"name");
  EXPECT_EQ(NameCharFilter(L'\u00B0'), L'\0');
  EXPECT_EQ(NameCharFilter(L'?'), L'?');
  EXPECT_EQ(NameCharFilter(L'x', L"x"), L'\0');
  for (const wchar_t* n : {L"CON", L"con.txt", L"Nul", L"COM1", L"lpt9.png", L"AUX .x", L"prn"})
    EXPECT_TRUE(IsReservedDeviceName(n)) << n;
  for (const wchar_t* n : {L"CONSOLE", L"COM0", L"COM10", L"LPT", L"xcon", L"capture"})
    EXPECT_FALSE(IsReservedDeviceName(n)) << n;
}

TEST(WorkFileNames, OnlyTheProgramsOwnNamesAreRecognised) {
  WorkFileName parsed;
  ASSERT_TRUE(ParseWorkFileName(MakeWorkFileName(L"Vexa.Ini", 4242, 99, WorkFileKind::Temp), parsed));
  EXPECT_EQ(parsed.Original, L"Vexa.Ini");
  EXPECT_EQ(parsed.Process, 4242u);
  EXPECT_EQ(parsed.Kind, WorkFileKind::Temp);
  ASSERT_TRUE(ParseWorkFileName(L"~CAPTURE_00001.Jpg.12.4294967295.KEEP", parsed));
  EXPECT_EQ(parsed.Original, L"CAPTURE_00001.Jpg");
  EXPECT_EQ(parsed.Kind, WorkFileKind::Keep);

  for (const wchar_t* other : {L"~notes.tmp", L"report.12.34.tmp", L"~.12.34.tmp", L"~a.12.x4.tmp", L"~a.12.34.bak",
                               L"~a.99999999999.3.tmp", L"~$Document.docx", L"vxt1A2B.tmp"})
    EXPECT_FALSE(ParseWorkFileName(other, parsed)) << other;
}
