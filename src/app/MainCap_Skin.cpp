// The window's skin: the skin file named in the settings, or the built-in
// one, and the colours the window's own panels, strip, bar and menus take
// from its window colour.
#include <cstdint>
#include <vector>

#include "app/MainCap_Frm.h"
#include "toolkit/AppFolders.h"
#include "toolkit/WinTools.h"
#include "win/FileStore.h"

namespace vexa {

namespace {

constexpr ColorRef kWhite = MakeColor(255, 255, 255);
constexpr ColorRef kMidGrey = MakeColor(128, 128, 128);

// A relative name is taken from the program's folder, as the shipped skins
// sit in its Skins\ folder.
std::wstring SkinPath(const std::wstring& name) {
  const bool absolute = name.starts_with(L"\\") || (name.size() > 1 && name[1] == L':');
  return absolute ? name : AppFolder + name;
}

}  // namespace

Skin BuiltInSkin() {
  // The design's own colours: the window colour is the shared theme colour's
  // first value, so dialogs look the same whichever skin is in force.
  return Skin{L"Vexa Capture", MakeColor(0xDD, 0xEE, 0xFF), MakeColor(0, 0, 0)};
}

void TFrm_MainCap::LoadSkin() {
  // A missing or damaged file falls back silently; the setting stays as stored.
  Skn_Main = BuiltInSkin();
  SkinFile.clear();
  if (Settings.Skin.empty()) return;
  const std::wstring path = SkinPath(Settings.Skin);
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kMaxSkinFileBytes)) return;
  const std::optional<Skin> skin =
      ParseSkin(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!skin) return;
  Skn_Main = *skin;
  SkinFile = path;
}

void TFrm_MainCap::Skn_MainAfterSkinForm() {
  const ColorRef c = Skn_Main.WindowColor;
  ThemeColor = c;
  SetColor(c);

  win::ThumbStrip& strip = Tmb_I();
  strip.SetColor(BlendColor(kWhite, c, 4, 8));
  strip.SetGradientColor(BlendColor(c, kMidGrey, 4, 8));
  strip.TextColor = Skn_Main.TextColor;

  const ColorRef pageColor = BlendColor(kWhite, c, 4, 10);
  Tab_Conf->SetColor(pageColor);  // also the border round Pan_Conf
  Tab_Cap->SetColor(pageColor);
  Pan_Conf->SetColor(BlendColor(kWhite, c, 6, 10));

  // The bar and its drop-down menus; the viewer keeps the menus' colour.
  win::CommandBar& bar = Bar_Cap();
  bar.SetColor(BlendColor(kWhite, c, 6, 10));
  bar.SetTextColor(Skn_Main.TextColor);
  const ColorRef dropDown = BlendColor(kWhite, c, 4, 10);
  bar.SetMenuLook({dropDown, dropDown, BlendColor(kWhite, c, 5, 8), Skn_Main.TextColor});
  Img_I().SetBackgroundColor(dropDown);

  // The window's other menus shade from white to the window colour.
  Pop_Restore.SetLook({kWhite, c, BlendColor(kWhite, c, 5, 8), Skn_Main.TextColor});

  BeginRedrawLock(Hwnd());
  EndRedrawLock(Hwnd());
}

}  // namespace vexa
