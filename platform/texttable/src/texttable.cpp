// Report tables: reading, cursor, appending and sorting.
#include "texttable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "casefold.h"
#include "datekey.h"

namespace texttable {

// Keeps the engine error number beside the message, which what() returns as the description.
Error::Error(int number, const std::string& description) : std::runtime_error(description), number_(number) {}

namespace {

namespace fs = std::filesystem;

// The position after the last row: larger than any row index, so Base turns it back into Count
// before a move.
constexpr std::int64_t kEofPos = std::numeric_limits<std::int64_t>::max();
// Appended rows collect in pending until they reach 65536 bytes; less waits for Close, the
// destructor, or an Open or RewriteTable of the same file.
constexpr std::size_t kFlushSize = 64 * 1024;

[[noreturn]] void Fail(int number, const std::string& text) { throw Error(number, text); }

// Only kErrFileNotFound gets the "Could not find" text; every other number gets the open-or-write
// text.
[[noreturn]] void FailFile(int number, const fs::path& file) {
  Fail(number, number == kErrFileNotFound ? "Could not find file '" + file.string() + "'."
                                          : "Could not open or write file '" + file.string() + "'.");
}

// Strips spaces and tabs only, not line breaks; an all-blank string gives an empty view. Example:
// " a b" followed by a tab gives "a b".
std::string_view TrimBlanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == s.npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Writes all of data; false with errno saying why (a write that took nothing found no room).
bool WriteAll(int fd, std::string_view data) {
  // Loops because write may take only part of the data; each pass drops what was written, and an
  // interrupted write is retried.
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write sets ENOSPC so that FailWrite reports it as Disk full.
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A write to file failed with err: no room (a full disk, the quota, the file-size limit) is
// "Disk full", anything else the file's access error.
[[noreturn]] void FailWrite(const fs::path& file, int err) {
  // EDQUOT and EFBIG join ENOSPC here, so a quota or file-size limit also reads as kErrDiskFull.
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) Fail(kErrDiskFull, "Disk full");
  FailFile(kErrFileAccess, file);
}

// Splits table text into records of fields. Quoted values may hold commas, line breaks and
// doubled quotes; a quote run inside a quoted value closes it only when an odd run is
// followed by a comma or a line end, so that the undoubled quotes of the forms runtime's
// delimited write stay part of the value.
class Parser {
 public:
  // Holds only a view: the parsed text must outlive the parser, and i_ walks it from the start.
  explicit Parser(std::string_view text) : text_(text) {}

  // Reads the next record into fields (reusing their storage); false at the end of the text.
  bool Next(std::vector<std::string>& fields, std::size_t& count) {
    // Blank lines hold no record.
    while (i_ < text_.size() && (text_[i_] == '\r' || text_[i_] == '\n')) ++i_;
    // Leading line breaks were skipped, so false here means only blank lines remained.
    if (i_ >= text_.size()) return false;
    // The fields vector only grows; count says how many entries this record uses, so entries
    // beyond it keep their storage for the next record.
    count = 0;
    for (;;) {
      if (count == fields.size()) fields.emplace_back();
      std::string& field = fields[count++];
      field.clear();
      // A value is quoted only when its first byte is a quote; blanks before a quote make it an
      // unquoted value that keeps the quotes.
      if (text_[i_] == '"') {
        ReadQuoted(field);
      } else {
        // An unquoted value runs to the next comma or line break and keeps every byte, blanks and
        // quotes included.
        std::size_t end = text_.find_first_of(",\r\n", i_);
        if (end == text_.npos) end = text_.size();
        field.assign(text_.substr(i_, end - i_));
        i_ = end;
      }
      // After a comma another value always follows: "a," then CR LF continues, reads an empty
      // unquoted value at the CR, and yields "a" and "".
      if (i_ < text_.size() && text_[i_] == ',') {
        ++i_;
        if (i_ >= text_.size()) {  // a comma at the very end begins one more, empty value
          if (count == fields.size()) fields.emplace_back();
          fields[count++].clear();
          return true;
        }
        continue;
      }
      // End of the line (or of the text).
      if (i_ < text_.size() && text_[i_] == '\r') ++i_;
      // CR, LF or CR LF each end exactly one line; further breaks are skipped as blank lines by
      // the next call.
      if (i_ < text_.size() && text_[i_] == '\n') ++i_;
      return true;
    }
  }

 private:
  // The end of the text counts as a delimiter, so a closing quote may be the last byte.
  bool Delimiter(std::size_t j) const {
    return j >= text_.size() || text_[j] == ',' || text_[j] == '\r' || text_[j] == '\n';
  }

  // Example: for "say "hi" now" followed by a comma, the quotes before h and after i are runs of
  // one not before a delimiter, so each stays one quote; the last quote precedes the comma and
  // closes the value, giving say "hi" now.
  void ReadQuoted(std::string& field) {
    ++i_;  // the opening quote
    while (i_ < text_.size()) {
      std::size_t q = text_.find('"', i_);
      if (q == text_.npos) q = text_.size();
      field.append(text_.substr(i_, q - i_));
      i_ = q;
      if (i_ >= text_.size()) return;  // unterminated: the value runs to the end
      std::size_t j = i_;
      while (j < text_.size() && text_[j] == '"') ++j;
      std::size_t run = j - i_;
      i_ = j;
      // An odd run before a delimiter closes the value after keeping run/2 quotes from its doubled
      // pairs: three quotes and a comma keep one quote and close. An even run closes only at the
      // very end of the text.
      if (Delimiter(j) && (run % 2 == 1 || j >= text_.size())) {
        field.append(run / 2, '"');
        return;
      }
      // Otherwise the value goes on, keeping (run+1)/2 quotes: a lone undoubled quote stays one
      // quote, a doubled pair becomes one, four quotes become two.
      field.append((run + 1) / 2, '"');
    }
  }

  std::string_view text_;
  std::size_t i_ = 0;
};

// Parses a header line as one record and trims blanks from each name; blank text gives no names,
// which RewriteTable refuses.
std::vector<std::string> HeaderNames(std::string_view headerLine) {
  std::vector<std::string> fields;
  std::size_t count = 0;
  Parser parser(headerLine);
  if (!parser.Next(fields, count)) return {};
  fields.resize(count);
  for (auto& f : fields) f = std::string(TrimBlanks(f));
  return fields;
}

}  // namespace

// The rows of one table file, shared by the recordsets opened on it and their sorted copies.
struct detail::Table {
  fs::path path;
  // The normalized path under which the registry lists this table beside others of the same file.
  std::string registryKey;
  std::vector<std::string> names;
  std::unordered_map<std::string, int> index;  // folded name -> first field of that name
  std::string arena;                           // every value of every row, back to back
  // Example with two fields and rows ("ab","c") and ("","de"): arena is abcde, offsets 0,2,3,3,5,
  // and row 1 field 1 is value 3, spanning 3..5, which is de.
  std::vector<std::size_t> offsets{0};         // value k spans offsets[k] .. offsets[k + 1]
  std::int64_t rows = 0;
  // One descriptor for reading and appending; -1 until Open sets it.
  int fd = -1;
  // Set only when the file opened read-write; a read-only table refuses every Append.
  bool writable = false;
  // False when the file's last byte is no line break; the first appended row is then preceded by
  // CR LF so it does not join the last line.
  bool endsWithBreak = true;
  // Sticky: once a flush fails, every later Append throws and Flush keeps returning false.
  bool writeFailed = false;
  int writeError = 0;   // why the write failed
  std::string pending;  // appended rows not yet written

  // Runs when the last owner of the table lets go; the flush result is dropped here, so only Close
  // reports a failure.
  ~Table() {
    Flush();
    if (fd >= 0) ::close(fd);
  }

  std::size_t FieldCount() const { return names.size(); }

  // Checks no bounds; callers check the field index and reach rows only through valid positions.
  std::string_view Value(std::int64_t row, std::size_t field) const {
    std::size_t k = static_cast<std::size_t>(row) * names.size() + field;
    return std::string_view(arena).substr(offsets[k], offsets[k + 1] - offsets[k]);
  }

  // Stores exactly FieldCount values per row: values past count are left out, and missing ones
  // stay empty, their offset repeating the previous one. Open passes at most the field count, so
  // extra values in a line are dropped.
  void AddRow(const std::vector<std::string>& values, std::size_t count) {
    for (std::size_t f = 0; f < names.size(); ++f) {
      if (f < count) arena += values[f];
      offsets.push_back(arena.size());
    }
    ++rows;
  }

  // With nothing pending it reports an earlier failure again. pending is cleared even when the
  // write fails, so those rows stay in memory but never reach the file.
  bool Flush() {
    if (pending.empty()) return !writeFailed;
    if (!writable || !WriteAll(fd, pending)) {
      writeFailed = true;
      // errno is read right after WriteAll; a table without a writable descriptor records EBADF.
      writeError = writable ? errno : EBADF;
    }
    pending.clear();
    return !writeFailed;
  }

  // Both checks come before any change, so a refused Append leaves the table as it was.
  void Append(const std::vector<std::string>& values) {
    if (!writable) FailFile(kErrFileAccess, path);
    if (writeFailed) FailWrite(path, writeError);
    if (!endsWithBreak) {
      pending += "\r\n";
      endsWithBreak = true;
    }
    pending += FormatRow(values);
    // The row joins the in-memory table at once, so reading it back needs no flush.
    AddRow(values, values.size());
    if (pending.size() >= kFlushSize && !Flush()) FailWrite(path, writeError);
  }
};

namespace {

// Every table open in this process, by file, so that rows still buffered by one recordset
// reach the file before the file is read again or replaced.
struct Registry {
  std::mutex mutex;
  // Weak pointers, so the registry never keeps a table alive; expired entries are pruned when
  // their file is next flushed.
  std::unordered_map<std::string, std::vector<std::weak_ptr<detail::Table>>> tables;
};

Registry& Tables() {
  static Registry registry;
  return registry;
}

// Absolute and lexically normal, so "a.txt" and "./a.txt" share a key; when the absolute path
// cannot be formed the given path is normalized instead. Symbolic links are not resolved.
std::string RegistryKey(const fs::path& file) {
  std::error_code ec;
  fs::path abs = fs::absolute(file, ec);
  return (ec ? file : abs).lexically_normal().string();
}

}  // namespace

// One cursor over a shared Table: each recordset and each sorted copy has its own View, while the
// rows live once in the Table.
struct Recordset::View {
  std::shared_ptr<detail::Table> table;
  std::optional<std::vector<std::int64_t>> order;  // sorted copies: the table row of each position
  // Stamps bookmarks; ids start at 1, so a default Bookmark, with owner 0, matches no view.
  std::uint64_t id = 0;
  std::int64_t pos = -1;  // -1 before the first row, kEofPos after the last
  // adding and newRow hold the row between AddNew and Update or CancelUpdate; Field never reads
  // newRow.
  bool adding = false;
  std::vector<std::string> newRow;

  std::int64_t Count() const { return order ? static_cast<std::int64_t>(order->size()) : table->rows; }
  // Maps a position in this view to a table row; unsorted views use the position itself.
  std::int64_t Row(std::int64_t p) const { return order ? (*order)[static_cast<std::size_t>(p)] : p; }
  // After the last row, moves count from Count: with 3 rows, Move(-1) there gives position 2, the
  // last row. Before the first row pos is -1, so Move(1) gives row 0.
  std::int64_t Base() const { return pos == kEofPos ? Count() : pos; }

  // Clamps the target to the ends: with 3 rows, base 1 and +5 gives 6, at or past Count, so after
  // the last row; base 1 and -4 gives -3, so before the first.
  void MoveTo(std::int64_t base, std::int64_t rows) {
    std::int64_t target;
    // A positive move that would overflow goes past the end.
    if (rows > 0 && base > std::numeric_limits<std::int64_t>::max() - rows) {
      target = kEofPos;
    } else {
      target = base + rows;  // base is at least -1, so a negative move cannot overflow
    }
    if (target < 0) {
      pos = -1;
    } else if (target >= Count()) {
      pos = kEofPos;
    } else {
      pos = target;
    }
  }

  // Atomic, so recordsets opened on different threads still get distinct ids.
  static std::uint64_t NewId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
  }
};

namespace {

// Writes the rows buffered by every live table of this file, under the registry's lock. A failed
// write is not thrown here; it stays recorded in that table, and its recordsets report it on their
// next Append or Close.
void FlushOpenTables(const std::string& key) {
  Registry& r = Tables();
  std::lock_guard lock(r.mutex);
  auto it = r.tables.find(key);
  if (it == r.tables.end()) return;
  auto& list = it->second;
  std::erase_if(list, [](const std::weak_ptr<detail::Table>& w) { return w.expired(); });
  for (auto& w : list) {
    if (auto t = w.lock()) t->Flush();
  }
  // Drops the file's entry once no table of it lives.
  if (list.empty()) r.tables.erase(it);
}

}  // namespace

void RewriteTable(const fs::path& file, std::string_view headerLine) {
  // Refusing line breaks first means the header parses as exactly one record.
  if (headerLine.find_first_of("\r\n") != headerLine.npos) Fail(kErrInvalidArgument, "Invalid argument.");
  std::vector<std::string> names = HeaderNames(headerLine);
  // An empty name anywhere fails, e.g. "A,,B" or a trailing comma.
  if (names.empty() || std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); })) {
    Fail(kErrInvalidArgument, "Invalid argument.");
  }
  // Rows still buffered for the old file reach it before it is replaced.
  FlushOpenTables(RegistryKey(file));
  // A new file renamed over the old one: recordsets still open on the old file keep writing
  // into that one, never into this.
  static std::atomic<unsigned> counter{0};
  // The temporary sits in the target's directory, so the rename stays within one file system.
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  fs::path temp = dir / ("." + file.filename().string() + ".tmp" + std::to_string(::getpid()) + "." +
                         std::to_string(counter.fetch_add(1)));
  // The process id and counter make each temporary name distinct, and O_EXCL refuses one that
  // exists anyway; mode 0666 is narrowed by the umask.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) FailFile(kErrFileAccess, file);
  struct stat old {};
  std::string text = std::string(headerLine) + "\r\n";
  int err = WriteAll(fd, text) ? 0 : errno;
  // An existing file's permission bits carry over to its replacement.
  if (!err && ::stat(file.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  // A close error counts only when no earlier error was recorded, so the first cause is reported.
  if (::close(fd) != 0 && !err) err = errno;
  // rename replaces the old file in one step; descriptors still open on the old file keep it.
  if (!err && ::rename(temp.c_str(), file.c_str()) != 0) err = errno;
  // On any failure the temporary file is removed, and FailWrite maps the error, so ENOSPC gives
  // kErrDiskFull.
  if (err) {
    ::unlink(temp.c_str());
    FailWrite(file, err);
  }
}

// Example: the values a"b and an empty one give "a""b","" and CR LF. An empty span gives a bare CR
// LF, which the parser skips as a blank line.
std::string FormatRow(std::span<const std::string> values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) line += ',';
    line += '"';
    for (char c : values[i]) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

// Defaulted here, where View is complete, as unique_ptr<View> needs.
Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::Recordset(std::unique_ptr<View> view) : view_(std::move(view)) {}

Recordset Recordset::Open(const fs::path& file) {
  auto table = std::make_shared<detail::Table>();
  table->path = file;
  table->registryKey = RegistryKey(file);
  // Rows other recordsets of this file still buffer are written first, so this read sees them.
  FlushOpenTables(table->registryKey);

  // Read and append through one descriptor, so that rows go to the very file that was read.
  int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd >= 0) {
    table->writable = true;
  } else if (errno == EACCES || errno == EROFS || errno == EPERM) {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  }
  // errno is that of the last open tried: ENOENT or ENOTDIR mean not found, anything else an
  // access failure.
  if (fd < 0) FailFile(errno == ENOENT || errno == ENOTDIR ? kErrFileNotFound : kErrFileAccess, file);
  table->fd = fd;
  std::string text;
  struct stat st {};
  // The size is only a capacity hint; the loop reads to end of file whatever it says.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    // Reads at the count of bytes read so far, so reading never depends on the descriptor's
    // offset.
    ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailFile(kErrFileAccess, file);
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  // An empty file counts as ending in a break, so the first row needs no separator.
  table->endsWithBreak = text.empty() || text.back() == '\n' || text.back() == '\r';

  std::string_view body(text);
  // A leading UTF-8 byte-order mark is skipped so it does not join the first field name.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  Parser parser(body);
  std::vector<std::string> fields;
  std::size_t count = 0;
  // The first record is the header; an empty or all-blank file gives no fields and no rows.
  if (parser.Next(fields, count)) {
    for (std::size_t f = 0; f < count; ++f) {
      table->names.emplace_back(TrimBlanks(fields[f]));
      table->index.try_emplace(FoldCase(table->names.back()), static_cast<int>(f));
    }
    // Values never take more bytes than the text holds, so the arena does not grow while reading.
    table->arena.reserve(body.size());
    while (parser.Next(fields, count)) table->AddRow(fields, std::min(count, table->names.size()));
  }

  {
    Registry& r = Tables();
    std::lock_guard lock(r.mutex);
    // Registered only after a successful read, so a failed Open leaves no entry.
    r.tables[table->registryKey].push_back(table);
  }
  auto view = std::make_unique<View>();
  view->table = std::move(table);
  view->id = View::NewId();
  // An empty table starts before its first row, with Bof and Eof both true.
  view->pos = view->Count() > 0 ? 0 : -1;
  return Recordset(std::move(view));
}

bool Recordset::IsOpen() const { return view_ != nullptr; }

void Recordset::Close() {
  if (!view_) return;
  // The view goes first, so the recordset is closed even when the flush throws; other views keep
  // the shared table alive.
  std::shared_ptr<detail::Table> table = std::move(view_->table);
  view_.reset();
  // Flush also reports a failure recorded earlier, even one from rows written by another path,
  // since writeFailed never clears.
  if (!table->Flush()) FailWrite(table->path, table->writeError);
}

// Every public operation but IsOpen and Close goes through Live, which throws kErrObjectClosed on
// a moved-from or closed recordset.
const Recordset::View& Recordset::Live() const {
  if (!view_) Fail(kErrObjectClosed, "Object invalid or no longer set.");
  return *view_;
}

Recordset::View& Recordset::Live() {
  if (!view_) Fail(kErrObjectClosed, "Object invalid or no longer set.");
  return *view_;
}

const fs::path& Recordset::Path() const { return Live().table->path; }

std::int64_t Recordset::RecordCount() const { return Live().Count(); }

int Recordset::FieldCount() const { return static_cast<int>(Live().table->FieldCount()); }

const std::string& Recordset::FieldName(int index) const {
  const detail::Table& t = *Live().table;
  if (index < 0 || static_cast<std::size_t>(index) >= t.FieldCount()) {
    Fail(kErrItemNotFound, "Item not found in this collection.");
  }
  return t.names[static_cast<std::size_t>(index)];
}

int Recordset::FieldIndex(std::string_view name) const {
  const detail::Table& t = *Live().table;
  // The name is trimmed and folded, so " name " finds the field NAME.
  auto it = t.index.find(FoldCase(TrimBlanks(name)));
  return it == t.index.end() ? -1 : it->second;
}

bool Recordset::Bof() const {
  const View& v = Live();
  // An empty recordset is at both ends whatever pos says.
  return v.Count() == 0 || v.pos == -1;
}

bool Recordset::Eof() const {
  const View& v = Live();
  return v.Count() == 0 || v.pos == kEofPos;
}

void Recordset::MoveFirst() {
  View& v = Live();
  v.pos = v.Count() > 0 ? 0 : -1;
}

void Recordset::MoveLast() {
  View& v = Live();
  v.pos = v.Count() > 0 ? v.Count() - 1 : -1;
}

void Recordset::MoveNext() { Move(1); }
void Recordset::MovePrevious() { Move(-1); }

void Recordset::Move(std::int64_t rows) {
  View& v = Live();
  v.MoveTo(v.Base(), rows);
}

void Recordset::Move(std::int64_t rows, const Bookmark& start) {
  View& v = Live();
  // Refuses a bookmark of another recordset, one naming no row (pos -1), and a position beyond
  // this view's rows; rows are only ever added, so a bookmark stays valid once taken.
  if (start.owner_ != v.id || start.pos_ < 0 || start.pos_ >= v.Count()) {
    Fail(kErrInvalidBookmark, "Not a valid bookmark.");
  }
  v.MoveTo(start.pos_, rows);
}

Bookmark Recordset::GetBookmark() const {
  const View& v = Live();
  // Off a row the bookmark holds -1, so it never equals one taken on a row.
  bool onRow = v.pos >= 0 && v.pos != kEofPos;
  return Bookmark(v.id, onRow ? v.pos : -1);
}

// Setting a bookmark is a move of zero rows from it.
void Recordset::SetBookmark(const Bookmark& bookmark) { Move(0, bookmark); }

std::int64_t Recordset::Current() const {
  const View& v = Live();
  if (v.pos < 0 || v.pos == kEofPos) Fail(kErrNoCurrentRecord, "No current record.");
  return v.Row(v.pos);
}

std::string Recordset::Field(int index) const {
  std::int64_t row = Current();
  // Current has already thrown if the recordset is closed, so view_ is set here; at an end
  // kErrNoCurrentRecord comes before any index check.
  const detail::Table& t = *view_->table;
  if (index < 0 || static_cast<std::size_t>(index) >= t.FieldCount()) {
    Fail(kErrItemNotFound, "Item not found in this collection.");
  }
  return std::string(t.Value(row, static_cast<std::size_t>(index)));
}

std::string Recordset::Field(std::string_view name) const {
  int index = FieldIndex(name);
  if (index < 0) Fail(kErrItemNotFound, "Item not found in this collection.");
  return Field(index);
}

void Recordset::AddNew() {
  View& v = Live();
  v.adding = true;
  // newRow gets one empty value per field, discarding any row started before.
  v.newRow.assign(v.table->FieldCount(), std::string());
}

void Recordset::SetField(int index, std::string_view value) {
  View& v = Live();
  if (!v.adding) Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
  if (index < 0 || static_cast<std::size_t>(index) >= v.newRow.size()) {
    Fail(kErrItemNotFound, "Item not found in this collection.");
  }
  v.newRow[static_cast<std::size_t>(index)] = std::string(value);
}

void Recordset::SetField(std::string_view name, std::string_view value) {
  int index = FieldIndex(name);
  if (index < 0) Fail(kErrItemNotFound, "Item not found in this collection.");
  SetField(index, value);
}

void Recordset::Update() {
  View& v = Live();
  if (!v.adding) Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
  v.table->Append(v.newRow);
  // Only this view's order gets the row, at its end and unsorted; other sorted copies keep their
  // fixed order and do not show it, while unsorted views see it through the table's row count.
  if (v.order) v.order->push_back(v.table->rows - 1);
  v.adding = false;
  v.newRow.clear();
}

void Recordset::CancelUpdate() {
  View& v = Live();
  if (!v.adding) Fail(kErrUpdateWithoutAddNew, "Update or CancelUpdate without AddNew or Edit.");
  v.adding = false;
  v.newRow.clear();
}

bool Recordset::IsAdding() const { return Live().adding; }

Recordset Recordset::Sorted(std::string_view fieldList) const {
  const View& v = Live();
  const detail::Table& t = *v.table;
  std::vector<std::size_t> fields;
  std::string_view rest = fieldList;
  for (;;) {
    std::size_t comma = rest.find(',');
    std::string_view name = TrimBlanks(rest.substr(0, comma));
    // An empty name fails, so "TYPE,,NAME" or a trailing comma gives kErrInvalidArgument; an
    // unknown name gives kErrItemNotFound.
    if (name.empty()) Fail(kErrInvalidArgument, "Invalid argument.");
    int index = FieldIndex(name);
    if (index < 0) Fail(kErrItemNotFound, "Item not found in this collection.");
    fields.push_back(static_cast<std::size_t>(index));
    if (comma == rest.npos) break;
    rest.remove_prefix(comma + 1);
  }

  const std::size_t n = static_cast<std::size_t>(v.Count());
  // The comparison keys, made once per row and field: a field whose values are all dates
  // (empty ones aside) compares them in time order, empty first; any other field compares
  // its values as text, ignoring case.
  struct Key {
    std::vector<std::string> text;
    std::vector<std::int64_t> dates;
  };
  std::vector<Key> keys(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    Key& key = keys[k];
    key.dates.reserve(n);
    bool anyDate = false;
    for (std::size_t p = 0; p < n; ++p) {
      const std::string_view value = t.Value(v.Row(static_cast<std::int64_t>(p)), fields[k]);
      if (value.empty()) {
        // Empty values take the smallest key, so they sort first.
        key.dates.push_back(std::numeric_limits<std::int64_t>::min());
      } else if (std::optional<std::int64_t> date = DateKey(value)) {
        key.dates.push_back(*date);
        anyDate = true;
      } else {
        // One non-empty value that is no date makes the whole field compare as text.
        anyDate = false;
        break;
      }
    }
    // anyDate also stays false when every value is empty; such a field then compares as empty
    // text, all equal.
    if (anyDate) continue;
    // An empty dates vector marks a text key for the comparison below.
    key.dates.clear();
    key.text.resize(n);
    for (std::size_t p = 0; p < n; ++p) {
      // Folded once per row here, not on every comparison.
      key.text[p] = FoldCase(t.Value(v.Row(static_cast<std::int64_t>(p)), fields[k]));
    }
  }
  // Positions within this view; stable_sort keeps rows equal in every field in their current
  // order.
  std::vector<std::int64_t> positions(n);
  std::iota(positions.begin(), positions.end(), 0);
  std::stable_sort(positions.begin(), positions.end(), [&](std::int64_t a, std::int64_t b) {
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    for (const Key& key : keys) {
      if (!key.dates.empty()) {
        if (key.dates[i] != key.dates[j]) return key.dates[i] < key.dates[j];
        continue;
      }
      // Folded keys compare byte by byte.
      int c = key.text[i].compare(key.text[j]);
      if (c != 0) return c < 0;
    }
    return false;
  });
  std::vector<std::int64_t> order(n);
  // Positions become table rows through v.Row, so sorting an already sorted copy still maps to the
  // right rows.
  for (std::size_t p = 0; p < n; ++p) order[p] = v.Row(positions[p]);

  auto view = std::make_unique<View>();
  view->table = v.table;
  view->order = std::move(order);
  // A fresh id, so bookmarks taken on the source do not work in the copy.
  view->id = View::NewId();
  view->pos = n > 0 ? 0 : -1;
  return Recordset(std::move(view));
}

}  // namespace texttable
