#include "app/LanguageTexts.h"

#include "app/MainCap_Frm.h"
#include "browser/JournalCap_Frm.h"
#include "browser/QueFaire_Frm.h"
#include "browser/Rename_Frm.h"
#include "browser/SoveImage_Frm.h"
#include "capture/CapNewSel_Frm.h"
#include "core/LanguageFile.h"
#include "grid/SoveDbg_Frm.h"
#include "toolkit/CreaDos_Frm.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/HistoDirs_Frm.h"
#include "toolkit/ResStrings.h"
#include "toolkit/SelDir_Frm.h"

namespace vexa {

std::map<std::wstring, std::wstring> NativeLanguageTexts() {
  std::map<std::wstring, std::wstring> texts;
  for (const win::FormTexts* form :
       {&TFrm_MainCap::Texts(), &TFrm_CapNewSel::Texts(), &TFrm_SoveImage::Texts(), &TFrm_QueFaire::Texts(),
        &TFrm_Rename::Texts(), &TFrm_JournalCap::Texts(), &TFrm_Dlg::Texts(), &TFrm_seldir::Texts(), &TFrm_HistoDirs::Texts(),
        &TFrm_CreaDos::Texts(), &TFrm_SoveDbg::Texts(), &TFrm_NameConfig::Texts()})
    win::CollectNativeTexts(*form, texts);
  for (const auto& [id, text] : BuiltInResStrings()) texts[MessageKey(id)] = text;
  return texts;
}

}  // namespace vexa
