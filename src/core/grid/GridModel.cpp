/*
 * Builds the add-on's default lists and captions, and compiles an add-on into a ResolvedAddOn for
 * painting. Each name list is trimmed, upper-cased and sorted once, then every grid column's field
 * name is looked up in it to set one ColumnBit. Summary-group index lists become sorted unique
 * ints, and every colour goes through ResolveColor with the caller's system-colour function. Lists
 * mix explanation lines starting with two asterisks and real entries; IsCommentLine is the one
 * test that tells them apart in Entries, Indexes and ListHasName. ActionNames and HintOfAction
 * both read HintsCustomResBtn as pairs: a name line, then its hint line.
 */
#include "core/grid/GridModel.h"

#include <algorithm>
#include <atomic>

#include "core/ColorTools.h"
#include "core/TextTools.h"

namespace vexa::grid {

Color ResolveColor(Color c, const SysColorFn& sys) {
  // A colour without the system tag, clNone included, comes back as given. For a tagged colour
  // only the low byte is the index, so SysColor(15) asks for index 15.
  if (c == clNone || !IsSysColor(c)) return c;
  const int index = static_cast<int>(c & 0xFF);
  // The answer from `sys` is masked to the 24 colour bits, so a stray high byte can never look
  // like the system tag again.
  if (sys) return sys(index) & 0x00FFFFFFu;
  // Without a system to ask (host tools): the classic Windows 7 scheme.
  switch (index) {
    case 5:   // COLOR_WINDOW
    case 14:  // COLOR_HIGHLIGHTTEXT
      return clWhite;
    case 15:  // COLOR_BTNFACE
      return 0x00F0F0F0u;
    case 16:  // COLOR_BTNSHADOW
      return 0x00A0A0A0u;
    case 13:  // COLOR_HIGHLIGHT
      return 0x00FF9933u;
    // Any other index falls back to 0. Without `sys`, only the five listed indexes get a colour of
    // their own.
    default: return 0;
  }
}

namespace {
// Separator line that closes each formula and expression explanation. It starts with '-', not
// "**", so IsCommentLine does not count it as a comment line.
const std::wstring kHyphens(97, L'-');
// Shared closing line. It starts with "**" like every explanation line, so the list parsers skip
// it.
constexpr const wchar_t* kSeparatorNote =
    L"** Avant ou après ce bloc on peut saisir des commentaires ou lignes de séparation pour clarifier **";

// A one-line list holding just its explanation. This is the default of every name list, and since
// the line starts with "**" it compiles to no entries.
StringList Note(const wchar_t* text) { return {text}; }

// The explanation shared by the three formula lists; `keyLines` say how the
// first line of a block is written.
StringList FormulaNote(const wchar_t* title, std::initializer_list<const wchar_t*> keyLines) {
  // The layout is the title, then the caller's key lines, then the lines shared by all three
  // formula lists, ending with the separator note and the hyphen line.
  StringList out{title};
  out.insert(out.end(), keyLines.begin(), keyLines.end());
  out.insert(out.end(),
             {L"Sur la ligne suivante le nom de code de la fonction à appliquer Exemples : CalcCoef, Expression ...",
              L"( Si la formule est une expression le code identifiant de celle-ci )",
              L"Sur la ligne suivante le format de sortie souhaité (exemple : ,#0.00)",
              L"Puis une ligne par argument nécessaire à fonction avec LE NOM DU CHAMP servant d'argument",
              L"Et pour terminer le bloc une dernière ligne avec le mot clé FIN", kSeparatorNote, kHyphens.c_str()});
  return out;
}
}  // namespace

// Every name list starts with only its explanation line, so an add-on built with defaults sets no
// column bit.
QVColumns::QVColumns()
    : BilineColorDisabled(Note(L"** Noms des champs des colonnes jamais peintes de la couleur de ligne alternée **")),
      BiColumnColorDisabled(
          Note(L"** Noms des champs des colonnes jamais peintes de la couleur de colonne alternée **")),
      SortingDisabled(Note(L"** Noms des champs des colonnes que le clic sur l'en-tête ne trie pas **")),
      NonTabStopDesignUtility(Note(L"** Aide à la conception : colonnes sans arrêt de tabulation **")),
      CmzDescription(Note(L"** Une ligne par colonne : nom du champ;description affichée par l'expert **")),
      DeviseConverted(Note(L"** Noms des champs des colonnes dont le texte passe par la conversion de devise **")),
      CmzHidden(Note(L"** Noms des champs des colonnes que l'expert de configuration ne propose pas **")) {}

// The two index lists hold only an explanation line at first, so Indexes gives empty vectors and
// NeverOnTop and NeverOnDown are false for every group.
QVGroups::QVGroups()
    : SummaryGroupNeverOnTop(
          Note(L"** Index des groupes de cumuls (0, 1, ...) jamais affichés sur les lignes de groupe **")),
      SummaryGroupNeverOnDown(
          Note(L"** Index des groupes de cumuls (0, 1, ...) jamais affichés dans les pieds de groupe **")),
      FixedGroups(Note(L"** Noms des champs des regroupements que l'utilisateur ne peut pas retirer **")),
      ColulnsNotOnSGTop(
          Note(L"** Noms des champs des colonnes dont le cumul n'est pas affiché sur la ligne de groupe **")),
      GroupNotBold(Note(L"** Noms des champs dont le texte de groupe n'est pas en gras **")) {}

// The three formula lists share FormulaNote's shape and differ only in the key lines. Only the
// summary-group list asks for a two-character group index before the field name.
QVFormules::QVFormules()
    : SummaryGroupFormules(
          FormulaNote(L"** Format à saisir pour les formules des colonnes des sous-totaux ou cumuls intermédiaires **",
                      {L"Saisir l'index du SG sur 2 caractères (00..01..)",
                       L"Suivi du nom du champ de la colonne affichée puis du signe = (exemple : 00MONTANT=)"})),
      FooterFormules(
          FormulaNote(L"** Format à saisir pour les formules des colonnes totaux ou cumuls de bas de grille **",
                      {L"Saisir le nom du champ de la colonne affichée suivi du signe = (exemple : MONTANT=)"})),
      CellsFormules(
          FormulaNote(L"** Format à saisir pour les formules des colonnes des cellules **",
                      {L"Saisir le nom du champ de la colonne affichée suivi du signe = (exemple : MONTANT=)"})),
      Expressions({L"** Format à saisir pour les expressions **",
                   L"Une première ligne avec le code identifiant de l'expression",
                   L"Puis les instructions, où les lettres A, B, C ... désignent les arguments dans l'ordre",
                   L"Le résultat est affecté au terme Result (exemple : Result := (A + B) * C)",
                   L"Et pour terminer le bloc une dernière ligne avec le mot clé FIN", kSeparatorNote, kHyphens}),
      ExpressionsFonctions(
          {L"** Saisir ici une suite de nom de fonctions qui pourront être utilsées dans les expressions",
           L"puis récupérées et exploitées dans l'évènement de la grille décisionnelle"}) {}

QVExcel::QVExcel() : ExcelFormules(Note(L"** Formules de l'export vers Excel **")) {}

// HintsCustomResBtn alternates an action name and its hint, and both HintOfAction and ActionNames
// rely on that pairing. Adding or removing a single line would shift every later pair.
QVTextes::QVTextes()
    : HintBtnUpColumn(L"[Maj + Up] Remonter la colonne sélectionnée vers le haut"),
      HintBtnDownColumn(L"[Maj + Down] Descendre la colonne sélectionnée vers le bas"),
      HintBtnUpGroup(L"[Ctrl + Maj + Up] Ajouter la colonne sélectionnée comme Groupe"),
      HintBtnDownGroup(L"[Ctrl + Maj + Down] Retirer la colonne sélectionnée des groupes"),
      HintBtnOk(L"Quitter en mettant en place la configuration en cours"),
      HintBtnCancel(L"Quitter sans mettre en place la configuration en cours"),
      CaptionBtnCancel(L"&Abandon"),
      HintBtnSuppr(L"Supprimer la sauvegarde de configuration : "),
      CaptionBtnSuppr(L"&Supprimer"),
      CaptionPanelGroup(L"Définition des groupes sur les colonnes"),
      CaptionPanelColumns(L"Configuration des colonnes de la liste"),
      LibLigneDetail(L"   Niveau de détail des données"),
      CaptionColumnVisible(L"Visible"),
      CaptionColumnColonne(L"Colonnes"),
      CaptionColumnDescript(L"Description de la colonne"),
      CaptionGroupDetail(L""),
      MessageCancel(L"Abandonner la configuration en cours d'élaboration ?..."),
      ExpertCaption(L"   Expert de configuration des listes..."),
      DlgLoadConfigCaption(L"  Configurations mémorisées..."),
      InputCaptionNameConfig(L" Sauver votre configuration actuelle..."),
      InputLabelNameConfig(L"Donnez un nom à votre configuration"),
      DlgLoadCongigTitre(L"Sélectionner la configuration à mettre en place"),
      ChoixExportExcelTitre(L"Exporter vers Excel..."),
      ChoixExportExcelLabCaption(L"Nom du fichier Excel qui sera généré :"),
      ChoixExportExcel({L"Export sans formules (rapport statique)", L"Export avec formules (feuille de calcul)"}),
      HintsCustomResBtn({
          L"CMZ",
          L"Ouvrir l'expert de configuration de la liste",
          L"UNDO",
          L"Revenir à la configuration par défaut de la liste",
          L"SOVECMZ",
          L"Sauvegarder la configuration actuelle de la liste",
          L"LOADCUSTOMCONFIG",
          L"Charger une configuration de la liste précédemment sauvée",
          L"EXPAND",
          L"Ouvrir toute l'arborescence de la liste",
          L"COLLAPSE",
          L"Fermer toute l'arborescence de la liste",
          L"EXPANDLEVEL",
          L"Ouvrir le niveau suivant de l'arborescence",
          L"COLLAPSELEVEL",
          L"Fermer le niveau de l'arborescence",
          L"CLEARFILTER",
          L"Réinitialiser le filtre en cours",
          L"SHOWPREVIEW",
          L"Afficher / Masquer les lignes d'info complémentaires",
          L"SHOWFOOTER",
          L"Afficher / Masquer la ligne des cumuls de fin de la liste",
          L"NOSUMGROUP",
          L"Activer / Désactiver l'affichage des sous-totaux sur les lignes de groupe",
          L"SHOWFOOTERROW",
          L"Afficher / Masquer les sous-totaux",
          L"AUTOWIDTH",
          L"Redimensionner \"au mieux\" la largeur des colonnes",
          L"AUTOHEIGHT",
          L"Activer / Désactiver le dimensionnement automatique des hauteurs de ligne",
          L"EXCEL",
          L"Exporter la liste dans Excel",
          L"PRINT",
          L"Imprimer la liste",
          L"CLEARSELECTION",
          L"Tout désélectionner",
          L"REFRESH",
          L"Rafraîchir les données affichées",
          L"GROUPDETAIL",
          L"Afficher l'état de synthèse du groupe sélectionné",
          L"DESELNODE",
          L"[MAJ + F3] Désélectionne la ligne et passe à la ligne suivante",
          L"SELNODE",
          L"[F3] Sélectionne la ligne et passe à la ligne suivante",
          L"SELECTALL",
          L"Tous sélectionner",
          L"DESELDETAILOFGROUP",
          L"[Alt + F3] Désélectionner tout le groupe",
          L"SELDETAILOFGROUP",
          L"[Ctrl + F3] Sélectionner tout le groupe",
      }) {}

// Scans every line, not only the even ones, for a trimmed, case-insensitive match, and returns the
// line after it. The i + 1 bound keeps a match on the last line from reading past the end.
// Example: "expand" matches "EXPAND" at index 8 and returns the hint at index 9.
std::wstring QVTextes::HintOfAction(std::wstring_view action) const {
  const std::wstring wanted(action);
  for (std::size_t i = 0; i + 1 < HintsCustomResBtn.size(); ++i)
    if (SameTextI(Trim(HintsCustomResBtn[i]), wanted)) return HintsCustomResBtn[i + 1];
  return {};
}

const std::vector<std::wstring_view>& ActionNames() {
  // A private default QVTextes, built on the first call. The returned views point into its
  // strings, so they stay valid until the program ends.
  static const QVTextes defaults;
  static const std::vector<std::wstring_view> names = [] {
    std::vector<std::wstring_view> out;
    // The even indexes 0, 2, 4 ... are the action names CMZ, UNDO, SOVECMZ ...; the odd ones are
    // their hints.
    for (std::size_t i = 0; i < defaults.HintsCustomResBtn.size(); i += 2)
      out.emplace_back(defaults.HintsCustomResBtn[i]);
    return out;
  }();
  return names;
}

// Blanks are trimmed first, so "  ** note" is a comment line. A line shorter than two characters
// after trimming never is one.
bool IsCommentLine(std::wstring_view line) {
  const std::wstring t = Trim(std::wstring(line));
  return t.size() >= 2 && t[0] == L'*' && t[1] == L'*';
}

namespace {
// The entries of a name list, trimmed and upper-cased, comments and blank
// lines left out.
std::vector<std::wstring> Entries(const StringList& list) {
  // The result is sorted so that Contains can binary search it. Duplicate entries are kept, which
  // binary_search handles.
  std::vector<std::wstring> out;
  for (const std::wstring& line : list) {
    if (IsCommentLine(line)) continue;
    std::wstring t = Trim(line);
    if (!t.empty()) out.push_back(UpperCase(std::move(t)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Expects `sorted` from Entries and a name that is already trimmed and upper-cased; no case
// folding happens here.
bool Contains(const std::vector<std::wstring>& sorted, const std::wstring& upper) {
  return std::binary_search(sorted.begin(), sorted.end(), upper);
}

// Lines that are comments, that fail TryParseInt, or that fall outside 0..1,000,000 are dropped.
// The rest are sorted and deduplicated for binary search. Example: lines "2", "** note", "0", "2"
// give {0, 2}.
std::vector<int> Indexes(const StringList& list) {
  std::vector<int> out;
  for (const std::wstring& line : list) {
    long long v = 0;
    if (!IsCommentLine(line) && TryParseInt(line, v) && v >= 0 && v <= 1'000'000) out.push_back(static_cast<int>(v));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}
}  // namespace

// Works on the raw list without compiling it, by a linear scan of trimmed lines compared
// case-insensitively. An empty or all-blank name returns false at once, so a blank line never
// matches.
bool ListHasName(const StringList& list, std::wstring_view name) {
  const std::wstring wanted = Trim(std::wstring(name));
  if (wanted.empty()) return false;
  for (const std::wstring& line : list)
    if (!IsCommentLine(line) && SameTextI(Trim(line), wanted)) return true;
  return false;
}

// A negative or out-of-range column gives an empty view rather than an error.
std::wstring_view ResolvedAddOn::UpperFieldName(int column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= UpperFieldNames.size()) return {};
  return UpperFieldNames[static_cast<std::size_t>(column)];
}

// Relies on Indexes having sorted and deduplicated the vector.
bool ResolvedAddOn::NeverOnTop(int summaryGroup) const {
  return std::binary_search(SummaryGroupNeverOnTop.begin(), SummaryGroupNeverOnTop.end(), summaryGroup);
}

bool ResolvedAddOn::NeverOnDown(int summaryGroup) const {
  return std::binary_search(SummaryGroupNeverOnDown.begin(), SummaryGroupNeverOnDown.end(), summaryGroup);
}

ResolvedAddOn ResolveAddOn(const QVAddOn& a, const std::vector<std::wstring>& fieldNames, const SysColorFn& sys) {
  // One process-wide atomic counter, so two results never get the same Generation, even when
  // resolved on different threads.
  static std::atomic<std::uint64_t> generations{0};
  ResolvedAddOn r;
  r.Generation = ++generations;

  // Pairs each name list with the bit it sets. `lists` and `entries` are walked with the same
  // index, so their order must match.
  struct ListBit {
    const StringList& list;
    ColumnBit bit;
  };
  const ListBit lists[] = {
      {a.Columns.BilineColorDisabled, kBilineColorDisabled},
      {a.Columns.BiColumnColorDisabled, kBiColumnColorDisabled},
      {a.Columns.SortingDisabled, kSortingDisabled},
      {a.Columns.DeviseConverted, kDeviseConverted},
      {a.Columns.CmzHidden, kCmzHidden},
      {a.Groupes.FixedGroups, kFixedGroups},
      {a.Groupes.ColulnsNotOnSGTop, kNotOnSGTop},
      {a.Groupes.GroupNotBold, kGroupNotBold},
  };
  std::vector<std::vector<std::wstring>> entries;
  // Each list is compiled once here instead of once per column.
  for (const ListBit& l : lists) entries.push_back(Entries(l.list));

  // One zero-filled bit word per column, so a column found in no list keeps 0.
  r.ColumnBits.assign(fieldNames.size(), 0);
  r.UpperFieldNames.reserve(fieldNames.size());
  for (std::size_t c = 0; c < fieldNames.size(); ++c) {
    r.UpperFieldNames.push_back(UpperCase(Trim(fieldNames[c])));
    const std::wstring& name = r.UpperFieldNames.back();
    // A blank field name still gets an empty UpperFieldNames slot, which keeps indexes aligned
    // with grid columns, but it matches no list.
    if (name.empty()) continue;
    // A column named in several lists collects several bits. Example: a column in both
    // SortingDisabled and CmzHidden gets 4 | 16 = 20.
    for (std::size_t i = 0; i < std::size(lists); ++i)
      if (Contains(entries[i], name)) r.ColumnBits[c] |= lists[i].bit;
  }
  r.SummaryGroupNeverOnTop = Indexes(a.Groupes.SummaryGroupNeverOnTop);
  r.SummaryGroupNeverOnDown = Indexes(a.Groupes.SummaryGroupNeverOnDown);

  // clNone goes through unchanged, so FocusedLineTextColor's default still means no colour.
  auto res = [&](Color c) { return ResolveColor(c, sys); };
  r.HeaderEditingColor = res(a.Advanced.HeaderEditingColor);
  r.HeaderCursorColor = res(a.Advanced.HeaderCursorColor);
  r.BilineColor = res(a.Advanced.BilineColor);
  // Derived from the already resolved BilineColor, so it follows whatever system colour that one
  // came from.
  r.BilineOwnColumnColor = BlendColor(r.BilineColor, clWhite, 3, 12);
  r.BiColor = res(a.Columns.BiColor);
  r.NonTabStopColumnColor = res(a.Columns.NonTabStopColumnColor);
  r.SelectedColor = res(a.Advanced.SelectedColor);
  r.SelectedTextColor = res(a.Advanced.SelectedTextColor);
  r.FocusedLineTextColor = res(a.Advanced.FocusedLineTextColor);
  r.GroupNodeFinalColor = res(a.Groupes.GroupNodeFinalColor);
  r.FooterRowCellColor = res(a.Groupes.FooterRowCellColor);
  return r;
}

}  // namespace vexa::grid
