// A small in-memory table: typed fields, records in the order they were
// added, a current row, editing with post and delete events, and the
// ";"-separated text form the data files use. Also the date and time text of
// that form, written with the system's date and time pictures.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace vexa {

// ------------------------------------------------------------ date and time
//
// A date and time is a double: days since 30/12/1899 plus the fraction of the
// day, as the classic RTL keeps it. Before that day the fraction still counts
// from midnight forwards (-1.25 is 29/12/1899 06:00).

struct DateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 6;  // 0 Sunday .. 6 Saturday; set by DecodeDateTime only
};

// False when a part is out of range (years 1 to 9999).
bool TryEncodeDateTime(const DateTimeParts& parts, double& value);
// False when the value is not finite or lies outside years 1 to 9999.
bool DecodeDateTime(double value, DateTimeParts& parts);

// The pictures follow the Windows locale syntax: d dd ddd dddd, M MM MMM
// MMMM, y yy yyyy, h hh (12-hour), H HH, m mm, s ss, t tt (AM/PM), g
// (era, written as nothing), 'quoted text'; any other character is itself.
struct DateTimeFormat {
  std::wstring ShortDate = L"dd/MM/yyyy";
  std::wstring LongTime = L"HH:mm:ss";
  std::wstring AmDesignator = L"AM";
  std::wstring PmDesignator = L"PM";
  std::array<std::wstring, 12> ShortMonthNames{L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                               L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  std::array<std::wstring, 12> LongMonthNames{L"January",   L"February", L"March",    L"April",
                                              L"May",       L"June",     L"July",     L"August",
                                              L"September", L"October",  L"November", L"December"};
  std::array<std::wstring, 7> ShortDayNames{L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
  std::array<std::wstring, 7> LongDayNames{L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                           L"Thursday", L"Friday", L"Saturday"};
  // A two-digit year names the year up to this one: 30 is 1930, 29 is 2029.
  int TwoDigitYearMax = 2029;
};

std::wstring FormatDatePicture(std::wstring_view picture, const DateTimeParts& parts, const DateTimeFormat& fmt);
// The short date, a space and the long time; the time is left out at exactly
// midnight. Empty for a value DecodeDateTime refuses.
std::wstring DateTimeToText(double value, const DateTimeFormat& fmt);
// Reads what DateTimeToText writes: the date, then the time or nothing.
// Numbers may have one or two digits whatever the picture, blanks between
// parts are loose and names and AM/PM ignore case.
bool TextToDateTime(std::wstring_view text, const DateTimeFormat& fmt, double& value);

// ------------------------------------------------------------------- table

enum class FieldKind { Text, Integer, Float, Boolean, DateTime };

struct FieldDef {
  std::wstring Name;
  FieldKind Kind = FieldKind::Text;
  int Size = 0;  // most characters of a text field; 0 for no limit
};

// Empty (std::monostate), or the value of the field's kind: text, integer,
// float or date-time (double), boolean.
using FieldValue = std::variant<std::monostate, std::wstring, std::int64_t, double, bool>;

// A date picture tokenised once, for readers of many values.
class CompiledDateFormat {
 public:
  explicit CompiledDateFormat(const DateTimeFormat& fmt);
  // Same result as TextToDateTime with the format it was made from.
  bool Read(std::wstring_view text, double& value) const;

  struct Token {
    wchar_t Letter = 0;  // 0 for literal text
    int Count = 0;
    std::wstring Literal;
  };

 private:
  DateTimeFormat fmt_;
  std::vector<Token> date_, time_;
};

class MemTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TableState { Inactive, Browse, Edit, Insert };

// Told of every change of the records, after it is made and before the
// single-slot events. Rows are record indices at the time of the call.
class TableListener {
 public:
  virtual ~TableListener() = default;
  virtual void Reset() {}                // opened, closed, emptied or loaded: anything may have changed
  virtual void Inserted(int /*row*/) {}  // a new record at row; rows from there on moved up by one
  virtual void Updated(int /*row*/) {}   // a posted edit
  virtual void Deleted(int /*row*/) {}   // the record at row is gone; rows above it moved down by one
};

// Keeps a listener subscribed while it lives. Outliving the table is fine.
class TableSubscription {
 public:
  TableSubscription() = default;
  TableSubscription(TableSubscription&& other) noexcept;
  TableSubscription& operator=(TableSubscription&& other) noexcept;
  TableSubscription(const TableSubscription&) = delete;
  TableSubscription& operator=(const TableSubscription&) = delete;
  ~TableSubscription() { Unsubscribe(); }
  void Unsubscribe();
  bool Active() const;

 private:
  friend class MemTable;
  struct Slots;
  TableSubscription(std::weak_ptr<Slots> slots, std::uint64_t id) : slots_(std::move(slots)), id_(id) {}
  std::weak_ptr<Slots> slots_;
  std::uint64_t id_ = 0;
};

// What the bulk reader did: records read, and lines that could not be read
// (kept in their place like LoadFromLines keeps them; see UnreadLines).
struct TableLoadReport {
  std::size_t Records = 0;
  std::size_t Damaged = 0;
};

class MemTable {
 public:
  using Event = std::function<void(MemTable&)>;

  MemTable();
  ~MemTable();
  MemTable(const MemTable&) = delete;
  MemTable& operator=(const MemTable&) = delete;

  // After the table opened; after a record was posted; after one was deleted.
  // An exception they throw reaches the caller of Open, Post or Delete; the
  // table's own change is done by then.
  Event OnOpen, AfterPost, AfterDelete;
  wchar_t Delimiter = L';';
  DateTimeFormat DateFormat;

  // Fields are defined while the table is closed.
  int AddField(const std::wstring& name, FieldKind kind, int size = 0);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const FieldDef& Field(int index) const;
  int FieldIndex(const std::wstring& name) const;  // ignoring case; -1 when unknown

  // Closing drops every record: the table lives only while it is open.
  void Open();
  void Close();
  bool Active() const { return state_ != TableState::Inactive; }
  TableState State() const { return state_; }

  // Navigation posts a pending edit first.
  int RecordCount() const { return static_cast<int>(recIds_.size()); }
  int RecNo() const { return cur_; }  // index of the current record; -1 when there is none
  bool Eof() const { return eof_; }   // Next went past the last record, or no record
  bool Bof() const { return bof_; }   // Prior went before the first record, or no record
  void First();
  void Last();
  void Next();
  void Prior();
  void MoveTo(int index);
  // The first record whose field reads as value, ignoring case, becomes
  // current; false leaves the current row as it was.
  bool Locate(const std::wstring& field, const std::wstring& value);
  int FindRecord(const std::wstring& field, const std::wstring& value, int from = 0) const;

  void Append();  // a new empty record, added at the end when posted
  void Edit();    // on an empty table, the same as Append
  void Post();
  void Cancel();
  void Delete();      // the current record; the next one becomes current
  void EmptyTable();  // every record, without events

  // The current row: the edit buffer while editing, empty values when no row.
  std::int64_t RecId() const;  // hidden record number, 0 when none
  bool IsNull(const std::wstring& field) const;
  std::wstring AsString(const std::wstring& field) const;  // the editing text
  std::int64_t AsInteger(const std::wstring& field) const;
  double AsFloat(const std::wstring& field) const;
  bool AsBoolean(const std::wstring& field) const;
  double AsDateTime(const std::wstring& field) const;
  // Only while editing. Texts are cut to the field's size; SetString converts
  // to the field's kind (empty text empties the field) and throws when it
  // cannot.
  void SetString(const std::wstring& field, const std::wstring& text);
  void SetInteger(const std::wstring& field, std::int64_t value);
  void SetFloat(const std::wstring& field, double value);
  void SetBoolean(const std::wstring& field, bool value);
  void SetDateTime(const std::wstring& field, double value);
  void SetNull(const std::wstring& field);

  // Any record, without moving the current row.
  std::int64_t RecIdAt(int index) const;
  FieldValue ValueAt(int index, int field) const;
  std::wstring TextAt(int index, int field) const;

  // Cell reads for painters and sorters: no allocation, no range check
  // beyond debug builds' (index and field must be valid).
  // A text field's view points into the table and lives until the next
  // change of the records; other kinds are written as TextAt does into a
  // buffer of the table reused by the next such call.
  std::wstring_view TextView(int index, int field) const;
  // The text of any cell into `out` (its storage reused).
  void CellText(int index, int field, std::wstring& out) const;
  // Integers, floats and date-times as numbers, booleans as 0 or 1; an empty
  // cell and a text field give 0.
  double Number(int index, int field) const;
  bool IsNullAt(int index, int field) const;
  // Bumped by every change of the records, so caches can tell they are old.
  std::uint64_t Generation() const { return generation_; }

  // Listeners of record changes (see TableListener); the single-slot events
  // above stay for the stores.
  [[nodiscard]] TableSubscription Subscribe(TableListener& listener) const;

  // The editing text of a value and back; false when the text does not fit
  // the field's kind. Floats use the process-wide decimal separator.
  std::wstring ValueToText(int field, const FieldValue& value) const;
  bool TextToValue(int field, const std::wstring& text, FieldValue& value) const;

  // The text form: a header line of field names, then one line per record,
  // values joined by Delimiter. Reading empties the table unless there is no
  // line at all. A line holding a value that does not convert (a date written
  // under another locale) is no record, but it is kept and written back in
  // its place, so no one's data is lost to a reader that cannot read it;
  // false then.
  bool LoadFromLines(const std::vector<std::wstring>& lines);
  std::vector<std::wstring> SaveToLines() const;
  // The same reading from the whole decoded text of a file (lines cut at CR
  // LF, LF or CR), parsed in chunks on every core. Same result as
  // LoadFromLines(SplitTextLines(text)); false when a line could not be read.
  bool LoadFromText(std::wstring_view text, TableLoadReport* report = nullptr);
  // Lines that could not be read, each with the number of records before it.
  const std::vector<std::pair<std::size_t, std::wstring>>& UnreadLines() const { return unreadLines_; }
  // Bytes held by the records (columns, text arenas, kept lines).
  std::size_t MemoryUsed() const;

 private:
  struct Record {
    std::int64_t RecId = 0;
    std::vector<FieldValue> Values;
  };

  // One field's values in row order: the vector of its kind, a null bit
  // per row, and texts as offset and length into one arena.
  struct Column {
    std::vector<std::int64_t> Ints;   // Integer
    std::vector<double> Nums;         // Float, DateTime
    std::vector<std::uint8_t> Bools;  // Boolean
    std::vector<std::uint32_t> TextOffset, TextLength;
    std::vector<wchar_t> Arena;
    std::size_t ArenaGarbage = 0;  // characters no row points to any more
    std::vector<std::uint64_t> Null;
  };
  struct Piece;  // a chunk of parsed lines, appended whole
  friend struct TableLoader;

  void CheckActive() const;
  void CheckBrowseMode();
  void CheckEditing() const;
  int FieldOrThrow(const std::wstring& name) const;
  FieldValue CurrentValue(int field) const;
  void SetValue(int field, FieldValue value);
  std::vector<std::wstring> SplitLine(const std::wstring& line) const;
  FieldValue StoredValue(int index, int field) const;
  void StoreRow(int index, const std::vector<FieldValue>& values, bool append);
  void EraseRow(int index);
  void ClearRecords();
  void CompactArena(Column& c);
  void AppendPiece(Piece& piece);
  void NotifyReset();
  template <class F>
  void Notify(F&& f);

  std::vector<FieldDef> fields_;
  std::vector<Column> columns_;
  std::vector<std::int64_t> recIds_;
  std::shared_ptr<TableSubscription::Slots> slots_;
  mutable std::wstring scratch_;
  std::uint64_t generation_ = 0;
  // Per field, each value (lower case) and the first record holding it;
  // dropped by every change of the records.
  mutable std::unordered_map<int, std::unordered_map<std::wstring, int>> index_;
  // Lines that could not be read, each with the number of records before it.
  std::vector<std::pair<std::size_t, std::wstring>> unreadLines_;
  Record buffer_;
  TableState state_ = TableState::Inactive;
  int cur_ = -1;
  bool eof_ = true, bof_ = true;
  std::int64_t nextRecId_ = 1;
};

}  // namespace vexa
