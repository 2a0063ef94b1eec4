#include "core/grid/GridModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "core/TextTools.h"

using namespace vexa::grid;

TEST(GridModel, DefaultsOfTheAddOn) {
  const QVAddOn a;
  EXPECT_TRUE(a.Advanced.EnterToTab);
  EXPECT_FALSE(a.Advanced.EnterThroughStaySameLine);
  EXPECT_EQ(a.Advanced.HeaderEditingColor, clBtnFace);
  EXPECT_EQ(a.Advanced.BilineColor, clWindow);
  EXPECT_EQ(a.Advanced.SelectedColor, 16305854u);
  EXPECT_EQ(a.Advanced.SelectedTextColor, 8388608u);
  EXPECT_EQ(a.Advanced.FocusedLineTextColor, clNone);
  EXPECT_EQ(a.Advanced.CalcDefaultPrecision, 2);
  EXPECT_EQ(a.Advanced.CalcDefaultFormat, L",#0.00");
  EXPECT_EQ(a.Advanced.FirstBandMaxPcent, 80);
  EXPECT_TRUE(a.Advanced.ShowGroupOnAutoCmz);
  EXPECT_TRUE(a.Advanced.ShowExpandButton);
  for (TStateClearFilter level :
       {a.Advanced.ClearFilterLevel, a.Advanced.CmzExitLevel, a.Advanced.UndoExitLevel, a.Advanced.LoadCustomExitLevel})
    EXPECT_EQ(level, TStateClearFilter::ToutExpand);
  EXPECT_EQ(static_cast<int>(a.Advanced.ConfigDefault), 9);
  EXPECT_EQ(static_cast<int>(TStateClearFilter::DernierGroupe), 3);
  EXPECT_EQ(a.Columns.BiColor, clWindow);
  EXPECT_EQ(a.Groupes.GroupNodeFinalColor, clBtnFace);
  EXPECT_EQ(a.Groupes.FooterRowCellColor, clBtnFace);
  EXPECT_EQ(a.Groupes.TextGrouPanel, L" ");
  EXPECT_TRUE(a.Groupes.AffGroupFieldName);
  EXPECT_TRUE(a.Groupes.AffGroupCaption);
  EXPECT_FALSE(a.Excel.ExportOnlySelected);
  EXPECT_TRUE(a.Advanced.FieldsUtilityListName.empty());
}

TEST(GridModel, TextsInFrench) {
  const QVTextes t;
  EXPECT_EQ(t.HintBtnUpGroup, L"[Ctrl + Maj + Up] Ajouter la colonne sélectionnée comme Groupe");
  EXPECT_EQ(t.HintBtnSuppr, L"Supprimer la sauvegarde de configuration : ");
  EXPECT_EQ(t.LibLigneDetail, L"   Niveau de détail des données");
  EXPECT_EQ(t.MessageCancel, L"Abandonner la configuration en cours d'élaboration ?...");
  EXPECT_EQ(t.DlgLoadCongigTitre, L"Sélectionner la configuration à mettre en place");
  EXPECT_EQ(t.ChoixExportExcelLabCaption, L"Nom du fichier Excel qui sera généré :");
  EXPECT_TRUE(t.CaptionGroupDetail.empty());
  EXPECT_EQ(t.ChoixExportExcel,
            (StringList{L"Export sans formules (rapport statique)", L"Export avec formules (feuille de calcul)"}));
  EXPECT_EQ(t.HintOfAction(L"autowidth"), L"Redimensionner \"au mieux\" la largeur des colonnes");
  EXPECT_EQ(t.HintOfAction(L"SELNODE"), L"[F3] Sélectionne la ligne et passe à la ligne suivante");
  EXPECT_EQ(t.HintOfAction(L"GROUPPANEL"), L"");
}

TEST(GridModel, EveryPanelButtonHasADefaultHint) {
  const QVTextes t;
  for (const wchar_t* action : {L"REFRESH",
                                L"CMZ",
                                L"UNDO",
                                L"SOVECMZ",
                                L"LOADCUSTOMCONFIG",
                                L"EXPAND",
                                L"COLLAPSE",
                                L"EXPANDLEVEL",
                                L"COLLAPSELEVEL",
                                L"CLEARFILTER",
                                L"SELNODE",
                                L"DESELNODE",
                                L"SELDETAILOFGROUP",
                                L"DESELDETAILOFGROUP",
                                L"SELECTALL",
                                L"CLEARSELECTION",
                                L"SHOWPREVIEW",
                                L"SHOWFOOTER",
                                L"NOSUMGROUP",
                                L"SHOWFOOTERROW",
                                L"AUTOWIDTH",
                                L"AUTOHEIGHT",
                                L"EXCEL",
                                L"PRINT",
                                L"GROUPDETAIL"})
    EXPECT_FALSE(t.HintOfAction(action).empty()) << action;
  // Names and hints alternate: a hint never reads as an action name.
  ASSERT_EQ(t.HintsCustomResBtn.size() % 2, 0u);
  for (std::size_t i = 1; i < t.HintsCustomResBtn.size(); i += 2)
    for (std::wstring_view name : ActionNames())
      EXPECT_FALSE(vexa::SameTextI(t.HintsCustomResBtn[i], std::wstring(name)));
  EXPECT_EQ(ActionNames().size(), t.HintsCustomResBtn.size() / 2);
}

TEST(GridModel, FormulaListsExplainThemselvesAndNeverMatchAKey) {
  const QVFormules f;
  EXPECT_EQ(f.SummaryGroupFormules.front(),
            L"** Format à saisir pour les formules des colonnes des sous-totaux ou cumuls intermédiaires **");
  EXPECT_EQ(f.SummaryGroupFormules[1], L"Saisir l'index du SG sur 2 caractères (00..01..)");
  EXPECT_EQ(f.CellsFormules.front(), L"** Format à saisir pour les formules des colonnes des cellules **");
  EXPECT_EQ(f.FooterFormules.front(),
            L"** Format à saisir pour les formules des colonnes totaux ou cumuls de bas de grille **");
  EXPECT_EQ(f.ExpressionsFonctions,
            (StringList{L"** Saisir ici une suite de nom de fonctions qui pourront être utilsées dans les expressions",
                        L"puis récupérées et exploitées dans l'évènement de la grille décisionnelle"}));
  EXPECT_EQ(f.SummaryGroupFormules.size(), 10u);
  EXPECT_EQ(f.CellsFormules.size(), 9u);
  EXPECT_EQ(f.FooterFormules.size(), 9u);
  for (const StringList* list : {&f.SummaryGroupFormules, &f.CellsFormules, &f.FooterFormules, &f.Expressions}) {
    EXPECT_EQ(list->back(), std::wstring(97, L'-'));
    EXPECT_EQ((*list)[list->size() - 2],
              L"** Avant ou après ce bloc on peut saisir des commentaires ou lignes de séparation pour clarifier **");
    for (const std::wstring& line : *list) {
      const std::wstring t = vexa::Trim(line);
      EXPECT_NE(t.back(), L'=') << line;  // block keys end with "="
      EXPECT_FALSE(vexa::SameTextI(t, L"FIN")) << line;
    }
  }
}

TEST(GridModel, NameListsStartWithFramedComments) {
  const QVAddOn a;
  for (const StringList* list :
       {&a.Columns.BilineColorDisabled, &a.Columns.BiColumnColorDisabled, &a.Columns.SortingDisabled,
        &a.Columns.NonTabStopDesignUtility, &a.Columns.CmzDescription, &a.Columns.DeviseConverted, &a.Columns.CmzHidden,
        &a.Groupes.SummaryGroupNeverOnTop, &a.Groupes.SummaryGroupNeverOnDown, &a.Groupes.FixedGroups,
        &a.Groupes.ColulnsNotOnSGTop, &a.Groupes.GroupNotBold, &a.Excel.ExcelFormules}) {
    ASSERT_FALSE(list->empty());
    for (const std::wstring& line : *list) {
      EXPECT_EQ(line.substr(0, 3), L"** ") << line;
      EXPECT_EQ(line.substr(line.size() - 3), L" **") << line;
    }
  }
}

TEST(GridModel, ListsCompileIntoColumnBits) {
  QVAddOn a;
  // A field named exactly as a comment line still never matches it.
  const std::wstring trap = a.Columns.BilineColorDisabled.front();
  a.Columns.BilineColorDisabled.push_back(L"qte");
  a.Columns.SortingDisabled.push_back(L"  PREF ");
  a.Columns.DeviseConverted.insert(a.Columns.DeviseConverted.begin(), L"Montant");
  a.Columns.BiColumnColorDisabled.push_back(L"Montant HT");  // whole lines only
  a.Groupes.FixedGroups.push_back(L"Pref");
  a.Groupes.GroupNotBold.push_back(L"date");
  a.Groupes.ColulnsNotOnSGTop.push_back(L"MONTANT");
  a.Columns.CmzHidden.push_back(L"");
  const std::vector<std::wstring> fields{L"Pref", L"Qte", L"Montant", L"Date", trap, L""};
  const ResolvedAddOn r = ResolveAddOn(a, fields, {});
  const std::vector<std::uint32_t> expected{
      kSortingDisabled | kFixedGroups, kBilineColorDisabled, kDeviseConverted | kNotOnSGTop, kGroupNotBold, 0, 0};
  EXPECT_EQ(r.ColumnBits, expected);
  EXPECT_EQ(r.UpperFieldName(2), L"MONTANT");
  EXPECT_EQ(r.UpperFieldName(99), L"");
  EXPECT_FALSE(r.Has(-1, kSortingDisabled));
  EXPECT_FALSE(r.CanSortByHeader(0, true));
  EXPECT_TRUE(r.CanSortByHeader(1, true));
  EXPECT_FALSE(r.CanSortByHeader(1, false));
  EXPECT_FALSE(ListHasName(a.Columns.BilineColorDisabled, trap));
  EXPECT_TRUE(ListHasName(a.Columns.BilineColorDisabled, L"QTE"));
}

TEST(GridModel, SummaryGroupIndexesAndGenerations) {
  QVAddOn a;
  a.Groupes.SummaryGroupNeverOnTop.insert(a.Groupes.SummaryGroupNeverOnTop.end(), {L"1", L" 03", L"x", L"-2"});
  a.Groupes.SummaryGroupNeverOnDown.push_back(L"0");
  const ResolvedAddOn r1 = ResolveAddOn(a, {}, {});
  const ResolvedAddOn r2 = ResolveAddOn(a, {}, {});
  EXPECT_EQ(r1.SummaryGroupNeverOnTop, (std::vector<int>{1, 3}));
  EXPECT_TRUE(r1.NeverOnTop(3));
  EXPECT_FALSE(r1.NeverOnTop(0));
  EXPECT_TRUE(r1.NeverOnDown(0));
  EXPECT_GT(r2.Generation, r1.Generation);
}

TEST(GridModel, SystemColoursResolveThroughTheCallback) {
  const SysColorFn sys = [](int index) { return static_cast<Color>(0x010101 * index); };
  EXPECT_EQ(ResolveColor(clBtnFace, sys), 0x0F0F0Fu);
  EXPECT_EQ(ResolveColor(clWindow, sys), 0x050505u);
  EXPECT_EQ(ResolveColor(clNone, sys), clNone);
  EXPECT_EQ(ResolveColor(0x123456, sys), 0x123456u);
  EXPECT_EQ(ResolveColor(clWindow, {}), clWhite);

  QVAddOn a;
  a.Advanced.BilineColor = 0x808080;
  const ResolvedAddOn r = ResolveAddOn(a, {}, sys);
  EXPECT_EQ(r.BilineColor, 0x808080u);
  EXPECT_EQ(r.BilineOwnColumnColor, vexa::BlendColor(0x808080, 0xFFFFFF, 3, 12));
  EXPECT_EQ(r.BilineOwnColumnColor, 0xA0A0A0u);
  EXPECT_EQ(r.HeaderEditingColor, 0x0F0F0Fu);
  EXPECT_EQ(r.FocusedLineTextColor, clNone);
}
