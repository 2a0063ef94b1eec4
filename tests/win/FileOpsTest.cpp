/*
 * Tests the Windows file operations: deletion and its recycle-bin rule, recycling that needs the
 * user's consent, clearing what a killed run left, deleting by pattern and folder, copies and
 * moves, file-name checks, writability probes and shell helpers. The fixture points the global
 * program, data, desktop and work folder variables into a scratch folder before each test and puts
 * them back afterwards. The functions under test read those globals, which is how a path is judged
 * to be the user's, the program's or a working one. Results are checked through helpers that
 * write, read and look for files in the trash.
 */
#include <gtest/gtest.h>

#include "WinTestUtil.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/FileOps.h"
#include "win/FileStore.h"
#include "win/Handles.h"

using namespace vexa;
using vexa::test::Exists;
using vexa::test::InTrash;
using vexa::test::ReadBytes;
using vexa::test::ScratchFolder;
using vexa::test::WriteBytes;

namespace {
// A program folder, a work folder and a user folder inside one scratch folder.
class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAppFolders();
    // The real values are kept in this order so TearDown can restore each global by index.
    saved_ = {AppFolder, DataFolder, WorkTempFolder, AppDesktopFolder};
    AppFolder = root / L"App\\";
    DataFolder = AppFolder + L"Datas\\";
    AppDesktopFolder = AppFolder + L"Desktop\\";
    WorkTempFolder = root / L"Temp\\_TMP\\";
    user = root / L"Pictures\\";
    // ForceFolders creates each folder with its parents; the Captures and user folders must exist
    // for the writability checks.
    for (const auto& f : {AppFolder, DataFolder, AppFolder + L"Captures\\", root / L"Temp\\", WorkTempFolder, user})
      ASSERT_TRUE(ForceFolders(f));
    // The copy and move tests below expect extensions lowered under this setting, such as
    // photo.PNG becoming "photo - Copie.png".
    ExtCaseMode = 2;
    // A folder refused in one test would otherwise stay refused in the next; FolderIsWritable also
    // checks that the list starts empty.
    RefusedFolders.clear();
  }
  void TearDown() override {
    AppFolder = saved_[0];
    DataFolder = saved_[1];
    WorkTempFolder = saved_[2];
    AppDesktopFolder = saved_[3];
    RefusedFolders.clear();
  }
  // A file with a name unique to this run, so the trash check cannot be fooled.
  std::wstring MakeFile(const std::wstring& folder, const std::wstring& stem, const std::string& content = "data") {
    // For example, stem del0 in the user folder gives Pictures\del0_<ticks>.png.
    const std::wstring path = folder + stem + L"_" + std::to_wstring(::GetTickCount()) + L".png";
    EXPECT_TRUE(WriteBytes(path, content));
    return path;
  }
  ScratchFolder root{L"fileops"};
  std::wstring user;
  std::vector<std::wstring> saved_;
};
}  // namespace

// In the table below, a file goes to the bin only if it sits in the user's folder and is not a
// working file, or if the caller asks for the bin.
TEST_F(FileOpsTest, DeleteFollowsTheRecycleRule) {
  struct Case {
    std::wstring folder;
    bool toRecycle, isWork, recycled;
  } cases[] = {
      {user, false, false, true},          // the user's file: recycle bin
      {DataFolder, false, false, false},   // program data: for good
      {WorkTempFolder, false, false, false},
      {user, false, true, false},          // declared working file: for good
      {DataFolder, true, false, true},     // the caller asks for the recycle bin
  };
  // The counter gives each case its own stem, so two cases never share a trash name.
  int i = 0;
  for (const auto& c : cases) {
    const std::wstring path = MakeFile(c.folder, L"del" + std::to_wstring(i++));
    ASSERT_TRUE(DeleteFileSafe(path, c.toRecycle, c.isWork)) << path;
    EXPECT_FALSE(Exists(path));
    // InTrash matches by file name alone, which is why names must be unique.
    EXPECT_EQ(InTrash(ExtractFileName(path)), c.recycled) << path;
  }
  // The folder probe is always deleted for good.
  const std::wstring probe = user + L"getdirstate.txt";
  ASSERT_TRUE(WriteBytes(probe, "x"));
  ASSERT_TRUE(DeleteFileSafe(probe, false, false));
  EXPECT_FALSE(Exists(probe));
  // The probe written as getdirstate.txt must not show up among the trashed files.
  EXPECT_FALSE(Exists(test::TrashFilesFolder() + L"getdirstate.txt"));

  // A file directly on a drive root goes to the recycle bin, even a working one.
  const std::wstring onRoot = MakeFile(L"R:\\", L"root");
  // isWork is true here, yet the bin is still expected.
  ASSERT_TRUE(DeleteFileSafe(onRoot, false, true));
  EXPECT_TRUE(InTrash(ExtractFileName(onRoot)));

  // A blank path and a file that does not exist both report failure.
  EXPECT_FALSE(DeleteFileSafe(L"  ", false, false));
  EXPECT_FALSE(DeleteFileSafe(user + L"never-there.png", false, false));
}

// The shell deletes for good, silently, what the bin cannot take: the user
// decides, and a refusal leaves the file as it was.
TEST_F(FileOpsTest, AFileTheRecycleBinCannotTakeGoesOnlyWithTheUsersWord) {
  // While broken is alive the bin takes nothing, so each file falls to the confirmation callback.
  test::BrokenTrash broken;
  std::vector<std::wstring> asked;
  for (bool agree : {false, true}) {
    const std::wstring path = MakeFile(user, agree ? L"agree" : L"refuse", "precious");
    // The callback records the path it was asked about and returns this round's answer; it is set
    // again on each pass.
    ConfirmDeleteForGood = [&](const std::wstring& p) {
      asked.push_back(p);
      return agree;
    };
    // Refusal gives Kept and agreement gives DeletedForGood, and the content is checked to be
    // unchanged.
    EXPECT_EQ(RecycleFile(path), agree ? RecycleOutcome::DeletedForGood : RecycleOutcome::Kept);
    EXPECT_EQ(Exists(path), !agree);
    if (!agree) {
      EXPECT_EQ(ReadBytes(path), "precious");
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), path);
  }
  // With no one to ask, nothing is destroyed.
  ConfirmDeleteForGood = nullptr;
  const std::wstring path = MakeFile(user, L"unasked");
  EXPECT_FALSE(DeleteFileSafe(path, false, false));
  EXPECT_TRUE(Exists(path));
  // Still two answers: with a null callback no one was asked and the file stays.
  EXPECT_EQ(asked.size(), 2u);
  WIN32_FIND_DATAW fd;
  // A search for files starting with ~ makes sure no temporary copy was left next to the file.
  HANDLE h = ::FindFirstFileW((user + L"~*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "left beside: " << ToUtf8(fd.cFileName);
  if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
}

// What a killed run left: temporary files go, a version kept aside while it
// went to the bin comes back when its name is free; others' files and the
// files of running processes stay.
TEST_F(FileOpsTest, LeftoversOfAKilledRunAreCleared) {
  // gone is a process id the test treats as no longer running; alive is this test's own process,
  // whose files must survive.
  const unsigned long gone = 4000000001u, alive = ::GetCurrentProcessId();
  const auto work = [&](const wchar_t* name, unsigned long pid, WorkFileKind kind) {
    // The work-file name is built from the original name, the owning process id, the number 7 and
    // the kind.
    const std::wstring path = user + MakeWorkFileName(name, pid, 7, kind);
    EXPECT_TRUE(WriteBytes(path, ToUtf8(name)));
    return path;
  };
  const std::wstring tmp = work(L"CAPTURE_00001.Jpg", gone, WorkFileKind::Temp);
  const std::wstring ours = work(L"CAPTURE_00002.Jpg", alive, WorkFileKind::Temp);
  const std::wstring keepFree = work(L"CAPTURE_00003.Jpg", gone, WorkFileKind::Keep);
  ASSERT_TRUE(WriteBytes(user + L"CAPTURE_00004.Jpg", "newer"));
  const std::wstring keepTaken = work(L"CAPTURE_00004.Jpg", gone, WorkFileKind::Keep);
  for (const wchar_t* other : {L"~notes.tmp", L"report.tmp", L"~$Doc.docx", L"vxtnotes.tmp"})
    ASSERT_TRUE(WriteBytes(user + other, "x"));
  ASSERT_TRUE(WriteBytes(user + L"vxt1A2F.tmp", "earlier version's"));
  const std::wstring open = user + L"vxt3.tmp";
  ASSERT_TRUE(WriteBytes(open, "being written"));
  // Holding a write handle keeps vxt3.tmp in use, so the clearing has to leave it.
  win::UniqueFile writer(::CreateFileW(open.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));

  // Four files go: the temp of the gone process, the kept copy restored to the free name, the kept
  // copy whose name is taken, and vxt1A2F.tmp.
  EXPECT_EQ(ClearWorkLeftovers(user), 4);
  EXPECT_FALSE(Exists(user + L"vxt1A2F.tmp"));
  EXPECT_TRUE(Exists(open));
  EXPECT_FALSE(Exists(tmp));
  EXPECT_TRUE(Exists(ours));
  EXPECT_FALSE(Exists(keepFree));
  EXPECT_EQ(ReadBytes(user + L"CAPTURE_00003.Jpg"), "CAPTURE_00003.Jpg");
  EXPECT_FALSE(Exists(keepTaken));
  // The newer file holding the name wins, and the kept copy is dropped.
  EXPECT_EQ(ReadBytes(user + L"CAPTURE_00004.Jpg"), "newer");
  for (const wchar_t* other : {L"~notes.tmp", L"report.tmp", L"~$Doc.docx", L"vxtnotes.tmp"})
    EXPECT_TRUE(Exists(user + other));
}

TEST_F(FileOpsTest, DeleteByPatternAndFolders) {
  ASSERT_TRUE(WriteBytes(WorkTempFolder + L"a.tmp", "1"));
  ASSERT_TRUE(WriteBytes(WorkTempFolder + L"b.tmp", "2"));
  ASSERT_TRUE(WriteBytes(WorkTempFolder + L"keep.txt", "3"));
  // The wildcard deletes only the files that match it; keep.txt stays.
  EXPECT_TRUE(DeleteFileSafe(WorkTempFolder + L"*.tmp", false, false));
  EXPECT_FALSE(Exists(WorkTempFolder + L"a.tmp"));
  EXPECT_FALSE(Exists(WorkTempFolder + L"b.tmp"));
  EXPECT_TRUE(Exists(WorkTempFolder + L"keep.txt"));

  const std::wstring sub = root / L"Temp\\_TMP\\sub\\";
  ASSERT_TRUE(ForceFolders(sub + L"deeper"));
  // The folder is removed with the deeper folder inside it.
  EXPECT_TRUE(DeleteFolder(sub, false, true));
  EXPECT_FALSE(Exists(sub));
  // An empty path is refused.
  EXPECT_FALSE(DeleteFolder(L"", false, false));
}

TEST_F(FileOpsTest, CopyOntoItselfAndUniqueCopies) {
  const std::wstring src = user + L"photo.PNG";
  ASSERT_TRUE(WriteBytes(src, "pixels"));
  // Copying a file onto itself without Unique fails and gives no path.
  TFileOpeResult r = CopyFileOrFolder(src, src);
  EXPECT_FALSE(r.Done);
  EXPECT_TRUE(r.Path.empty());

  // With Unique the copy takes the " - Copie" name, then " - Copie (2)" once that is taken.
  r = CopyFileOrFolder(src, src, {.Unique = true});
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(r.Path, user + L"photo - Copie.png");
  EXPECT_EQ(ReadBytes(r.Path), "pixels");
  r = CopyFileOrFolder(src, src, {.Unique = true});
  EXPECT_EQ(r.Path, user + L"photo - Copie (2).png");
  EXPECT_TRUE(Exists(user + L"photo - Copie (2).png"));
  // A copy of a copy does not pile up suffixes.
  EXPECT_EQ(UniqueCopyName(user + L"photo - Copie (2).png"), user + L"photo - Copie (3).png");
  // A name not in use comes back unchanged apart from the lowered extension.
  EXPECT_EQ(UniqueCopyName(user + L"absent.JPG"), user + L"absent.jpg");
}

TEST_F(FileOpsTest, CopyPatternKeepsNames) {
  const std::wstring from = root / L"Install\\";
  ASSERT_TRUE(ForceFolders(from));
  ASSERT_TRUE(WriteBytes(from + L"VexaCap.Eng.lng", "en"));
  ASSERT_TRUE(WriteBytes(from + L"VexaCap.ntv.lng", "fr"));
  ASSERT_TRUE(WriteBytes(from + L"other.dll", "x"));
  // The pattern with .Lng also picks up the .lng files, the names keep their case, and Path is the
  // destination folder.
  const TFileOpeResult r = CopyFileOrFolder(from + L"*.Lng", AppFolder);
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(r.Path, AppFolder);
  EXPECT_EQ(ReadBytes(AppFolder + L"VexaCap.Eng.lng"), "en");
  EXPECT_EQ(ReadBytes(AppFolder + L"VexaCap.ntv.lng"), "fr");
  EXPECT_FALSE(Exists(AppFolder + L"other.dll"));
}

TEST_F(FileOpsTest, ReplacingAUserFileRecyclesTheOldOne) {
  const std::wstring dest = MakeFile(user, L"target", "old");
  const std::wstring src = root / L"new.png";
  ASSERT_TRUE(WriteBytes(src, "new"));
  // The destination is in the user's folder, so its old version must end up in the bin.
  const TFileOpeResult r = CopyFileOrFolder(src, dest);
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(ReadBytes(dest), "new");
  EXPECT_TRUE(InTrash(ExtractFileName(dest)));
}

TEST_F(FileOpsTest, MoveCreatesMissingFoldersAndFolderCopies) {
  const std::wstring src = user + L"x.PNG";
  ASSERT_TRUE(WriteBytes(src, "moved"));
  const std::wstring dest = root / L"New\\Sub\\x.PNG";
  // The missing New\Sub folders are created, and the returned path carries the lowered extension.
  const TFileOpeResult r = MoveFileOrFolder(src, dest);
  ASSERT_TRUE(r.Done);
  EXPECT_EQ(r.Path, root / L"New\\Sub\\x.png");
  EXPECT_EQ(ReadBytes(r.Path), "moved");
  EXPECT_FALSE(Exists(src));

  // A folder copy returns the destination with a trailing backslash and copies the whole tree.
  const TFileOpeResult f = CopyFileOrFolder(root / L"New", root / L"Copied\\Deep", {.IsWork = true});
  ASSERT_TRUE(f.Done);
  EXPECT_EQ(f.Path, root / L"Copied\\Deep\\");
  EXPECT_EQ(ReadBytes(root / L"Copied\\Deep\\Sub\\x.png"), "moved");
  // A source that does not exist gives Done false.
  EXPECT_FALSE(CopyFileOrFolder(root / L"nothing here", root / L"Copied").Done);
}

TEST_F(FileOpsTest, ValidFileName) {
  struct Case {
    const wchar_t *in, *out;
  } cases[] = {
      {L"a:b*c", L"abc"}, {L" : ", L""},       {L"what?", L""},       {L"a<b", L""},
      {L"CON", L""},      {L"com1.png", L""},  {L"Nul", L""},         {L"capture ", L"capture"},
      {L"\u00E9t\u00E9 \u0141\u00F3d\u017A", L"\u00E9t\u00E9 \u0141\u00F3d\u017A"},
  };
  // Per the table, "a:b*c" loses its colon and star, "what?" and "a<b" give an empty name, device
  // names such as CON, com1.png and Nul give an empty name, a trailing space is trimmed, and
  // accented letters are kept.
  for (const auto& c : cases) EXPECT_EQ(ValidFileName(c.in), c.out) << c.in;
  // A file of the probe's name is the user's: it proves the name and stays as it was.
  ASSERT_TRUE(WriteBytes(AppFolder + L"mine.Txt", "keep me"));
  EXPECT_EQ(ValidFileName(L"mine"), L"mine");
  EXPECT_EQ(ReadBytes(AppFolder + L"mine.Txt"), "keep me");
  // No probe is left behind.
  EXPECT_FALSE(Exists(AppFolder + L"abc.Txt"));
}

TEST_F(FileOpsTest, FolderIsWritable) {
  // The data folder is expected to be refused even though the fixture created it.
  EXPECT_FALSE(FolderIsWritable(DataFolder));  // the program's own folder
  EXPECT_TRUE(FolderIsWritable(AppFolder + L"Captures\\"));
  EXPECT_TRUE(FolderIsWritable(user));
  EXPECT_FALSE(FolderIsWritable(root / L"missing\\"));
  EXPECT_TRUE(RefusedFolders.empty());  // a missing folder is not remembered

  // An existing probe-named file is never overwritten or removed.
  ASSERT_TRUE(WriteBytes(user + L"GetDirState.txt", "user data"));
  EXPECT_TRUE(FolderIsWritable(user));
  EXPECT_EQ(ReadBytes(user + L"GetDirState.txt"), "user data");

  // A folder found unwritable stays refused for the run.
  RefusedFolders = user + L",";
  EXPECT_FALSE(FolderIsWritable(user));
}

TEST_F(FileOpsTest, SiblingFolderAndShellOpen) {
  EXPECT_EQ(SiblingFolder(L"C:\\Photos\\2009\\", L"2010"), L"C:\\Photos\\2010\\");
  // A drive root has no parent, so it comes back unchanged.
  EXPECT_EQ(SiblingFolder(L"C:\\", L"x"), L"C:\\");
  // A path without a trailing backslash also works, and the star is dropped from the new name.
  EXPECT_EQ(SiblingFolder(L"C:\\Photos\\2009", L"a*b"), L"C:\\Photos\\ab\\");
  // A device name leaves the folder unchanged.
  EXPECT_EQ(SiblingFolder(L"C:\\Photos\\2009\\", L"CON"), L"C:\\Photos\\2009\\");

  HCURSOR before = ::GetCursor();
  const DWORD start = ::GetTickCount();
  // A missing program must fail within 100 ms, with the cursor left as it was before the call.
  EXPECT_FALSE(ShellOpenFile(root / L"Missing.exe", L"", false, true));
  EXPECT_LT(::GetTickCount() - start, 100u);  // returned at once, no waits
  EXPECT_EQ(::GetCursor(), before);
}

TEST(ShellFlags, OptionBitsMapToShellFlags) {
  // ShellFlagsOf turns each option bit into a shell flag; QuietFileOps gives four flags, and
  // allow-undo with rename-on-collision gives two.
  EXPECT_EQ(ShellFlagsOf(QuietFileOps), 16u | 512u | 1024u | 4u);
  EXPECT_EQ(ShellFlagsOf(foAllowUndo | foRenameOnCollision), 64u | 8u);
  // An empty source path makes the shell operation fail.
  EXPECT_FALSE(ShellFileOp(L"", L"x", TFileOpKind::fokCopy, QuietFileOps));
}
