// The capture journal window: every file a capture or a save-as wrote, in
// the list grid, grouped by day, newest first, with whether the file is
// still there, and counts and sizes per day and in all. The layout the user
// gives the list is kept in the registry. Enter or a double click on a file
// that exists hands its path back to the caller, which shows it.
#pragma once
#include <string>

#include "core/MemTable.h"
#include "core/grid/CellRules.h"
#include "core/grid/GridLayout.h"
#include "core/grid/NumberFormat.h"
#include "toolkit/JournalCap.h"
#include "win/Form.h"

namespace vexa {

class TdxDBGridQV;

// The Boolean field added to the loaded rows: the file is on disk.
inline constexpr const wchar_t* kJournalExists = L"EXISTE";
// The row's place in the file: of captures within one second, the later is written after.
inline constexpr const wchar_t* kJournalOrder = L"ORDRE";
// Computed by the list's formulas: megapixels, and the share of the day's bytes.
inline constexpr const wchar_t* kJournalMpix = L"MPIX";
inline constexpr const wchar_t* kJournalShare = L"PART";

// The journal's rows for the window: the table (re)defined with the
// journal's fields and EXISTE, filled from `file`, EXISTE set per row from
// the disk and the kinds put in the language in force (the file keeps them
// in French). The count of damaged lines skipped.
int LoadJournalForView(const std::wstring& file, MemTable& table);

class TFrm_JournalCap : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  TFrm_JournalCap(win::Form& owner, const std::wstring& file);

  win::Control* Pan_Journal = nullptr;  // a TPanelDbg driving Dbg_Journal
  win::Control* Dbg_Journal = nullptr;  // a TdxDBGridQV over Memd_Journal
  win::Control* Nbt_Show = nullptr;
  win::Control* Nbt_Close = nullptr;
  win::Control* Stb_1 = nullptr;

  MemTable Memd_Journal;

  TdxDBGridQV& List() const;
  // The layout the window starts from before a stored one is laid over it:
  // grouped by day, newest first, group and list footers of count and bytes.
  static grid::GridLayout DesignLayout();
  // The focused line's file, when it is a record: its full path, and
  // whether it exists. Empty when a group line or nothing is focused.
  std::wstring FocusedPath(bool* exists = nullptr) const;
  // The path chosen by Enter, a double click or the show button.
  const std::wstring& Chosen() const { return chosen_; }

  void Dbg_JournalChange();
  // Takes the focused file when it exists; says it is missing otherwise.
  void Nbt_ShowClick();
  void Nbt_CloseClick();

 protected:
  bool PreviewKey(const MSG& msg) override;
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnLanguageChanged() override;

 private:
  void SetUpList();
  void ApplyTexts(grid::GridLayout& layout) const;
  void ApplyFormulas();
  void DrawCell(const grid::CellFacts& f, grid::CellStyle& style) const;
  std::wstring chosen_;
  int dateField_ = -1, existsField_ = -1, bytesField_ = -1;
  grid::NumberPicture bytesPicture_{L",#0"};
};

// Shows the journal `file` modally over `owner`. True when the user chose a
// capture that exists; `chosen` is then its full path (empty otherwise).
bool ShowJournalCap(win::Form& owner, std::wstring& chosen, const std::wstring& file = JournalFile());

}  // namespace vexa
