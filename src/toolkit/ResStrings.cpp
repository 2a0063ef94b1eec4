/*
 * Keeps the built-in French text for each ResStringId and answers lookups by number. LoadResString
 * first asks the Localizer for a loaded translation under MessageKey(id) and falls back to the
 * built-in table only when it has none. An id that is neither translated nor in the table yields
 * an empty string. BuiltInResStrings exports the whole table as number and text pairs, in table
 * order. Nothing is cached: each call searches the localizer and the table again.
 */
#include "toolkit/ResStrings.h"

#include "core/LanguageFile.h"
#include "win/Localizer.h"

namespace vexa {

namespace {
// One built-in text; the entries are grouped by area in the table, not sorted by number.
struct BuiltIn {
  // A ResStringId value. Lookup scans in table order and stops at the first match, so an earlier
  // entry would hide a later duplicate.
  int id;
  const wchar_t* text;
};
// One section per area, numbers unique across sections.
constexpr BuiltIn kBuiltIn[] = {
    // Folders and file names.
    {IDS_COPY_SUFFIX, L" - Copie"},
    {IDS_COPY_SUFFIX_NUMBERED, L" - Copie (\u00A70)"},
    {IDS_UNKNOWN_COMPUTER, L"Inconnu"},
    // Message dialog.
    {IDS_DLG_WAIT, L"Merci de votre patience..."},
    {IDS_DLG_MOVE, L"D\u00E9placer"},
    {IDS_DLG_COPY, L"Copier"},
    {IDS_DLG_COPY_OR_MOVE, L"Copier ou d\u00E9placer vers..."},
    {IDS_DLG_YES, L"Oui"},
    {IDS_DLG_NO, L"Non"},
    {IDS_DLG_OK, L"Ok"},
    {IDS_DLG_CONFIRM, L"Confirmation..."},
    {IDS_DLG_ANY_KEY, L"Une touche pour continuer..."},
    {IDS_DLG_CHOOSE, L"Validez l'option souhait\u00E9e..."},
    {IDS_DLG_ABANDON, L"Abandonner"},
    // Folder dialogs.
    {IDS_SELDIR_CAPTION, L"S\u00E9lectionner un dossier..."},
    {IDS_FOLDER_NAME_INVALID, L"Nom de fichier ou de dossier non valide..."},
    {IDS_FOLDER_EXISTS, L"\u00A70\nCe dossier existe d\u00E9j\u00E0..."},
    {IDS_FOLDER_HISTORY_EMPTY, L"D\u00E9sol\u00E9...\nL'historique des dossiers est vide"},
    {IDS_FOLDER_NOT_CREATED, L"\u00A70\nImpossible de cr\u00E9er ce dossier..."},
    {IDS_FOLDER_DESKTOP, L"Bureau"},
    {IDS_FOLDER_COMPUTER, L"Ordinateur"},
    {IDS_DRIVE_LOCAL, L"Disque local"},
    {IDS_DRIVE_REMOVABLE, L"Disque amovible"},
    {IDS_DRIVE_CDROM, L"Lecteur CD"},
    {IDS_DRIVE_NETWORK, L"Lecteur r\u00E9seau"},
    {IDS_DRIVE_RAMDISK, L"Disque virtuel"},
    // Captures.
    {IDS_CAPTURE_PREFIX, L"CAPTURE"},
    {IDS_IMAGE_SIZE, L"Taille de l'image"},
    {IDS_SIZE, L"Taille"},
    {IDS_LANGUAGE_WAIT, L"Updating language resources...\nThank you for your patience"},
    {IDS_CONFIRM_DELETE,
     L"Confirmez la suppression de l'image\n( Les fichiers supprim\u00E9s sont mis dans la corbeille de Windows )"},
    {IDS_SAVE_AS_CAPTION, L"Enregistrer l'image de capture s\u00E9lectionn\u00E9e sous..."},
    {IDS_HOTKEY_TAKEN,
     L"Vous ne pouvez pas assigner ce raccourci...\ncar il est d\u00E9j\u00E0 utilis\u00E9 par une autre option "
     L"du programme..."},
    {IDS_CAPTURE_CANCELLED,
     L"Abandon de la capture en cours...\n ( aucune image de capture n'a \u00E9t\u00E9 enregistr\u00E9e )"},
    {IDS_DEST_FOLDER_CAPTION, L"Dossier de destination des captures..."},
    {IDS_WHATS_THIS, L"Qu'est-ce que c'est ?"},
    {IDS_QUIT_OR_REDUCE,
     L"Souhaitez-vous quitter ou r\u00E9duire le programme ?\nValidez le bouton correspondant \u00E0 votre choix..."},
    {IDS_QUIT, L"Quitter"},
    {IDS_REDUCE, L"R\u00E9duire"},
    {IDS_HOMOTHETIE, L"homothetie"},
    {IDS_APP_DESCRIPTION, L"Vexa Capture : outil de capture d'\u00E9crans"},
    {IDS_CAPTURE_NOT_SAVED, L"La capture n'a pas pu \u00EAtre enregistr\u00E9e dans le dossier :\n\u00A70"},
    {IDS_DELETE_FOR_GOOD,
     L"Ce fichier ne peut pas \u00EAtre mis dans la corbeille de Windows :\n\u00A70\n\nLe supprimer "
     L"d\u00E9finitivement ?"},
    {IDS_HISTORY_NOT_SAVED,
     L"L'historique des captures n'a pas pu \u00EAtre enregistr\u00E9 :\n\u00A70\n( les captures sont "
     L"enregistr\u00E9es, mais ne seront plus list\u00E9es au prochain d\u00E9marrage )"},
    {IDS_JOURNAL_NOT_SAVED,
     L"Le journal des captures n'a pas pu \u00EAtre compl\u00E9t\u00E9 :\n\u00A70\n( les images sont "
     L"enregistr\u00E9es, mais n'y figurent pas )"},
    {IDS_SETTINGS_REBUILT,
     L"Le fichier de configuration Vexa.Ini \u00E9tait endommag\u00E9.\nLe nom, le dossier et le format des "
     L"captures ont \u00E9t\u00E9 repris de la derni\u00E8re capture ;\nles autres options sont revenues "
     L"\u00E0 leur valeur par d\u00E9faut."},
    {IDS_OBJECT_NOT_GRABBED,
     L"L'image de l'objet n'a pas pu \u00EAtre lue \u00E0 l'\u00E9cran.\n ( aucune image de capture n'a "
     L"\u00E9t\u00E9 enregistr\u00E9e )"},
    // Folder history.
    {IDS_HISTODIRS_STATUS, L"Double clic sur un dossier pour quitter l'historique en validant ce dossier"},
    // Prefix list.
    {IDS_PREFIX_DELETE_ASK, L"Confirmez la suppression du pr\u00E9fixe\n\" \u00A70 \""},
    {IDS_PREFIX_NOT_SAVED, L"La liste des pr\u00E9fixes n'a pas pu \u00EAtre enregistr\u00E9e...\n\u00A70"},
    {IDS_PREFIX_COLUMN, L" Recherche active sur le d\u00E9but du nom..."},
    {IDS_INDEX_COLUMN, L"Indice"},
    {IDS_PREFIX_COUNT, L"\u00A70 Pr\u00E9fixes"},
    {IDS_PREFIX_NAME_LABEL, L"Pr\u00E9fixe pour renommer les fichiers"},
    // Save as.
    {IDS_BMP_MONOCHROME, L"Noir & blanc"},
    {IDS_BMP_16_COLOURS, L"16 couleurs"},
    {IDS_BMP_256_COLOURS, L"256 couleurs"},
    {IDS_BMP_TRUE_COLOUR, L"16 M\u00B0"},
    {IDS_BMP_TRUE_COLOUR_32, L"16 M\u00B0 (32bit)"},
    {IDS_PAPER_LETTER, L"Lettre"},
    {IDS_PAPER_LEGAL, L"L\u00E9gal"},
    {IDS_PAPER_IMAGE_PIXELS, L"Pixels de l'image"},
    {IDS_SAVE_SIZE, L"Taille d'enregistrement \u00A70 x \u00A71  ( au lieu de \u00A72 x \u00A73 )"},
    {IDS_SAVE_SIZE_ASK,
     L"La taille indiqu\u00E9e est diff\u00E9rente de celle de l'image\n\u00A70\n\n"
     L"Confirmez que l'image doit \u00EAtre enregistr\u00E9e \u00E0 cette taille..."},
    {IDS_IMAGE_NOT_SAVED, L"\u00A70\nImpossible d'enregistrer l'image dans ce fichier..."},
    // Capture journal.
    {IDS_JOURNAL_KIND_DESKTOP, L"Bureau"},
    {IDS_JOURNAL_KIND_WINDOW, L"Fen\u00EAtre"},
    {IDS_JOURNAL_KIND_CLIENT, L"Int\u00E9rieur"},
    {IDS_JOURNAL_KIND_OBJECT, L"Objet"},
    {IDS_JOURNAL_KIND_REGION, L"R\u00E9gion"},
    {IDS_JOURNAL_KIND_SAVE_AS, L"Enregistrer sous"},
    {IDS_JOURNAL_PRESENT, L"Pr\u00E9sent"},
    {IDS_JOURNAL_MISSING, L"Absent"},
    {IDS_JOURNAL_COUNT, L"\u00A70 captures"},
    {IDS_JOURNAL_COUNT_ONE, L"1 capture"},
    {IDS_JOURNAL_MPIX, L"Mpx"},
    {IDS_JOURNAL_SHARE, L"% du jour"},
    {IDS_JOURNAL_AVERAGE, L"moy. \u00A70"},
    {IDS_JOURNAL_FILE_MISSING, L"Ce fichier n'existe plus : \u00A70"},
    {IDS_JOURNAL_DAY, L"Jour"},
    {IDS_JOURNAL_TIME, L"Heure"},
    {IDS_JOURNAL_STATE, L"\u00C9tat"},
    {IDS_JOURNAL_KIND, L"Genre"},
    {IDS_JOURNAL_FILE, L"Fichier"},
    {IDS_JOURNAL_FOLDER, L"Dossier"},
    {IDS_JOURNAL_FORMAT, L"Format"},
    {IDS_JOURNAL_WIDTH, L"Largeur"},
    {IDS_JOURNAL_HEIGHT, L"Hauteur"},
    {IDS_JOURNAL_BYTES, L"Octets"},
    // Selection screen.
    {IDS_DASHBOARD, L"Tableau de bord..."},
    {IDS_GRID_FILTER_ONLY, L"Ne montrer que \u00AB \u00A70 \u00BB"},
    {IDS_GRID_FILTER_HIDE, L"Masquer \u00AB \u00A70 \u00BB"},
    {IDS_GRID_FILTER_CLEAR, L"Supprimer le filtre"},
    {IDS_GRID_FILTER_BAR, L"Filtre : \u00A70"},
};

}  // namespace

std::wstring LoadResString(int id) {
  // A translation that is found is returned as it stands, even when it is empty, so the built-in
  // text then never appears.
  if (const std::wstring* t = win::Localizer::Instance().Find(MessageKey(id))) return *t;
  // This linear scan of roughly a hundred entries runs on every call that finds no translation.
  for (const BuiltIn& b : kBuiltIn)
    if (b.id == id) return b.text;
  // The same empty result comes back for a number missing from both sources, so a caller cannot
  // tell it from an empty translation.
  return std::wstring();
}

std::vector<std::pair<int, std::wstring>> BuiltInResStrings() {
  // The pairs come in table order, grouped by area, so a numeric order has to be produced by
  // sorting them.
  std::vector<std::pair<int, std::wstring>> all;
  // Each literal is copied into its own std::wstring, so the result does not depend on the table.
  for (const BuiltIn& b : kBuiltIn) all.emplace_back(b.id, b.text);
  // Translations are not consulted, so the texts are always the built-in ones, whatever language
  // is in force.
  return all;
}

}  // namespace vexa
