// The grid's add-on settings (QVAddOn) as plain values with their design
// defaults, and their compiled form for painting: name lists matched once
// into per-column bits, colours resolved once.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::grid {

// Windows colour values (red in the low byte). A system colour is tagged as
// the classic run time does: 0x80000000 | the GetSysColor index.
using Color = std::uint32_t;
constexpr Color kSysColorTag = 0x80000000u;
constexpr Color SysColor(int index) { return kSysColorTag | static_cast<Color>(index); }
constexpr Color clWindow = SysColor(5);    // COLOR_WINDOW
constexpr Color clBtnFace = SysColor(15);  // COLOR_BTNFACE
constexpr Color clNone = 0x1FFFFFFFu;
constexpr Color clWhite = 0x00FFFFFFu;
constexpr Color clNavy = 0x00800000u;
constexpr bool IsSysColor(Color c) { return (c & kSysColorTag) != 0; }

// GetSysColor on Windows; tests give fixed values.
using SysColorFn = std::function<Color(int index)>;
// A system colour through `sys`, clNone and plain colours unchanged.
Color ResolveColor(Color c, const SysColorFn& sys);

using StringList = std::vector<std::wstring>;

enum class TStateClearFilter { NeRienFaire = 0, ToutExpand = 1, ToutCollapse = 2, DernierGroupe = 3 };

enum class TDefaultDesign {
  LookStdNatif = 0,
  LookQV = 1,
  LookAndOptionsQV = 2,
  QVOkRegistry = 3,
  QVOkFilter = 4,
  QVCalcEtSumAddon = 5,
  QVOptionsNotEdit = 6,
  QVOptionsEdit = 7,
  QVSelect = 8,
  DesignConfig = 9
};

// The three windowed-control references of the add-on (AfterLastColumnControl,
// ButtonsPanel, PrinterQV) are held by the control, not here.
struct QVAdvanced {
  bool EnterToTab = true;
  bool EnterThroughStaySameLine = false;
  bool ClearZeroCumuls = false;
  bool ClearZeroCells = false;
  std::wstring PathForDesignConfiguration;
  bool FieldsUtilityRefresh = false;
  StringList FieldsUtilityListName;
  Color HeaderEditingColor = clBtnFace;
  bool HeaderEditingColorActive = false;
  Color BilineColor = clWindow;
  bool BilineColorActive = false;
  Color HeaderCursorColor = clBtnFace;
  bool HeaderCursorActive = false;
  Color SelectedColor = 16305854;
  Color SelectedTextColor = clNavy;
  bool SelectedColorActive = false;
  bool SelectedBoldActive = false;
  bool SelectNodeOnF3 = false;
  bool SelectDetailNodesOnCTRLF3 = false;
  bool SelectGroupNodesActive = false;
  bool SelectionModeDyna = false;
  bool ClearFilterOnF11 = false;
  bool AfterLastColumnGoToTop = false;
  int CalcDefaultPrecision = 2;
  std::wstring CalcDefaultFormat = L",#0.00";
  bool ShowGroupOnAutoCmz = true;
  bool ClearFilterGoToTop = false;
  TStateClearFilter ClearFilterLevel = TStateClearFilter::ToutExpand;
  TStateClearFilter CmzExitLevel = TStateClearFilter::ToutExpand;
  TStateClearFilter UndoExitLevel = TStateClearFilter::ToutExpand;
  TStateClearFilter LoadCustomExitLevel = TStateClearFilter::ToutExpand;
  TDefaultDesign ConfigDefault = TDefaultDesign::DesignConfig;
  bool LoadCustomRessources = false;
  bool ButtonsShowHint = false;
  bool AutoSaveToRegistry = false;
  std::wstring PdfPath;  // computed at loading
  bool FocusedLineBold = false;
  int FirstBandMaxPcent = 80;
  Color FocusedLineTextColor = clNone;
  bool FocusedLineTextColorActive = false;
  bool ShowExpandButton = true;
};

struct QVColumns {
  QVColumns();
  StringList BilineColorDisabled;
  StringList BiColumnColorDisabled;
  StringList SortingDisabled;
  StringList NonTabStopDesignUtility;
  StringList CmzDescription;  // "FIELD;description" lines
  StringList DeviseConverted;
  StringList CmzHidden;
  Color BiColor = clWindow;
  bool BiColorActive = false;
  Color NonTabStopColumnColor = clWindow;
  bool NonTabStopColumnColorActive = false;
  bool NonTabStopColumsAreReadOnly = false;
};

struct QVGroups {
  QVGroups();
  bool GroupNodeDegrade = false;
  Color GroupNodeFinalColor = clBtnFace;
  Color FooterRowCellColor = clBtnFace;
  bool FooterRowCellColorActive = false;
  bool FooterRowCellColorOnGroup = false;
  std::wstring TextGrouPanel = L" ";
  bool SummaryGroupOnTop = false;
  bool RappelGroupActive = false;
  bool GroupTextBoldActive = false;
  StringList SummaryGroupNeverOnTop;  // summary-group indexes
  StringList SummaryGroupNeverOnDown;
  StringList FixedGroups;
  StringList ColulnsNotOnSGTop;
  StringList GroupNotBold;
  bool AffGroupFieldName = true;
  bool AffGroupCaption = true;
  bool CalcsWithPcent = false;
  bool ClearPoidsIF100 = false;
};

struct QVFormules {
  QVFormules();
  StringList SummaryGroupFormules;
  StringList FooterFormules;
  StringList CellsFormules;
  StringList Expressions;
  StringList ExpressionsFonctions;
};

struct QVExcel {
  QVExcel();
  StringList ExcelFormules;
  std::wstring ExcelFileNameWithPath;
  bool ExportOnlySelected = false;
};

struct QVTextes {
  QVTextes();
  std::wstring HintBtnUpColumn;
  std::wstring HintBtnDownColumn;
  std::wstring HintBtnUpGroup;
  std::wstring HintBtnDownGroup;
  std::wstring HintBtnOk;
  std::wstring HintBtnCancel;
  std::wstring CaptionBtnCancel;
  std::wstring HintBtnSuppr;
  std::wstring CaptionBtnSuppr;
  std::wstring CaptionPanelGroup;
  std::wstring CaptionPanelColumns;
  std::wstring LibLigneDetail;
  std::wstring CaptionColumnVisible;
  std::wstring CaptionColumnColonne;
  std::wstring CaptionColumnDescript;
  std::wstring CaptionGroupDetail;
  std::wstring MessageCancel;
  std::wstring ExpertCaption;
  std::wstring DlgLoadConfigCaption;
  std::wstring InputCaptionNameConfig;
  std::wstring InputLabelNameConfig;
  std::wstring DlgLoadCongigTitre;
  std::wstring ChoixExportExcelTitre;
  std::wstring ChoixExportExcelLabCaption;
  StringList ChoixExportExcel;
  StringList HintsCustomResBtn;  // action name line, then its hint line

  // The hint after the line `action` (case ignored), empty when absent.
  std::wstring HintOfAction(std::wstring_view action) const;
};

struct QVAddOn {
  QVColumns Columns;
  QVGroups Groupes;
  QVTextes TextesEtMessages;
  QVFormules Formules;
  QVExcel Excel;
  QVAdvanced Advanced;
};

// The button-panel action names, in the order of the default hints.
const std::vector<std::wstring_view>& ActionNames();

// A line of an add-on list that is an explanation, not an entry.
bool IsCommentLine(std::wstring_view line);
// Whole-line lookup, case ignored, blanks around the line ignored; comment
// lines never match.
bool ListHasName(const StringList& list, std::wstring_view name);

// Per-column bits of the name lists.
enum ColumnBit : std::uint32_t {
  kBilineColorDisabled = 1u << 0,
  kBiColumnColorDisabled = 1u << 1,
  kSortingDisabled = 1u << 2,
  kDeviseConverted = 1u << 3,
  kCmzHidden = 1u << 4,
  kFixedGroups = 1u << 5,
  kNotOnSGTop = 1u << 6,  // ColulnsNotOnSGTop
  kGroupNotBold = 1u << 7,
};

// The add-on as painting reads it. Rebuilt (new generation) whenever the
// add-on, the columns or the system colours change; never per cell.
struct ResolvedAddOn {
  std::uint64_t Generation = 0;
  std::vector<std::uint32_t> ColumnBits;      // by grid column index
  std::vector<std::wstring> UpperFieldNames;  // by grid column index
  std::vector<int> SummaryGroupNeverOnTop;    // sorted indexes
  std::vector<int> SummaryGroupNeverOnDown;

  // Resolved colours; clNone stays clNone.
  Color HeaderEditingColor = 0;
  Color HeaderCursorColor = 0;
  Color BilineColor = 0;
  Color BilineOwnColumnColor = 0;  // BilineColor a quarter of the way to white
  Color BiColor = 0;
  Color NonTabStopColumnColor = 0;
  Color SelectedColor = 0;
  Color SelectedTextColor = 0;
  Color FocusedLineTextColor = clNone;
  Color GroupNodeFinalColor = 0;
  Color FooterRowCellColor = 0;

  bool Has(int column, ColumnBit bit) const {
    return column >= 0 && static_cast<std::size_t>(column) < ColumnBits.size() &&
           (ColumnBits[static_cast<std::size_t>(column)] & bit) != 0;
  }
  std::wstring_view UpperFieldName(int column) const;
  bool NeverOnTop(int summaryGroup) const;
  bool NeverOnDown(int summaryGroup) const;
  // A header click sorts only when the grid allows it and the column is not
  // listed in SortingDisabled.
  bool CanSortByHeader(int column, bool gridAllows) const { return gridAllows && !Has(column, kSortingDisabled); }
};

// `fieldNames` are the grid columns' field names by column index. Each call
// gives a new generation number.
ResolvedAddOn ResolveAddOn(const QVAddOn& addOn, const std::vector<std::wstring>& fieldNames, const SysColorFn& sys);

}  // namespace vexa::grid
