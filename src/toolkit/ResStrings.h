// Texts that a language file may replace at run time, by resource number.
// The built-in values are the French originals. Numbers the program's own
// resources give are kept; texts without one take a number from 1 up.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vexa {

enum ResStringId : int {
  IDS_COPY_SUFFIX = 1,           // " - Copie"
  IDS_COPY_SUFFIX_NUMBERED = 2,  // " - Copie (§0)"
  IDS_UNKNOWN_COMPUTER = 3,      // "Inconnu"
  // Message dialog
  IDS_DLG_WAIT = 65120,          // "Merci de votre patience..."
  IDS_DLG_MOVE = 65136,          // "Déplacer"
  IDS_DLG_COPY = 65137,          // "Copier"
  IDS_DLG_COPY_OR_MOVE = 65138,  // "Copier ou déplacer vers..."
  IDS_DLG_YES = 65140,           // "Oui"
  IDS_DLG_NO = 65141,            // "Non"
  IDS_DLG_OK = 65142,            // "Ok"
  IDS_DLG_CONFIRM = 65143,       // "Confirmation..."
  IDS_DLG_ANY_KEY = 65151,       // "Une touche pour continuer..."
  IDS_DLG_CHOOSE = 65158,        // "Validez l'option souhaitée..."
  IDS_DLG_ABANDON = 65167,       // "Abandonner"
  // Captures
  IDS_CAPTURE_PREFIX = 10,     // "CAPTURE"
  IDS_IMAGE_SIZE = 11,         // "Taille de l'image"
  IDS_CAPTURE_NOT_SAVED = 12,  // the capture could not be written in folder §0
  IDS_QUIT = 13,               // "Quitter"
  IDS_REDUCE = 14,             // "Réduire"
  IDS_HOMOTHETIE = 15,         // "homothetie"
  IDS_APP_DESCRIPTION = 16,    // "Vexa Capture : outil de capture d'écrans"
  IDS_DELETE_FOR_GOOD = 17,     // §0 cannot go to the recycle bin: delete it for good?
  IDS_HISTORY_NOT_SAVED = 18,   // the capture history file §0 could not be written
  IDS_OBJECT_NOT_GRABBED = 19,  // the picked object's pixels could not be read
  IDS_SETTINGS_REBUILT = 32,
  IDS_SIZE = 33,                // "Taille", the size label after a switch to French
  IDS_LANGUAGE_WAIT = 34,       // the wait message of a language switch
  IDS_CONFIRM_DELETE = 35,      // the question before a capture goes to the recycle bin
  IDS_SAVE_AS_CAPTION = 36,     // "Enregistrer l'image de capture sélectionnée sous..."
  IDS_HOTKEY_TAKEN = 37,        // a shortcut already used by another option
  IDS_CAPTURE_CANCELLED = 38,   // the notice after a cancelled capture
  IDS_DEST_FOLDER_CAPTION = 39, // "Dossier de destination des captures..."
  IDS_QUIT_OR_REDUCE = 40,      // the question of the window's close button
  IDS_JOURNAL_NOT_SAVED = 42,   // the capture journal §0 could not be written
  IDS_WHATS_THIS = 41,          // "Qu'est-ce que c'est ?", the context help's menu item    // the settings file was lost; capture name and folder taken from the history
  // Folder dialogs
  IDS_SELDIR_CAPTION = 20,          // "Sélectionner un dossier..."
  IDS_FOLDER_NAME_INVALID = 21,     // "Nom de fichier ou de dossier non valide..."
  IDS_FOLDER_EXISTS = 22,           // "§0\nCe dossier existe déjà..."
  IDS_FOLDER_HISTORY_EMPTY = 23,    // "Désolé...\nL'historique des dossiers est vide"
  IDS_FOLDER_NOT_CREATED = 24,      // "§0\nImpossible de créer ce dossier..."
  IDS_FOLDER_DESKTOP = 25,          // "Bureau", when the shell names none
  IDS_FOLDER_COMPUTER = 26,         // "Ordinateur", when the shell names none
  IDS_DRIVE_LOCAL = 27,             // "Disque local"
  IDS_DRIVE_REMOVABLE = 28,         // "Disque amovible"
  IDS_DRIVE_CDROM = 29,             // "Lecteur CD"
  IDS_DRIVE_NETWORK = 30,           // "Lecteur réseau"
  IDS_DRIVE_RAMDISK = 31,           // "Disque virtuel"
  // Dialogs of the toolkit, the browser and the selection screen: 100-299.
  IDS_HISTODIRS_STATUS = 100,   // the folder history's status line
  IDS_PREFIX_DELETE_ASK = 110,  // "Confirmez la suppression du préfixe..."
  IDS_PREFIX_NOT_SAVED = 111,   // the prefix list §0 could not be written
  IDS_PREFIX_COLUMN = 112,      // " Recherche active sur le début du nom..."
  IDS_INDEX_COLUMN = 113,       // "Indice"
  IDS_PREFIX_COUNT = 114,       // "§0 Préfixes"
  IDS_PREFIX_NAME_LABEL = 115,  // "Préfixe pour renommer les fichiers"
  IDS_BMP_MONOCHROME = 120,     // "Noir & blanc", then the other BMP depths in order
  IDS_BMP_16_COLOURS = 121,
  IDS_BMP_256_COLOURS = 122,
  IDS_BMP_TRUE_COLOUR = 123,
  IDS_BMP_TRUE_COLOUR_32 = 124,
  IDS_PAPER_LETTER = 125,        // "Lettre"
  IDS_PAPER_LEGAL = 126,         // "Légal"
  IDS_PAPER_IMAGE_PIXELS = 127,  // "Pixels de l'image"
  IDS_SAVE_SIZE = 128,           // "Taille d'enregistrement §0 x §1  ( au lieu de §2 x §3 )"
  IDS_SAVE_SIZE_ASK = 129,       // save at a size other than the picture's (§0)?
  IDS_IMAGE_NOT_SAVED = 130,     // "§0\nImpossible d'enregistrer l'image dans ce fichier..."
  // Capture journal: kinds as shown (the file keeps the French ones), states, columns.
  IDS_JOURNAL_KIND_DESKTOP = 140,  // "Bureau"
  IDS_JOURNAL_KIND_WINDOW = 141,   // "Fenêtre"
  IDS_JOURNAL_KIND_CLIENT = 142,   // "Intérieur"
  IDS_JOURNAL_KIND_OBJECT = 143,   // "Objet"
  IDS_JOURNAL_KIND_REGION = 144,   // "Région"
  IDS_JOURNAL_KIND_SAVE_AS = 145,  // "Enregistrer sous"
  IDS_JOURNAL_PRESENT = 146,       // "Présent"
  IDS_JOURNAL_MISSING = 147,       // "Absent"
  IDS_JOURNAL_COUNT = 148,         // "§0 captures"
  IDS_JOURNAL_FILE_MISSING = 149,  // "Ce fichier n'existe plus : §0"
  IDS_JOURNAL_DAY = 150,           // "Jour"
  IDS_JOURNAL_TIME = 151,          // "Heure"
  IDS_JOURNAL_STATE = 152,         // "État"
  IDS_JOURNAL_KIND = 153,          // "Genre"
  IDS_JOURNAL_FILE = 154,          // "Fichier"
  IDS_JOURNAL_FOLDER = 155,        // "Dossier"
  IDS_JOURNAL_FORMAT = 156,        // "Format"
  IDS_JOURNAL_WIDTH = 157,         // "Largeur"
  IDS_JOURNAL_HEIGHT = 158,        // "Hauteur"
  IDS_JOURNAL_BYTES = 159,         // "Octets"
  IDS_JOURNAL_COUNT_ONE = 160,     // "1 capture"
  IDS_JOURNAL_MPIX = 161,          // "Mpx"
  IDS_JOURNAL_SHARE = 162,         // "% du jour"
  IDS_JOURNAL_AVERAGE = 163,       // "moy. §0": the average size of a capture
  IDS_DASHBOARD = 200,           // "Tableau de bord..."
  IDS_GRID_FILTER_ONLY = 300,    // the list grid's menu: "Ne montrer que « §0 »"
  IDS_GRID_FILTER_HIDE = 301,    // "Masquer « §0 »"
  IDS_GRID_FILTER_CLEAR = 302,   // "Supprimer le filtre"
  IDS_GRID_FILTER_BAR = 303,     // "Filtre : §0", under the lines
};

// The text in the language in force, or an empty one for an unknown number.
std::wstring LoadResString(int id);
// Every text with its number, in the native language.
std::vector<std::pair<int, std::wstring>> BuiltInResStrings();

}  // namespace vexa
