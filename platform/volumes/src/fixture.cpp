// Fixture drives and machine sources, kept in the process environment so that every copy
// of this layer in the process, and every child process, sees the same drives.
//
// XENDORA_FIXTURE_DRIVE_<letter> = "type=N;ready=0|1;wp=0|1;sized=0|1;total=N;free=N;
// label=TEXT;dir=PATH", with "%", ";" and bytes below 0x20 of TEXT and PATH written as
// %XX.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "internal.h"
#include "volumes_fixture.h"

namespace volumes::detail {

namespace {

// Encodes '%', ';' and control bytes as %XX in upper-case hex, for example "a;b" becomes "a%3Bb".
// An encoded value then never breaks the ';' field split or the '\n' record split. '=' passes
// through unchanged, because readers split a field at its first '=' only.
std::string Encode(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c == '%' || c == ';' || c < 0x20) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' that is not followed by two hex digits is kept as it is. Both cases of hex digit are
// accepted.
std::string Decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 &&
        HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Reads leading digits only and stops at the first other character. Empty or non-numeric text
// gives 0.
ULONGLONG Number(std::string_view s) {
  ULONGLONG v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<ULONGLONG>(c - '0');
  }
  return v;
}

}  // namespace

std::string FixtureVariable(char letter) { return std::string("XENDORA_FIXTURE_DRIVE_") + letter; }

// Reads the value that FixtureDrive::Publish writes, and answers false when the variable is unset.
// The drive is reset first, so any key missing from the value keeps Drive's default. Fields
// without '=' and unknown keys are ignored, and a repeated key takes its last value.
bool FixtureFromEnvironment(char letter, Drive& drive) {
  const char* value = std::getenv(FixtureVariable(letter).c_str());
  if (!value) return false;
  drive = Drive();
  drive.letter = letter;
  drive.kind = Drive::Kind::Fixture;
  drive.origin = DriveOrigin::Fixture;
  for (std::string_view field : Split(value, ";")) {
    const std::size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = field.substr(0, eq), v = field.substr(eq + 1);
    if (key == "type") drive.type = static_cast<UINT>(Number(v));
    else if (key == "ready") drive.ready = v == "1";
    else if (key == "wp") drive.writeProtected = v == "1";
    else if (key == "sized") drive.sized = v == "1";
    else if (key == "total") drive.totalBytes = Number(v);
    else if (key == "free") drive.freeBytes = Number(v);
    else if (key == "label") drive.fixtureLabel = Decode(v);
    else if (key == "dir") drive.path = Decode(v);
  }
  // `source` is copied only after the loop, so it follows "dir" wherever that key appears in the
  // value.
  drive.source = drive.path;
  drive.fileSystem = "fixture";
  return true;
}

namespace {
constexpr char kRefusedVariable[] = "XENDORA_WALK_REFUSED";
// Each refusal record is one code character followed by an encoded path. A code's position in this
// string is its Refusals::Kind: o is Open, e is Enter, x is Examine.
constexpr char kRefusalCodes[] = "oex";  // by Refusals::Kind
}  // namespace

// `binary_search` needs the lists sorted, which RefusalsFromEnvironment does after loading them.
bool Refusals::Refuses(Kind kind, const std::string& path) const {
  const std::vector<std::string>& list = paths[static_cast<int>(kind)];
  return std::binary_search(list.begin(), list.end(), path);
}

std::shared_ptr<const Refusals> RefusalsFromEnvironment() {
  const char* value = std::getenv(kRefusedVariable);
  // An unset or empty variable gives null, so callers can skip every check.
  if (!value || !*value) return nullptr;
  auto refusals = std::make_shared<Refusals>();
  for (std::string_view line : Split(value, "\n")) {
    // This skips the empty piece after the final '\n' and any code with no path. Unknown codes are
    // skipped just below.
    if (line.size() < 2) continue;
    const char* code = std::strchr(kRefusalCodes, line[0]);
    if (!code) continue;
    refusals->paths[code - kRefusalCodes].push_back(Decode(line.substr(1)));
  }
  for (auto& list : refusals->paths) std::sort(list.begin(), list.end());
  return refusals;
}

}  // namespace volumes::detail

namespace volumes::testing {

namespace {

void SetOrUnset(const char* name, const std::string& value, bool set) {
  if (set) {
    ::setenv(name, value.c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

}  // namespace

void SetMachineSources(const MachineSources& sources) {
  SetOrUnset("XENDORA_MOUNTINFO", sources.mountinfo, true);
  SetOrUnset("XENDORA_SYSFS", sources.sysfs, true);
  SetOrUnset("XENDORA_DISK_BY_LABEL", sources.diskByLabel, true);
}

// /dev/null is not a folder, so no path below it can be opened. The mountinfo source /dev/null
// itself opens and reads as empty.
void IsolateFromMachine() {
  // Paths below a file never open: no mounts, no devices, no labels.
  SetMachineSources(MachineSources{"/dev/null", "/dev/null/sys", "/dev/null/by-label"});
}

void ResetMachineSources() {
  SetOrUnset("XENDORA_MOUNTINFO", "", false);
  SetOrUnset("XENDORA_SYSFS", "", false);
  SetOrUnset("XENDORA_DISK_BY_LABEL", "", false);
}

// Publishes at the end of construction, so the drive is visible from then until the destructor
// runs. A bad letter throws before anything is published. lexically_normal keeps a trailing
// separator, so the loop below strips it.
FixtureDrive::FixtureDrive(char letter, UINT type, const std::filesystem::path& folder,
                           const std::string& label)
    : letter_(static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter)),
      type_(type),
      folder_(std::filesystem::absolute(folder).lexically_normal().string()),
      label_(label) {
  if (letter_ < 'A' || letter_ > 'Z') throw std::invalid_argument("a fixture drive needs a letter from A to Z");
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  Publish();
}

// The variable is keyed by letter alone. Destroying any FixtureDrive of a letter unsets it for
// every other one of that letter.
FixtureDrive::~FixtureDrive() { ::unsetenv(detail::FixtureVariable(letter_).c_str()); }

// Each setter stores its fact and republishes the whole value.
void FixtureDrive::SetReady(bool ready) {
  ready_ = ready;
  Publish();
}

void FixtureDrive::SetWriteProtected(bool writeProtected) {
  writeProtected_ = writeProtected;
  Publish();
}

void FixtureDrive::SetLabel(const std::string& label) {
  label_ = label;
  Publish();
}

// `sized_` stays true after the first call. No member shown here clears it.
void FixtureDrive::SetSizes(ULONGLONG totalBytes, ULONGLONG freeBytes) {
  sized_ = true;
  total_ = totalBytes;
  free_ = freeBytes;
  Publish();
}

// The root uses a backslash, for example "E:\".
std::string FixtureDrive::Root() const { return std::string{letter_, ':', '\\'}; }

// The keys here match the ones FixtureFromEnvironment reads. Only label and dir need encoding,
// because numbers and flags hold no ';' or '%'.
void FixtureDrive::Publish() const {
  const std::string value = "type=" + std::to_string(type_) + ";ready=" + (ready_ ? "1" : "0") +
                            ";wp=" + (writeProtected_ ? "1" : "0") + ";sized=" + (sized_ ? "1" : "0") +
                            ";total=" + std::to_string(total_) + ";free=" + std::to_string(free_) +
                            ";label=" + detail::Encode(label_) + ";dir=" + detail::Encode(folder_);
  ::setenv(detail::FixtureVariable(letter_).c_str(), value.c_str(), 1);
}

// Unsets the whole variable, dropping every refusal added so far, including those added through
// other instances.
RefusedPaths::~RefusedPaths() { ::unsetenv(detail::kRefusedVariable); }

// New records are appended to the existing value, so refusals build up. The reader sorts them, so
// the order of adding does not matter.
void RefusedPaths::Add(Kind kind, const std::filesystem::path& path) {
  const char* old = std::getenv(detail::kRefusedVariable);
  std::string value = old ? old : "";
  value += detail::kRefusalCodes[static_cast<int>(kind)];
  value += detail::Encode(path.string());
  value += '\n';
  ::setenv(detail::kRefusedVariable, value.c_str(), 1);
}

}  // namespace volumes::testing
