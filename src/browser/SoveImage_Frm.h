// The capture browser's save-as dialog: writes one picture again under a
// name and into a folder the user picks, in any number of formats at once,
// optionally at another size and under numbered names built from a prefix.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "toolkit/SelDir_Frm.h"
#include "win/Form.h"

namespace vexa {

class TFrm_SoveImage : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  // The entries of the format list, in list order.
  enum FormatEntry : int { fmJpg, fmBmp, fmGif, fmTif, fmPng, fmPcx, fmTga, fmIco, fmPxm, fmPs, fmPdf, fmPsd, fmDcx };
  static constexpr int kFormatCount = 13;
  // The colour depth kept from the source, for the formats that can hold it.
  enum DepthSlot : int { dsTiff, dsGif, dsPng, dsTga };
  struct Depth {
    int BitsPerSample = -1, SamplesPerPixel = -1;
  };

  explicit TFrm_SoveImage(win::Form& owner);
  ~TFrm_SoveImage() override;

  ShellFolderTree Dir_T;  // on the control of that name
  win::Control* Pan_Main = nullptr;
  win::Control* Pan_Top = nullptr;
  win::Control* Chp_Nom = nullptr;
  win::Control* Nbt_Prefix = nullptr;
  win::Control* Chp_OkIndice = nullptr;
  win::Control* Lab_Formats = nullptr;
  win::Control* Pan_Taille = nullptr;  // the size panel
  win::Control* Chp_Lrg = nullptr;
  win::Control* Chp_Ht = nullptr;
  win::Control* Nbt_Undo = nullptr;
  win::Control* Pan_Bottom = nullptr;
  win::Control* Chp_Format = nullptr;  // the format list
  win::Control* Pan_BMP = nullptr;
  win::Control* Chp_BmpColor = nullptr;
  win::Control* Pan_Pdf = nullptr;
  win::Control* Chp_Pdf = nullptr;
  win::Control* Nbt_HistoDir = nullptr;
  win::Control* Nbt_Home = nullptr;
  win::Control* Nbt_NewDir = nullptr;
  win::Control* Nbt_Ok = nullptr;
  win::Control* Nbt_Cancel = nullptr;
  win::Control* Stb_1 = nullptr;

  std::wstring SourceFile;
  std::wstring HomeFolder;
  bool MultiFrame = false;
  bool ResizeAllowed = false;
  double Ratio = 1.0;
  std::array<Depth, 4> KeptDepth{};
  std::wstring NameBeforePrefix, StrippedName;
  bool Busy = true;
  bool Reloading = false;
  bool Writable = false;
  std::wstring ResultList;
  img::ImageHolder ImageCopy;       // the picture being saved, with its file parameters
  std::vector<img::Image> Frames;  // a multi-frame file rewritten as ICO or DCX

  // Loads the source and prepares every control; the dialog stays busy.
  void Prepare(const std::wstring& fileName, const std::wstring& startFolder, const std::wstring& caption,
               bool allowResize);
  void RefreshState();
  std::wstring FormatName(int entry) const;
  int CurrentFormat() const;  // the highlighted entry, -1 for none

  void Chp_NomChange();
  void Chp_FormatChange();
  void Chp_LrgChange();
  void Chp_HtChange();
  void Nbt_UndoClick();
  void Chp_OkIndiceClick();
  void Nbt_PrefixClick();
  void Nbt_HistoDirClick();
  void Nbt_HomeClick();
  void Nbt_NewDirClick();
  void Nbt_OkClick();
  void Nbt_CancelClick();

 protected:
  bool PreviewKey(const MSG& msg) override;
  void PaintStatusText(const DRAWITEMSTRUCT& dis, const std::wstring& text) override;
  void OnLanguageChanged() override;

 private:
  void ShowSizePanel(bool on);
  void Preselect();
  // The size question, the resampling and each checked format in turn;
  // false when the attempt stopped (the dialog then stays open).
  bool SaveChecked();
  // One checked entry of the saving sequence; false stops the attempt.
  bool SaveFormat(int entry, const std::wstring& folder, const std::wstring& name, int& choice);
  // Applies the carried answer to an existing target; false when it says to skip.
  bool ResolveExisting(std::wstring& target, int choice) const;
  void SaveFramesInPlace(std::wstring& target, img::TImageFileType type, int choice, bool& skipped);
  void SaveFrameList(std::wstring& target, img::TImageFileType type, int choice, bool& skipped);

  int topDesignHeight_ = 0;
  std::wstring callerCaption_;
};

// Saves fileName again through the dialog. resultList is emptied first and,
// when the dialog closes with OK (the return value), holds the paths written
// joined by ",".
bool ShowSoveImage(win::Form& owner, const std::wstring& fileName, const std::wstring& startFolder,
                   const std::wstring& caption, bool allowResize, std::wstring& resultList);

}  // namespace vexa
