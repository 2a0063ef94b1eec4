/*
 * Builds and runs the program's main window from the kDesign table: a captures page with thumbnail
 * strip, image view and command bar, a configuration page, and the tray icon with its menu. Create
 * builds and binds the controls, then FormCreate loads folders, settings, hotkeys and history
 * while Busy is held; Tmr_Init later clears Busy and sets Ready, the two flags the capture
 * commands and the close path check. Settings are written as each control changes or loses focus.
 * A capture goes through SaveCapture into the destination folder, the history file, the journal,
 * the strip and, if asked, the clipboard. Closing passes through OnCloseQuery, which may turn a
 * click on the close corner into a minimize, and FormClose on WM_DESTROY.
 */
#include "app/MainCap_Frm.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "app/CaptureFiles.h"
#include "capture/CapNewSel_Frm.h"
#include "core/CaptureNames.h"
#include "core/CaptureTimeline.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HelpRouter.h"
#include "toolkit/ImgStores.h"
#include "toolkit/JournalCap.h"
#include "toolkit/ResStrings.h"
#include "toolkit/SelDir_Frm.h"
#include "toolkit/SysFormats.h"
#include "toolkit/WinTools.h"
#include "toolkit/TextFiles.h"
#include "win/Clipboard.h"
#include "win/FileStore.h"
#include "win/Sounds.h"
#include "toolkit/AppFolders.h"
#include "toolkit/ToolsImg.h"
#include "toolkit/WinTools.h"

namespace vexa {

using namespace win::design;

namespace {

// The design's client area; the window adds a standard frame (16 x 39), and
// anchors adapt the controls to the real one.
constexpr int kDesignClientW = 760, kDesignClientH = 470;


// The tray icon's second frame: the program's icon with a red dot, so the
// animation blinks like a recording light.
win::UniqueIcon TrayBlinkIcon(HICON base) {
  // A null base icon yields an empty icon.
  if (!base) return win::UniqueIcon();
  const int size = ::GetSystemMetrics(SM_CXSMICON);
  win::UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
  win::UniqueBitmap mask(::CreateBitmap(size, size, 1, 1, nullptr));
  win::UniqueBitmap frame(::CreateBitmap(size, size, 1, 32, nullptr));
  const RECT all{0, 0, size, size};
  // The dot covers the bottom-right seven pixels each way: with 16-pixel small icons it spans 9 to
  // 16. Ellipse leaves out its right and bottom edges, hence the +1 in the calls below.
  const RECT dot{size - 7, size - 7, size, size};
  win::UniqueBrush red(::CreateSolidBrush(RGB(220, 0, 0)));
  {
    // In the mask, black means opaque: the icon's own mask is drawn on white, then the black dot
    // makes the dot's pixels opaque whatever the icon had there.
    win::SelectObjectScope use(dc.get(), mask.get());
    ::FillRect(dc.get(), &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::DrawIconEx(dc.get(), 0, 0, base, size, size, 0, nullptr, DI_MASK);
    win::SelectObjectScope useBrush(dc.get(), ::GetStockObject(BLACK_BRUSH));
    win::SelectObjectScope usePen(dc.get(), ::GetStockObject(NULL_PEN));
    ::Ellipse(dc.get(), dot.left, dot.top, dot.right + 1, dot.bottom + 1);
  }
  {
    // The colour frame starts black, so pixels the mask leaves transparent show the screen
    // unchanged; the icon is drawn over it and the red dot on top.
    win::SelectObjectScope use(dc.get(), frame.get());
    ::FillRect(dc.get(), &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::DrawIconEx(dc.get(), 0, 0, base, size, size, 0, nullptr, DI_IMAGE);
    win::SelectObjectScope useBrush(dc.get(), red.get());
    win::SelectObjectScope usePen(dc.get(), ::GetStockObject(NULL_PEN));
    ::Ellipse(dc.get(), dot.left, dot.top, dot.right + 1, dot.bottom + 1);
  }
  // The mask and colour bitmaps are copied into the new icon, so their owners may release them
  // when the function returns.
  ICONINFO blink{TRUE, 0, 0, mask.get(), frame.get()};
  return win::UniqueIcon(::CreateIconIndirect(&blink));
}

// The capture formats of the format list, in its order.
// Thumbnails shown at start-up: the newest captures.
constexpr std::size_t kHistoryShown = 10;

// The window is wide rather than tall: at 144 DPI it still fits a screen
// of 1280 x 800 with every text of the configuration page whole.
const win::ControlDesign kDesign[] = {
    {Kind::PageControl, L"Pgc_1", nullptr, 0, 0, 760, 450, L"", L"", akAll, win::kfTabsBottom},
    {Kind::TabSheet, L"Tab_Cap", L"Pgc_1", 0, 0, 752, 414, L" Captures "},
    {Kind::CommandBar, L"Bar_Cap", L"Tab_Cap", 0, 1, 150, 24},
    {Kind::Label, L"Lab_NomImg", L"Tab_Cap", 155, 5, 592, 16, L"", L"", akLeft | akTop | akRight,
     win::kfRightAlign},
    {Kind::ThumbStrip, L"Tmb_I", L"Tab_Cap", 0, 26, 186, 362, L"", L"", akLeft | akTop | akBottom},
    {Kind::ImageView, L"Img_I", L"Tab_Cap", 188, 26, 564, 362, L"",
     L"Zoom actif sur la molette de la souris. Recadrage possible en s\u00E9lectionnant une zone de l'image", akAll},
    // The bottom strip: crop and undo, shown while they apply, and the size.
    {Kind::Button, L"Nbt_C", L"Tab_Cap", 2, 390, 80, 22, L"Recadrer",
     L"Recadrer l'image selon la s\u00E9lection en cours ( F3 )", akLeft | akBottom, win::kfHidden | win::kfNoTab},
    {Kind::Button, L"Nbt_U", L"Tab_Cap", 86, 390, 80, 22, L"D\u00E9faire",
     L"Defaire le dernier recadrage effectu\u00E9 ( CTRL + U )", akLeft | akBottom, win::kfHidden | win::kfNoTab},
    {Kind::Label, L"Lab_size", L"Tab_Cap", 377, 393, 370, 16, L"", L"", akBottom | akRight, win::kfRightAlign},
    {Kind::TabSheet, L"Tab_Conf", L"Pgc_1", 0, 0, 752, 414, L" Configuration "},
    // The page's contents on a panel of their own, the page's colour round it.
    {Kind::Panel, L"Pan_Conf", L"Tab_Conf", 2, 2, 748, 410, L"", L"", akAll},
    // Left column: the capture hotkeys, each editor beside its title.
    {Kind::Label, L"Lab_Raccourcis", L"Pan_Conf", 8, 6, 400, 18, L"Raccourcis clavier"},
    {Kind::Label, L"Lab_TitD", L"Pan_Conf", 8, 30, 212, 16, L"Bureau de Windows"},
    {Kind::HotKey, L"Chk_D", L"Pan_Conf", 228, 27, 180, 22},
    {Kind::Label, L"Lab_DesD", L"Pan_Conf", 8, 50, 400, 16, L"La totalit\u00E9 de l'\u00E9cran de l'ordinateur"},
    {Kind::Label, L"Lab_TitW", L"Pan_Conf", 8, 72, 212, 16, L"Fen\u00EAtre active \u00E0 l'\u00E9cran"},
    {Kind::HotKey, L"Chk_W", L"Pan_Conf", 228, 69, 180, 22},
    {Kind::Label, L"Lab_DesW", L"Pan_Conf", 8, 92, 400, 16, L"L'\u00E9cran de la t\u00E2che active "},
    {Kind::Label, L"Lab_TitI", L"Pan_Conf", 8, 114, 212, 16, L"Int\u00E9rieur de la fen\u00EAtre active"},
    {Kind::HotKey, L"Chk_I", L"Pan_Conf", 228, 111, 180, 22},
    {Kind::Label, L"Lab_DesI", L"Pan_Conf", 8, 134, 400, 16, L"La fen\u00EAtre active sans son titre ni ses bordures "},
    {Kind::Label, L"Lab_TitO", L"Pan_Conf", 8, 156, 212, 16, L"Objet \u00E0 s\u00E9lectionner"},
    {Kind::HotKey, L"Chk_O", L"Pan_Conf", 228, 153, 180, 22},
    {Kind::Label, L"Lab_DesO", L"Pan_Conf", 8, 176, 400, 16, L"L'objet \u00E0 capturer devra \u00EAtre cliqu\u00E9 \u00E0 l'\u00E9cran"},
    {Kind::Label, L"Lab_TitR", L"Pan_Conf", 8, 198, 212, 16, L"Selectionner une r\u00E9gion"},
    {Kind::HotKey, L"Chk_R", L"Pan_Conf", 228, 195, 180, 22},
    {Kind::Label, L"Lab_DesR", L"Pan_Conf", 8, 218, 400, 92,
     L"La r\u00E9gion \u00E0 capturer devra \u00EAtre s\u00E9lectionn\u00E9e \u00E0 l'\u00E9cran\n"
     L"Par d\u00E9faut le type de s\u00E9lection est rectangulaire mais pourrez choisir n'importe quel autre type "
     L"parmi ceux propos\u00E9s ( lasso, polygone, cercle, couleur ) et m\u00EAme si vous le souhaitez "
     L"s\u00E9lectionner plusieurs r\u00E9gions en maintenant la touche MAJ enfonc\u00E9e.",
     L"", win::akTopLeft, win::kfWordWrap},
    {Kind::Label, L"Lab_CasTit", L"Pan_Conf", 8, 314, 400, 16, L"Cas particulier des r\u00E9gions non rectangulaires "},
    {Kind::Label, L"Lab_CasTxt", L"Pan_Conf", 8, 332, 400, 78,
     L"Par d\u00E9faut les images captur\u00E9es sont au format demand\u00E9, \u00E0 l'exception des r\u00E9gions non "
     L"rectangulaires Dans ce cas les images sont toujours enregistr\u00E9es au format \"png\" afin de "
     L"pr\u00E9server les surfaces vides qui restent ainsi transparentes.",
     L"", win::akTopLeft, win::kfWordWrap},
    // Right column: the other settings.
    {Kind::Label, L"Lab_Autres", L"Pan_Conf", 425, 6, 322, 18, L"Autres param\u00E8tres"},
    {Kind::Label, L"Lab_Langue", L"Pan_Conf", 425, 30, 154, 16, L"Langue du programme : "},
    {Kind::CheckBox, L"Chp_French", L"Pan_Conf", 581, 28, 82, 20, L"Fran\u00E7ais"},
    {Kind::CheckBox, L"Chp_ENG", L"Pan_Conf", 665, 28, 82, 20, L"English"},
    {Kind::CheckBox, L"Chp_Mini", L"Pan_Conf", 425, 50, 322, 20, L"Toujours reduire le programme \u00E0 son lancement"},
    {Kind::Label, L"Lab_NoteHK", L"Pan_Conf", 425, 72, 322, 92,
     L"Tous les raccourcis clavier sont d\u00E9sactiv\u00E9s lorsque l'un d'entre eux est s\u00E9lectionn\u00E9 pour "
     L"\u00EAtre modifi\u00E9...\nLe raccourci CTRL + ALT + K est utilis\u00E9 par le programme pour Afficher / "
     L"R\u00E9duire l'\u00E9cran de capture. Vous ne pouvez donc pas l'affecter \u00E0 l'une des options de capture...",
     L"", win::akTopLeft, win::kfWordWrap},
    {Kind::Label, L"Lab_Delai", L"Pan_Conf", 425, 170, 250, 16, L"Delai de d\u00E9clenchement ( secondes )"},
    {Kind::SpinEdit, L"Chp_Delai", L"Pan_Conf", 677, 166, 70, 22},
    {Kind::Label, L"Lab_Ext", L"Pan_Conf", 425, 194, 250, 16, L"Format des images captur\u00E9es"},
    {Kind::ComboBox, L"Chp_Ext", L"Pan_Conf", 677, 190, 70, 120},
    {Kind::CheckBox, L"Chp_Clip", L"Pan_Conf", 425, 214, 322, 20, L"Copie automatique dans le presse papier"},
    {Kind::Label, L"Lab_Casse", L"Pan_Conf", 425, 240, 140, 16, L"Casse des extensions"},
    {Kind::ComboBox, L"Chp_Casse", L"Pan_Conf", 567, 236, 180, 120, L"", L"", akTopLeft, 0,
     L"1\u00E8re lettre en majuscules\nTout en majuscules\nTout en minuscules"},
    {Kind::Label, L"Lab_Nom", L"Pan_Conf", 425, 262, 322, 16, L"Pr\u00E9fixe du nom des captures"},
    {Kind::Edit, L"Chp_Nom", L"Pan_Conf", 425, 279, 322, 22},
    {Kind::Label, L"Lab_NomNote", L"Pan_Conf", 425, 302, 322, 30,
     L"Chaque fichier de capture sera nomm\u00E9 \u00E0 l'aide de ce pr\u00E9fixe suivi d'un num\u00E9ro "
     L"d'indice g\u00E9r\u00E9 par l'outil...",
     L"", win::akTopLeft, win::kfWordWrap},
    {Kind::CheckBox, L"Chp_MessCancel", L"Pan_Conf", 425, 332, 322, 20,
     L"Afficher un message apr\u00E8s un abandon de capture"},
    {Kind::Label, L"Lab_Dest", L"Pan_Conf", 425, 353, 322, 16, L"Destination des images captur\u00E9es"},
    {Kind::Button, L"Nbt_Dir", L"Pan_Conf", 425, 370, 80, 24, L"Dossier",
     L"Choisir le dossier de destination des images captur\u00E9es ( CTRL + F )"},
    {Kind::Panel, L"Pan_Dossier", L"Pan_Conf", 510, 370, 237, 40, L"", L"", win::akTopLeft, win::kfDisabled},
    {Kind::Memo, L"Chp_Dossier", L"Pan_Dossier", 0, 0, 237, 40, L"", L"", win::akTopLeft, win::kfReadOnly},
    {Kind::Button, L"Nbt_Mini", nullptr, 555, 424, 95, 24, L"R\u00E9duire",
     L"R\u00E9duire le programme de capture ( ESC )", akRight | akBottom},
    {Kind::Button, L"Nbt_Kit", nullptr, 657, 424, 95, 24, L"Quitter", L"Fermer le programme de capture",
     akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, 450, 760, 20},
};

}  // namespace

// Registered by name, so every running instance gets the same message number; another instance can
// post it to this window, and HandleMessage answers with BringForward. The static registers it
// once per process.
UINT ActivateInstanceMessage() {
  static const UINT msg = ::RegisterWindowMessageW(L"VexaCapture.ActivateInstance");
  return msg;
}

TFrm_MainCap::TFrm_MainCap()
    : Tmr_Init(*this, 150), Tmr_StartHint(*this, 2500), Tmr_Mouche(*this, 1000), Timer1(*this, 200) {
  Tmr_Init.OnTimer = [this] { Tmr_InitTimer(); };
  Tmr_StartHint.OnTimer = [this] { Tmr_StartHintTimer(); };
  Tmr_Mouche.OnTimer = [this] { Tmr_MoucheTimer(); };
  // Timer1 fires once: it stops itself, then minimizes. OnCloseQuery starts it after refusing a
  // close, so the minimize runs once the close request is over.
  Timer1.OnTimer = [this] {
    Timer1.SetEnabled(false);
    Nbt_MiniClick();
  };
}

// ConfirmDeleteForGood holds a lambda that captured this in FormCreate; clearing it keeps it from
// being called on a destroyed window.
TFrm_MainCap::~TFrm_MainCap() { ConfirmDeleteForGood = nullptr; }

namespace {
// The texts the window's code shows outside its design: the command bar and
// its menus (a command's caption is also its hint), the tray icon and its menu.
const win::FormText kCodeTexts[] = {
    {L"Bar_Cap.dxBarSubItem1.Caption", L"Fichiers"},
    {L"Bar_Cap.Nbt_Save.Caption", L"Enregistrer l'image s\u00E9lectionn\u00E9e sous ( CTRL + S )"},
    {L"Bar_Cap.Nbt_ToClip.Caption", L"Copier l'image s\u00E9lectionn\u00E9e dans le presse papier ( CTRL + C )"},
    {L"Bar_Cap.Nbt_Paint.Caption", L"Ouvrir l'image s\u00E9lectionn\u00E9e dans Vexa Paint ( F5 )"},
    {L"Bar_Cap.Nbt_Vexa.Caption", L"Ouvrir l'image s\u00E9lectionn\u00E9e dans Vexa ( F6 )"},
    {L"Bar_Cap.Nbt_NewDir.Caption", L"Changer le dossier de destination des images captur\u00E9es ( CTRL + F )"},
    {L"Bar_Cap.Dxb_Rak.Caption", L"Raccourci de Vexa Capture sur le bureau de Windows ( Ajouter / Supprimer )"},
    {L"Bar_Cap.Dxb_Tools.Caption", L"Outils"},
    {L"Bar_Cap.Dxb_Tools.Hint", L"Gestion de l'image en cours"},
    {L"Bar_Cap.Nbt_best.Caption", L"Zoomer l'image au mieux ( double clic sur l'image )"},
    {L"Bar_Cap.Nbt_Delete.Caption", L"Supprimer l'image s\u00E9lectionn\u00E9e ( Suppr )"},
    {L"Bar_Cap.Nbt_Crop.Caption", L"Recadrer l'image selon la s\u00E9lection en cours ( F3 )"},
    {L"Bar_Cap.Nbt_Undo.Caption", L"Defaire le dernier recadrage effectu\u00E9 ( CTRL + U )"},
    {L"Bar_Cap.Dxb_Journal.Caption", L"Journal des captures..."},
    {L"Pop_Restore.Dxb_Retore.Caption",
     L"Afficher / R\u00E9duire l'\u00E9cran de capture ( Clic Gauche sur l'ic\u00F4ne )"},
    {L"Pop_Restore.Dxb_HKD.Caption", L"Capture du bureau de Windows"},
    {L"Pop_Restore.Dxb_HKW.Caption", L"Capture de la fen\u00EAtre active"},
    {L"Pop_Restore.Dxb_HKI.Caption", L"Capture de l'int\u00E9rieur de la fen\u00EAtre active"},
    {L"Pop_Restore.Dxb_HKO.Caption", L"Capture d'un objet \u00E0 cliquer \u00E0 l'\u00E9cran avec la souris"},
    {L"Pop_Restore.Dxb_HKR.Caption", L"Capture d'une r\u00E9gion \u00E0 s\u00E9lectionner avec la souris"},
    {L"Pop_Restore.Dxb_Journal.Caption", L"Journal des captures..."},
    {L"Pop_Restore.Dxb_Kit.Caption", L"Quitter l'outil de capture \u00E9cran"},
    {L"Tray_Main.Hint", L"Clic sur l'ic\u00F4ne Affiche / R\u00E9duit... Clic Droit Menu"},
    {L"Tray_Main.BalloonTitle", L"Vexa Capture : outil de capture d'\u00E9crans"},
};
}  // namespace

const win::FormTexts& TFrm_MainCap::Texts() {
  // Name, caption, the design's texts and the code's texts in one table, built on first use.
  static const win::FormTexts texts{L"Frm_MainCap", kAppTitle, {kDesign}, kCodeTexts};
  return texts;
}

void TFrm_MainCap::OnLanguageChanged() {
  // At Build the bar and the tray have no items yet: they take their texts
  // once made.
  if (bar_ && bar_->Count() > 0) ApplyCodeTexts();
}

// Each key reads control.item.property, the item lying between the first and last dot:
// Bar_Cap.Dxb_Tools.Hint gives Bar_Cap, Dxb_Tools and Hint. A Bar_Cap item with no top-level bar
// entry is a command whose caption also serves as its hint. Tray_Main.BalloonTitle matches no
// branch; it is read when a balloon is shown.
void TFrm_MainCap::ApplyCodeTexts() {
  win::CommandBar& bar = Bar_Cap();
  for (const win::FormText& t : kCodeTexts) {
    const std::wstring key = t.key, text = TextOf(Texts(), key);
    const size_t dot = key.find(L'.'), last = key.rfind(L'.');
    const std::wstring control = key.substr(0, dot), item = key.substr(dot + 1, last - dot - 1),
                       property = key.substr(last + 1);
    if (control == L"Bar_Cap") {
      if (win::CommandBar::Item* top = bar.Find(item)) {
        (property == L"Hint" ? top->Hint : top->Caption) = text;
      } else {
        win::MenuItem& command = Command(item);
        command.Caption = command.Hint = text;
      }
    } else if (control == L"Pop_Restore") {
      if (win::MenuItem* entry = Pop_Restore.Find(item)) entry->Caption = text;
    } else if (key == L"Tray_Main.Hint") {
      Tray_Main.SetHint(text);
    }
  }
  ::InvalidateRect(bar.Hwnd(), nullptr, TRUE);
}

bool TFrm_MainCap::Create() {
  LoadLocales();
  SetFormName(Texts().name);
  // The window size adds the frame to the design's client area: 760 + 16 by 470 + 39, that is 776
  // by 509, which is also the smallest size the user may drag it to.
  if (!CreateForm(Texts().caption, kDesignClientW + 16, kDesignClientH + 39)) return false;
  SetAppMainWindow(Hwnd());
  ::SetWindowContextHelpId(Hwnd(), help::MainWindow);
  SetMinTrackSize(kDesignClientW + 16, kDesignClientH + 39);
  SetDesignClientSize(kDesignClientW, kDesignClientH);
  // Build makes the controls of kDesign; Bind then links the member pointers to them by name, so
  // none of those members may be used before this point.
  Build(kDesign);
  Bind({{Chk_D, L"Chk_D"},
        {Chk_I, L"Chk_I"},
        {Chk_O, L"Chk_O"},
        {Chk_R, L"Chk_R"},
        {Chk_W, L"Chk_W"},
        {Chp_Casse, L"Chp_Casse"},
        {Chp_French, L"Chp_French"},
        {Pan_Conf, L"Pan_Conf"},
        {Chp_ENG, L"Chp_ENG"},
        {Chp_Clip, L"Chp_Clip"},
        {Chp_Delai, L"Chp_Delai"},
        {Chp_Dossier, L"Chp_Dossier"},
        {Chp_Ext, L"Chp_Ext"},
        {Chp_MessCancel, L"Chp_MessCancel"},
        {Chp_Mini, L"Chp_Mini"},
        {Chp_Nom, L"Chp_Nom"},
        {Lab_Autres, L"Lab_Autres"},
        {Lab_CasTit, L"Lab_CasTit"},
        {Lab_NomImg, L"Lab_NomImg"},
        {Lab_NoteHK, L"Lab_NoteHK"},
        {Lab_Raccourcis, L"Lab_Raccourcis"},
        {Lab_TitD, L"Lab_TitD"},
        {Lab_TitI, L"Lab_TitI"},
        {Lab_TitO, L"Lab_TitO"},
        {Lab_TitR, L"Lab_TitR"},
        {Lab_TitW, L"Lab_TitW"},
        {Lab_size, L"Lab_size"},
        {Nbt_C, L"Nbt_C"},
        {Nbt_Dir, L"Nbt_Dir"},
        {Nbt_Kit, L"Nbt_Kit"},
        {Nbt_Mini, L"Nbt_Mini"},
        {Nbt_U, L"Nbt_U"},
        {Pgc_1, L"Pgc_1"},
        {Stb_1, L"Stb_1"},
        {Tab_Cap, L"Tab_Cap"},
        {Tab_Conf, L"Tab_Conf"}});
  // Typed pointers behind Img_I, Tmb_I and Bar_Cap; FormCreate and everything after it use them,
  // so they are set before it.
  view_ = &(*this)[L"Img_I"].As<win::ImageView>();
  strip_ = &(*this)[L"Tmb_I"].As<win::ThumbStrip>();
  bar_ = &(*this)[L"Bar_Cap"].As<win::CommandBar>();
  win::Control& bar = *Stb_1;
  bar.SetFont(L"Arial", 11);
  SetHintBar(&bar);
  // The two buttons sit over the tab strip of the page control.
  Nbt_Kit->BringToFront();
  Nbt_Mini->BringToFront();
  Nbt_Mini->OnClick = [this] { Nbt_MiniClick(); };
  Nbt_Kit->OnClick = [this] { Nbt_KitClick(); };
  Tmb_I().OnImageSelect = [this](int index) { Tmb_IImageSelect(index); };
  BuildCommandBar();
  PrepareBrowserEvents();
  PrepareConfigPage();
  // KeyPreview lets PreviewKey see keys before the focused control does.
  KeyPreview = true;
  // FormCreate runs last: it relies on the built controls, the command bar and the handlers set
  // above.
  FormCreate();
  return true;
}

void TFrm_MainCap::LoadLocales() {
  DateTimeStorage1.Load({});
  // Number and currency formats are fixed here rather than taken from the system.
  Locales.Load([this] {
    Locales.SetSysDefault(false);
    Locales.SetCurrencyString(L"\u20AC");
    Locales.SetCurrencyFormat(3);
    Locales.SetNegCurrFormat(8);
    Locales.SetThousandSeparator(L'\u00A0');
    Locales.SetDecimalSeparator(L'.');
    Locales.SetCurrencyDecimals(2);
  });
}

void TFrm_MainCap::FormCreate() {
  // Busy stays true until Tmr_Init fires, so hotkeys and tray commands start no capture during
  // start-up.
  Busy = true;
  CloseCornerHit = false;
  InitAppFolders(L"");
  // The settings file and the capture folder hang off AppFolder, so InitAppFolders must run first.
  SetSettingsFile(AppFolder + L"Vexa.Ini");
  DefaultDestFolder = AppFolder + L"Captures\\";
  // Before anything is read: a settings file a crash left empty.
  if (RepairSettingsFile() == SettingsRepair::Damaged) SettingsRebuilt = RebuildCaptureSettings();
  Settings = AppSettings::Load();
  LanguageCode = Settings.MainLang;
  ForceFolders(DataFolder);
  ForceFolders(WorkTempFolder);
  ForceFolders(DefaultDestFolder);
  ConfirmDeleteForGood = [this](const std::wstring& path) {
    return AskYesNo(*this, FillPlaceholders(LoadResString(IDS_DELETE_FOR_GOOD), path), {.focus = 0});
  };
  // The install hand-over runs before the start language is chosen, since it may set LanguageCode
  // to ENG.
  RunInstallHandOver();
  ChooseStartLanguage();
  StartHelpRouter();
  CreateImgTools();
  LoadSkin();
  // CreateTray fills Pop_Restore before LoadHotkeys, whose ShowHotkeyTexts writes the shortcut
  // texts into that menu.
  CreateTray();
  DoubleBufferTree(Pgc_1->Hwnd());
  InTray = false;
  History.clear();
  Lab_size->SetText(L"");
  Lab_NomImg->SetText(L"");
  LoadHotkeys();
  LoadCaptureSettings();
  PrepareViews();
  Skn_MainAfterSkinForm();
  // Read after LoadCaptureSettings; without a stored folder the default Captures folder under
  // AppFolder is used.
  DestFolder = AddSlash(setting::ReadFolder(setting::Dest, DefaultDestFolder));
  Chp_Dossier->SetText(DestFolder);
  LoadHistory();
  // After LoadHistory and DestFolder: it cleans every folder they name.
  ClearLeftovers();
  win::Control& pages = *Pgc_1;
  // Configuration first: the captures page stays hidden while the strip is empty, so a first run
  // opens on the settings.
  pages.SetActivePage(Tab_Conf);
  const bool any = Tmb_I().Count() > 0;
  pages.SetPageVisible(Tab_Cap, any);
  if (any) {
    pages.SetActivePage(Tab_Cap);
    Tmb_I().SetSelected(0);
    ShowSelectedThumbnail(Tmb_I());
    ShowCapture(Tmb_I().PathOf(0));
  }
  // The companion editors are looked for once a run.
  Command(L"Nbt_Vexa").Visible = FileExists(AppFolder + L"Vexa.exe");
  Command(L"Nbt_Paint").Visible = FileExists(AppFolder + L"VexaPaint.exe");
  Chp_Mini->SetChecked(Settings.Minimize);
  // With Minimize set, the window counts as in the tray from the start, and Tmr_InitTimer shows
  // the tray balloon.
  if (Settings.Minimize) InTray = true;
  Tmr_Init.SetEnabled(true);
}

void TFrm_MainCap::LoadCaptureSettings() {
  win::Control& delay = *Chp_Delai;
  // The delay runs from 0 to 10 seconds; RunDirectCapture waits that many seconds before grabbing.
  delay.SetRange(0, 10);
  delay.SetValue(Settings.Delay);
  // File extensions, not words: the same in every language.
  Chp_Ext->SetItems(std::vector<std::wstring>(std::begin(kCaptureFormats), std::end(kCaptureFormats)));
  // A stored value outside the list selects nothing.
  Chp_Ext->SetItemIndex(Settings.Format);
  Chp_Clip->SetChecked(Settings.ToClipboard);
  Chp_Nom->SetText(setting::ReadText(setting::Prefix));
  ExtCaseMode = Settings.ExtCase;
  Chp_MessCancel->SetChecked(Settings.MessageOnCancel);
  // ExtCaseMode indexes the three case choices of Chp_Casse.
  Chp_Casse->SetItemIndex(ExtCaseMode);
}

void TFrm_MainCap::PrepareConfigPage() {
  for (win::Control* heading : {Lab_Raccourcis, Lab_Autres}) heading->SetFont(L"Arial", 15, true);
  for (win::Control* title : {Lab_TitD, Lab_TitW, Lab_TitI, Lab_TitO, Lab_TitR, Lab_CasTit})
    title->SetFont(L"Arial", 13, true);
  Lab_NoteHK->SetFontColor(MakeColor(0, 0, 128));
  ::SendMessageW(Chp_Nom->Hwnd(), EM_LIMITTEXT, 255, 0);

  Chp_Delai->OnChange = [this] {
    // Settings.Set receives the member and its setting together, so the value in memory and the
    // stored one are updated in one call.
    if (CommandGuard()) Settings.Set(&AppSettings::Delay, setting::Delay, Chp_Delai->Value());
  };
  Chp_Ext->OnChange = [this] {
    if (CommandGuard()) Settings.Set(&AppSettings::Format, setting::Format, Chp_Ext->ItemIndex());
  };
  Chp_French->OnClick = [this] { Chp_FrenchClick(); };
  Chp_ENG->OnClick = [this] { Chp_ENGClick(); };
  Chp_Casse->OnChange = [this] {
    if (!CommandGuard()) return;
    Settings.Set(&AppSettings::ExtCase, setting::ExtCase, Chp_Casse->ItemIndex());
    // ExtCaseMode is kept equal to Settings.ExtCase after every change.
    ExtCaseMode = Settings.ExtCase;
  };
  // Check boxes: the focus leaves the page first, so a pending edit is checked.
  const struct {
    win::Control* box;
    bool AppSettings::*member;
    const SettingDef* def;
  } boxes[] = {{Chp_Clip, &AppSettings::ToClipboard, &setting::ToClipboard},
               {Chp_MessCancel, &AppSettings::MessageOnCancel, &setting::MessageOnCancel},
               {Chp_Mini, &AppSettings::Minimize, &setting::Minimize}};
  for (const auto& b : boxes) {
    win::Control* box = b.box;
    box->OnClick = [this, box, member = b.member, def = b.def] {
      if (!CommandGuard()) return;
      ::SetFocus(Hwnd());
      win::ProcessPendingMessages();
      Settings.Set(member, *def, box->Checked());
    };
  }
  Chp_Nom->OnExit = [this] { Chp_NomExit(); };
  Nbt_Dir->OnClick = [this] { Nbt_DirClick(); };
  Pgc_1->OnChange = [this] {
    // Focus goes to the prefix field, so leaving it later runs Chp_NomExit.
    if (Pgc_1->ActivePage() == Tab_Conf) FocusControlRetry(Chp_Nom, 10);
  };
}

// Files a setup program left in "Install\" go where they belong; its
// language hint counts only together with them and never survives a start.
void TFrm_MainCap::RunInstallHandOver() {
  const std::wstring install = AppFolder + L"Install\\";
  const std::wstring hint = AppFolder + L"LangCap.Txt";
  // The language hint counts only when an Install folder was found, and only if its first line is
  // exactly ENG; any other content leaves the language as stored.
  if (FolderExists(install)) {
    const std::pair<const wchar_t*, const std::wstring*> moves[] = {
        {L"*.Lng", &AppFolder}, {L"*.dll", &AppFolder}, {L"*.chm", &HelpFolder}, {L"*.Rtf", &RtfFolder}};
    for (const auto& [pattern, destination] : moves)
      MoveFileOrFolder(install + pattern, *destination, {.IsWork = true});
    DeleteFolder(install, false, true);
    std::vector<std::wstring> lines;
    if (FileExists(hint) && ReadTextLines(hint, lines) && !lines.empty() && lines.front() == L"ENG") {
      LanguageCode = L"ENG";
      Settings.Set(&AppSettings::MainLang, setting::MainLang, LanguageCode);
    }
  }
  // The hint is deleted whether or not Install existed, so a hint found on its own is dropped too.
  if (FileExists(hint)) DeleteFileSafe(hint, false, false);
}

std::wstring TFrm_MainCap::HistoryFile() const { return DataFolder + L"HistoCap.txt"; }

// The history lists captures newest first, as SaveCapture inserts at the front, so the first line
// whose file name parses gives the prefix, index, folder and format, and later lines are not read.
// The format is written only when the extension, compared without case and with its dot, matches
// one of kCaptureFormats. Returns false when no line parses, and then Tmr_InitTimer shows no
// notice.
bool TFrm_MainCap::RebuildCaptureSettings() {
  // The newest capture tells where the next one goes and under which name.
  std::vector<std::wstring> lines;
  ReadTextLines(HistoryFile(), lines);
  for (const std::wstring& path : lines) {
    CaptureNameParts name;
    if (!ParseCaptureFileName(ExtractFileName(path), name)) continue;
    setting::Write(setting::Prefix, name.Prefix);
    // An index beyond int range is clamped to INT_MAX before it is stored.
    setting::Write(setting::Index, static_cast<int>(std::min<long long>(name.Index, INT_MAX)));
    setting::WriteFolder(setting::Dest, ExtractFilePath(path));
    for (int i = 0; i < static_cast<int>(std::size(kCaptureFormats)); ++i)
      if (SameTextI(L"." + std::wstring(kCaptureFormats[i]), name.Ext)) setting::Write(setting::Format, i);
    return true;
  }
  return false;
}

void TFrm_MainCap::ClearLeftovers() {
  std::vector<std::wstring> folders{AppFolder, DataFolder, DestFolder};
  for (const std::wstring& path : History) folders.push_back(ExtractFilePath(path));
  std::sort(folders.begin(), folders.end(), [](const std::wstring& a, const std::wstring& b) {
    return UpperCase(a) < UpperCase(b);
  });
  folders.erase(std::unique(folders.begin(), folders.end(), SameTextI), folders.end());
  for (const std::wstring& folder : folders) ClearWorkLeftovers(folder);
}

void TFrm_MainCap::LoadHistory() {
  std::wstring joined;
  // Entries whose file is missing are dropped, and the file is rewritten if that changed the list.
  LoadFileList(History, HistoryFile(), {.SaveIfChanged = true, .DropMissing = true}, joined);
  // Before the cut to what the strip shows: every capture still listed.
  SeedJournal(History);
  // From here on History holds at most the ten shown, so the next SaveHistory writes that shorter
  // list plus the new capture.
  if (History.size() > kHistoryShown) History.resize(kHistoryShown);
  Tmb_I().Fill(History);
}

void TFrm_MainCap::ShowImageSize() {
  const img::Image& bmp = Img_I().Bitmap();
  Lab_size->SetText(LoadResString(IDS_IMAGE_SIZE) + L" : " + std::to_wstring(bmp.Width()) + L" x " +
                               std::to_wstring(bmp.Height()));
}

void TFrm_MainCap::ShowCapture(const std::wstring& path) {
  win::ImageView& view = Img_I();
  {
    const auto lock = view.SuspendPaint();
    ResetImageView(view);
    LoadImageToView(view, path, true);
    Lab_NomImg->SetText(path);
    // At start-up the window is not laid out for good yet: leave some room.
    if (!Ready) view.SetZoom(view.Zoom() - 3);
    ChooseZoomFilter(view, 100, win::ZoomFilter::Lanczos3, win::ZoomFilter::Nearest);
  }
  ShowImageSize();
}

void TFrm_MainCap::Tmb_IImageSelect(int index) {
  win::ThumbStrip& strip = Tmb_I();
  // Nothing is reloaded when the picked thumbnail's path is the one already shown, compared
  // without case; an index out of range loads nothing.
  if (index >= 0 && index < strip.Count() && !SameTextI(strip.PathOf(index), Lab_NomImg->Text()))
    ShowCapture(strip.PathOf(index));
  UpdateCommandStates();
}

// Writes the capture under the next name in DestFolder, then updates, in order, the history file,
// the journal, the view, the name label, the strip, the size label, the clipboard and the stored
// folder. Returns false only when writing the file throws.
bool TFrm_MainCap::SaveCapture(win::Capture capture) {
  std::wstring path;
  try {
    path = WriteNextCapture(capture, DestFolder, Settings.Format);
  } catch (const std::exception&) {
    // Nothing was written: the index, the history and the strip stay as they
    // were, and the picture stays in sight.
    ShowTaken(capture);
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_CAPTURE_NOT_SAVED), FolderNoSlash(DestFolder)));
    return false;
  }
  History.insert(History.begin(), path);
  SaveHistory();
  CaptureTimeline::Mark("history");
  // Width and height are read here, before ShowTaken moves the picture out of capture and into the
  // view.
  const img::Image& picture = capture.Picture.Image;
  RecordInJournal(*this, JournalEntryOfFile(path, JournalKindOf(capture.Mode), picture.Width(), picture.Height()));
  CaptureTimeline::Mark("journal");
  ShowTaken(capture);
  Lab_NomImg->SetText(path);
  win::ThumbStrip& strip = Tmb_I();
  {
    const auto lock = strip.SuspendUpdate();
    // Only the new capture's thumbnail is made: a capture costs the same
    // however many came before it.
    strip.Insert(0, path);
    if (strip.Count() > 0) strip.SetSelected(0);
  }
  ShowSelectedThumbnail(strip);
  ShowImageSize();
  CaptureTimeline::Mark("strip");
  // The clipboard gets the view's bitmap, since the capture's own picture now belongs to the view.
  if (Settings.ToClipboard) win::CopyImageToClipboard(Hwnd(), Img_I().Bitmap());
  setting::WriteFolder(setting::Dest, DestFolder);
  win::PlayToolSound(0);
  CaptureTimeline::Mark("saved");
  return true;
}

// Moves the picture into the view's holder, leaving capture without it, and fits the view;
// painting is held off until all of this is done.
void TFrm_MainCap::ShowTaken(win::Capture& capture) {
  win::ImageView& view = Img_I();
  {
    const auto lock = view.SuspendPaint();
    ResetImageView(view);
    view.Holder() = std::move(capture.Picture);
    view.Update();
    FitImageView(view, 1200);
  }
  CaptureTimeline::Mark("view");
}

void TFrm_MainCap::SaveHistory() {
  const bool saved = WriteHistory(History, HistoryFile());
  // Said once a run: the captures themselves are safe, only the list is not.
  if (!saved && !HistoryFailureTold) {
    HistoryFailureTold = true;
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_HISTORY_NOT_SAVED), HistoryFile()));
  }
}

// Runs when the prefix field loses focus. A text that cleans down to nothing puts the stored
// prefix back. A different prefix resets the index to 0 so numbering starts again, while a change
// of case alone keeps it: Shot to shot keeps the index, Shot to Img resets it.
void TFrm_MainCap::Chp_NomExit() {
  if (!CommandGuard()) return;
  win::Control& field = *Chp_Nom;
  const std::wstring old = setting::ReadText(setting::Prefix);
  const std::wstring cleaned = ValidFileName(field.Text());
  if (cleaned.empty()) {
    field.SetText(old);
    return;
  }
  if (!SameTextI(cleaned, old)) setting::Write(setting::Index, 0);
  // The cleaned name: characters pasted in that no file name may hold never reach a capture.
  if (cleaned != field.Text()) field.SetText(cleaned);
  setting::Write(setting::Prefix, cleaned);
}

void TFrm_MainCap::Nbt_DirClick() {
  if (!CommandGuard()) return;
  std::wstring folder;
  // A cancelled dialog changes nothing.
  if (!ShowSelDir(*this, folder, LoadResString(IDS_DEST_FOLDER_CAPTION), LoadResString(IDS_CAPTURE_PREFIX), 0, true))
    return;
  DestFolder = AddSlash(folder);
  setting::WriteFolder(setting::Dest, DestFolder);
  Chp_Dossier->SetText(DestFolder);
}

bool TFrm_MainCap::PreviewKey(const MSG& msg) {
  // Keys go to FormKeyDown first; a key it handles goes no further.
  if (msg.message == WM_KEYDOWN && FormKeyDown(msg.wParam)) return true;
  // Enter moves on to the next field, as Tab does; buttons keep it.
  if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam == VK_RETURN) {
    win::Control* c = ControlOf(msg.hwnd);
    if (c && c->GetKind() != win::Kind::Button && c->GetKind() != win::Kind::Memo) {
      // Both the key-down and its WM_CHAR are swallowed, and the key-down moves the focus to the
      // next tab stop.
      if (msg.message == WM_KEYDOWN) ::SetFocus(::GetNextDlgTabItem(Hwnd(), ::GetFocus(), FALSE));
      return true;
    }
  }
  // Characters that NameCharFilter maps to L'\0' never reach the prefix field.
  if (msg.message == WM_CHAR && msg.hwnd == Chp_Nom->Hwnd() && CommandGuard() &&
      NameCharFilter(static_cast<wchar_t>(msg.wParam)) == L'\0')
    return true;
  return Form::PreviewKey(msg);
}

win::ImageView& TFrm_MainCap::Img_I() const { return *view_; }

win::ThumbStrip& TFrm_MainCap::Tmb_I() const { return *strip_; }

void TFrm_MainCap::PrepareViews() {
  win::ThumbStrip& strip = Tmb_I();
  strip.SetLayout({150, 150, 8, 8, 2, 2});
  strip.SetLabelFont(L"Small Fonts", 7);
  strip.SelectionColor = 213;
  strip.AutoScroll = true;
  strip.AutoScrollStep = 10;
  strip.AutoScrollMargin = 10;
  strip.SetColor(::GetSysColor(COLOR_BTNFACE));

  win::ImageView& view = Img_I();
  view.Interaction = win::MouseInteraction::SelectRect;
  view.SetZoomLimits(0.01, 3000);
  view.WheelZoom = true;
  view.ShowGridPixel = true;
  view.GridDisablesFilter = true;
  view.DelayZoomFilter = true;
  view.AutoScroll = true;
  view.AutoScrollStep = 3;
  view.AutoScrollMargin = 10;
  view.SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  view.SetBackgroundStyle(win::BackgroundStyle::PhotoLike);
  // The commands keep their own undo pictures.
  view.UndoLimit = 10;
}

// Tmr_Init fires once, 150 ms after FormCreate: it ends start-up by clearing Busy and setting
// Ready, which the capture commands check.
void TFrm_MainCap::Tmr_InitTimer() {
  Tmr_Init.SetEnabled(false);
  Busy = false;
  Ready = 1;
  ShowHint(Caption());
  UpdateCommandStates();
  if (SettingsRebuilt) ShowNotice(*this, LoadResString(IDS_SETTINGS_REBUILT));
  // After a start in the tray, the window stays topmost and the balloon shows until Tmr_StartHint
  // ends both 2.5 s later.
  if (Settings.Minimize) {
    SetWindowTopmost(Hwnd(), true);
    Tray_Main.ShowBalloon(TextOf(Texts(), L"Tray_Main.BalloonTitle"), Tray_Main.Hint(), 10000);
    Tmr_StartHint.SetEnabled(true);
  }
}

void TFrm_MainCap::Tmr_StartHintTimer() {
  Tmr_StartHint.SetEnabled(false);
  SetWindowTopmost(Hwnd(), false);
  // Tag 1 records that the start-up hint has been shown, so later minimizes show no balloon.
  Tmr_StartHint.Tag = 1;
  Tray_Main.HideBalloon();
}

void TFrm_MainCap::Nbt_MiniClick() {
  if (!CommandGuard()) return;
  MinimizeToTray();
}

void TFrm_MainCap::Nbt_KitClick() {
  if (!CommandGuard()) return;
  // Ready goes to 0 at once so no capture starts meanwhile; the close is posted to run after this
  // handler returns.
  Ready = 0;
  ::PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
}

void TFrm_MainCap::BringForward() {
  // Called for the activation message from another instance.
  if (InTray) {
    RestoreFromTray();
    return;
  }
  if (::IsIconic(Hwnd()) || !::IsWindowVisible(Hwnd())) Show(SW_RESTORE);
  Show(SW_SHOW);
  ::SetForegroundWindow(Hwnd());
}

void TFrm_MainCap::CreateTray() {
  Tray_Main.Create(Hwnd());
  std::vector<win::UniqueIcon> icons;
  // Two frames alternate every 500 ms: the program icon and its red-dot copy.
  icons.push_back(win::LoadTrayIcon(win::AppInstance(), 1));
  icons.push_back(TrayBlinkIcon(icons.front().get()));
  Tray_Main.SetIcons(std::move(icons));
  Tray_Main.SetIntervalMs(500);
  // Minimizing the window sends it to the tray; OnMinimize and OnRestore keep InTray and the
  // hotkeys in step.
  Tray_Main.TakeOverMinimize(true);
  Tray_Main.OnMinimize = [this] { Tray_MainMinimizeApp(); };
  Tray_Main.OnRestore = [this] { Tray_MainRestoreApp(); };
  Tray_Main.OnLeftClick = [this] { ToggleTray(); };
  Tray_Main.OnRightClick = [this](POINT p) { Pop_Restore.Popup(Tray_Main.Hwnd(), p); };
  Tray_Main.Show();
  Tray_Main.Animate(true);

  // Captions come from the window's texts (ApplyCodeTexts).
  Pop_Restore.Add(L"Dxb_Retore", L"", [this] { RestoreFromTray(); });
  Pop_Restore.AddSeparator();
  // Menu commands pass CommandGuard before capturing; the hotkeys call the capture methods
  // directly.
  auto capture = [this](win::CaptureSource source) {
    return [this, source] {
      if (CommandGuard()) RunDirectCapture(source);
    };
  };
  Pop_Restore.Add(L"Dxb_HKD", L"", capture(win::CaptureSource::Desktop));
  Pop_Restore.Add(L"Dxb_HKW", L"", capture(win::CaptureSource::Window));
  Pop_Restore.Add(L"Dxb_HKI", L"", capture(win::CaptureSource::Client));
  auto interactive = [this](int kind) {
    return [this, kind] {
      if (CommandGuard()) RunInteractiveCapture(kind);
    };
  };
  Pop_Restore.Add(L"Dxb_HKO", L"", interactive(kCaptureKindObject));
  Pop_Restore.Add(L"Dxb_HKR", L"", interactive(kCaptureKindRegion));
  Pop_Restore.AddSeparator();
  Pop_Restore.Add(L"Dxb_Journal", L"", [this] { Dxb_JournalClick(); });
  Pop_Restore.AddSeparator();
  Pop_Restore.Add(L"Dxb_Kit", L"", [this] { Nbt_KitClick(); });
  ApplyCodeTexts();
  // TrackCloseCorner runs for each queued message, keeping CloseCornerHit current for
  // OnCloseQuery.
  win::SetQueuedMessageHook([this](const MSG&) { TrackCloseCorner(); });
}

// Menu entries show their hotkey's text only while the hotkeys are on; the captions themselves are
// left alone.
void TFrm_MainCap::ShowHotkeyTexts(bool on) {
  const std::pair<const wchar_t*, const win::GlobalHotKey*> items[] = {
      {L"Dxb_HKD", &HK_D}, {L"Dxb_HKW", &HK_W}, {L"Dxb_HKI", &HK_I},
      {L"Dxb_HKO", &HK_O}, {L"Dxb_HKR", &HK_R}, {L"Dxb_Retore", &HK_Show}};
  for (const auto& [name, hk] : items)
    if (win::MenuItem* item = Pop_Restore.Find(name)) item->ShortCut = on ? ShortcutText(hk->Key()) : L"";
}

void TFrm_MainCap::ToggleTray() {
  if (InTray) {
    RestoreFromTray();
  } else {
    MinimizeToTray();
  }
}

void TFrm_MainCap::MinimizeToTray() { Tray_Main.MinimizeToTray(); }

void TFrm_MainCap::RestoreFromTray() { Tray_Main.RestoreFromTray(); }

void TFrm_MainCap::Tray_MainMinimizeApp() {
  // During a capture the window only steps aside.
  if (Busy) return;
  if (Pgc_1->ActivePage() == Tab_Conf) FocusControlRetry(Chp_Nom, 10);
  InTray = true;
  Img_I().Deselect();
  SetHotkeysActive(true);
  // The balloon and the topmost state come only on a minimize while start-up has shown no hint
  // yet.
  if (Tmr_StartHint.Tag == 0) {
    SetWindowTopmost(Hwnd(), true);
    Tray_Main.ShowBalloon(TextOf(Texts(), L"Tray_Main.BalloonTitle"), Tray_Main.Hint(), 10000);
    Tmr_StartHint.SetEnabled(true);
  }
}

// Restoring turns the hotkeys on too, including after a refused edit in Chk_Exit left them off.
void TFrm_MainCap::Tray_MainRestoreApp() {
  SetHotkeysActive(true);
  InTray = false;
}

// Cleared first, then set only while this window is active and the cursor lies on its close
// corner, so a stale hit does not outlast the next message.
void TFrm_MainCap::TrackCloseCorner() {
  CloseCornerHit = false;
  if (Hwnd() && ::GetActiveWindow() == Hwnd() && CursorOnCloseCorner(Hwnd())) CloseCornerHit = true;
}

// A close with the cursor on the close corner asks whether to quit or reduce; reducing refuses the
// close and lets Timer1 minimize 200 ms later. Any other close, or choosing quit, sets Ready to 0
// and Busy to true so no capture starts while the window goes.
bool TFrm_MainCap::OnCloseQuery() {
  if (CloseCornerHit) {
    CloseCornerHit = false;
    const bool reduce =
        AskTwoChoices(*this,
                      LoadResString(IDS_QUIT_OR_REDUCE),
                      LoadResString(IDS_QUIT), LoadResString(IDS_REDUCE));
    if (reduce) {
      Timer1.SetEnabled(true);
      return false;
    }
  }
  Ready = 0;
  Busy = true;
  return true;
}

void TFrm_MainCap::FormClose() {
  Ready = 0;
  Busy = true;
  // Timers and hotkeys are stopped first, so none fires into a window being torn down.
  for (win::Timer* t : {&Tmr_Init, &Timer1, &Tmr_StartHint, &Tmr_Mouche}) t->SetEnabled(false);
  SetHotkeysActive(false);
  try {
    ResetImageView(Img_I());
    Tmb_I().Clear();
    CloseImgTools();
  } catch (...) {
    win::TraceDroppedError(__func__);
    // Leaving goes on whatever the release did.
  }
  History.clear();
  StopHelpRouter();
  // The hook captured this, so it is removed before the window goes.
  win::SetQueuedMessageHook(nullptr);
  Tray_Main.Hide();
}

LRESULT TFrm_MainCap::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == ActivateInstanceMessage()) {
    BringForward();
    return 1;
  }
  switch (msg) {
    case WM_ACTIVATEAPP:
      // Coming back to the application clears a close-corner hit left from before.
      if (wp) CloseCornerHit = false;
      break;
    case WM_SETTINGCHANGE:
      FormatSettingsChanged(lp);
      break;
    case WM_CONTEXTMENU: {
      // The captures page shares the tray menu; elsewhere the menu is empty.
      // The window under the point, not wParam: the system may pass the
      // message up with each parent in turn as its window.
      POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      const HWND page = Tab_Cap->Hwnd();
      // An lp of -1 means the menu came from the keyboard, with no point: the focused window
      // stands in.
      const HWND from = lp == -1 ? ::GetFocus() : ::WindowFromPoint(p);
      if (::IsWindowVisible(page) && (from == page || ::IsChild(page, from))) {
        ShowPageMenu(lp);
        return 0;
      }
      break;  // elsewhere only "what's this", for a control with a topic
    }
    case WM_SIZE: {
      const LRESULT r = Form::HandleMessage(msg, wp, lp);
      // The base handler runs first, then FormResize; a minimize skips FormResize.
      if (wp != SIZE_MINIMIZED) FormResize();
      return r;
    }
    case WM_DESTROY:
      // The quit message ends the message loop once the window is gone.
      FormClose();
      SetAppMainWindow(nullptr);
      ::PostQuitMessage(0);
      break;
    default:
      break;
  }
  return Form::HandleMessage(msg, wp, lp);
}

}  // namespace vexa
