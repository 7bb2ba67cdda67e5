/*
 * Keeps the engine's preferences in one process-wide table in memory and puts a registry-aware
 * Preferences class in front of it. MemoryPreferences stores fixed-size name and value slots
 * behind a mutex. Its getters and setters lock the table, find the slot by name without regard to
 * case, and copy bytes in or out through store. Preferences' constructor opens or creates its
 * component registry key, records the install and database directories there when songmill.exe is
 * in the current directory, and then calls initialize. initialize seeds the values that depend on
 * the current directory, then setDefaults fills each key of kDefaults that is still missing. The
 * getPref and setPref methods forward to the shared table, so every Preferences object sees the
 * same values.
 */
#include "player/preferences.h"

#include <strings.h>

#include <cstring>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"

namespace {

enum class Kind { Int, Bool, String };

struct Default {
  const char* key;
  Kind kind;
  // Used for Int and Bool entries (nonzero means true); text is used only for String entries.
  int32_t number;
  const char* text;
};

// Every key the engine (and the player it descends from) keeps, with its
// default.  The first group is what the engine reads.
const Default kDefaults[] = {
    {"InputBufferSize", Kind::Int, 64, nullptr},
    {"OutputBufferSize", Kind::Int, 512, nullptr},
    {"StreamBufferInterval", Kind::Int, 3, nullptr},
    {"DecoderThreadPriority", Kind::Int, 5, nullptr},
    {"PreBuffer", Kind::Int, 0, nullptr},
    {"PlaylistRepeat", Kind::Int, 2, nullptr},
    {"PlaylistShuffle", Kind::Bool, 0, nullptr},
    {"UseDebugLog", Kind::Bool, 0, nullptr},
    {"LogMain", Kind::Bool, 0, nullptr},
    {"LogDecode", Kind::Bool, 0, nullptr},
    {"LogInput", Kind::Bool, 0, nullptr},
    {"LogOutput", Kind::Bool, 0, nullptr},
    {"LogPerformance", Kind::Bool, 0, nullptr},
    {"Volume", Kind::Int, 85, nullptr},
    {"UseTitleStreaming", Kind::Bool, 1, nullptr},
    {"AskToReclaimFiletypes", Kind::Bool, 1, nullptr},
    {"PlayImmediately", Kind::Bool, 1, nullptr},
    {"ConvertUnderscoresToSpaces", Kind::Bool, 1, nullptr},
    {"NumberOfURLsToRemember", Kind::Int, 10, nullptr},
    {"TimeDisplay", Kind::Int, 0, nullptr},
    {"MainWindowPos", Kind::String, 0, "-1,-1"},
    {"WindowMode", Kind::String, 0, "MainWindow"},
    {"ThemeDefaultFont", Kind::String, 0, "Arial"},
    {"MusicBrowserUI", Kind::String, 0, "musicbrowser.ui"},
    {"DownloadManagerUI", Kind::String, 0, "download.ui"},
    {"ToolbarUI", Kind::String, 0, "toolbar.ui"},
    {"SaveStreamsDirectory", Kind::String, 0, "."},
    {"ProxyHost", Kind::String, 0, "http://proxy.example.com:8080"},
    {"AlternateNICAddress", Kind::String, 0, "192.168.0.1"},
    {"SaveStreams", Kind::Bool, 0, nullptr},
    {"UseProxy", Kind::Bool, 0, nullptr},
    {"UseAlternateNIC", Kind::Bool, 0, nullptr},
    {"CheckForUpdates", Kind::Bool, 0, nullptr},
    {"ReclaimFiletypes", Kind::Bool, 0, nullptr},
    {"ShowToolbarTextLabels", Kind::Bool, 0, nullptr},
    {"ShowToolbarImages", Kind::Bool, 0, nullptr},
    {"SaveCurrentPlaylistOnExit", Kind::Bool, 0, nullptr},
    {"ViewMusicBrowser", Kind::Bool, 0, nullptr},
    {"Welcome", Kind::Bool, 0, nullptr},
    {"AllowMultipleInstances", Kind::Bool, 0, nullptr},
    {"StayOnTop", Kind::Bool, 0, nullptr},
    {"LiveInTray", Kind::Bool, 0, nullptr},
    {"ThemePath", Kind::String, 0, ""},
    {"UserName", Kind::String, 0, ""},
    {"UsersPortablePlayers", Kind::String, 0, ""},
};

// True only for a regular file, so a directory named songmill.exe does not count.
bool fileExists(const std::string& path) { return platform::pathKind(path) == platform::NameKind::file; }

}  // namespace

// ---------------------------------------------------------------------------
// MemoryPreferences

MemoryPreferences& MemoryPreferences::instance() {
  // Function-local static, built once on the first call, with thread-safe initialisation; every
  // caller shares this one table.
  static MemoryPreferences table;
  return table;
}

// Scans only the first count_ slots in order, so slots past count_ are invisible. That is how
// clear empties the table without wiping bytes.
std::optional<int> MemoryPreferences::find(const char* key) const {
  for (int i = 0; i < count_; ++i) {
    if (strcasecmp(slots_[i].name, key) == 0) return i;
  }
  return std::nullopt;
}

// Example: value "abc" with *length 4 copies "abc\0" and sets *length to 3. With *length 3 it
// copies nothing, sets *length to 4 and returns kError_BufferTooSmall.
ErrorCode MemoryPreferences::getString(const char* key, char* out, uint32_t* length) const {
  if (!key || !out || !length) return kError_InvalidParam;
  platform::CheckedLock lock(m_);
  const std::optional<int> i = find(key);
  if (!i) return kError_NoPrefValue;
  const char* value = reinterpret_cast<const char*>(slots_[*i].value);
  // Bounded at 259 so a value area holding no terminator still yields at most 259 bytes.
  size_t len = strnlen(value, kFieldBytes - 1);
  // The terminator must fit as well: a caller's buffer is never overrun.
  if (len + 1 > *length) {
    *length = static_cast<uint32_t>(len + 1);
    return kError_BufferTooSmall;
  }
  std::memcpy(out, value, len);
  out[len] = '\0';
  *length = static_cast<uint32_t>(len);
  return kError_NoErr;
}

ErrorCode MemoryPreferences::getInt32(const char* key, int32_t* value) const {
  if (!key || !value) return kError_InvalidParam;
  platform::CheckedLock lock(m_);
  const std::optional<int> i = find(key);
  if (!i) return kError_NoPrefValue;
  // Copies the first four bytes of the value area whatever was stored there; there is no record of
  // the kind of the value.
  std::memcpy(value, slots_[*i].value, sizeof(int32_t));
  return kError_NoErr;
}

ErrorCode MemoryPreferences::getBoolean(const char* key, bool* value) const {
  int32_t v = 0;
  if (!value) return kError_InvalidParam;
  // Any nonzero integer reads as true; on an error from getInt32 *value is left untouched.
  ErrorCode rc = getInt32(key, &v);
  if (rc == kError_NoErr) *value = v != 0;
  return rc;
}

ErrorCode MemoryPreferences::store(const char* key, const void* value, size_t bytes) {
  // The name field must also hold the terminator, so keys may have at most 259 characters. Both
  // size checks come before the lock, so a refused call changes nothing.
  if (!key || std::strlen(key) >= static_cast<size_t>(kFieldBytes)) return kError_InvalidParam;
  // setString passes strlen + 1, so a 259-character string (260 bytes) fits and a 260-character
  // one is refused.
  if (bytes > static_cast<size_t>(kFieldBytes)) return kError_BufferTooSmall;
  platform::CheckedLock lock(m_);
  std::optional<int> found = find(key);
  if (!found) {
    // A full table refuses only new keys; existing keys can still be replaced.
    if (count_ >= kSlots) return kError_BufferTooSmall;
    found = count_++;
    // Zeroing first keeps the stored name terminated, since only strlen(key) bytes are copied.
    std::memset(slots_[*found].name, 0, kFieldBytes);
    std::memcpy(slots_[*found].name, key, std::strlen(key));
  }
  const int i = *found;
  // Clearing the whole area means a shorter value leaves no tail of an older, longer one, and a
  // string value stays terminated.
  std::memset(slots_[i].value, 0, kFieldBytes);
  std::memcpy(slots_[i].value, value, bytes);
  return kError_NoErr;
}

ErrorCode MemoryPreferences::setString(const char* key, const char* value) {
  if (!value) return kError_InvalidParam;
  return store(key, value, std::strlen(value) + 1);
}

ErrorCode MemoryPreferences::setInt32(const char* key, int32_t value) { return store(key, &value, sizeof(value)); }

// Booleans are stored as the int32 1 or 0, so getInt32 reads them as well.
ErrorCode MemoryPreferences::setBoolean(const char* key, bool value) { return setInt32(key, value ? 1 : 0); }

bool MemoryPreferences::contains(const char* key) const {
  if (!key) return false;
  platform::CheckedLock lock(m_);
  return find(key).has_value();
}

int MemoryPreferences::count() const {
  platform::CheckedLock lock(m_);
  return count_;
}

void MemoryPreferences::clear() {
  platform::CheckedLock lock(m_);
  // Reused slots get their name and value overwritten by store, so the old bytes never resurface.
  count_ = 0;
}

// ---------------------------------------------------------------------------
// Preferences

std::string Preferences::componentKeyPath(const char* component) {
  return std::string(kMakerKey) + "\\" + kProductName + "\\" + component;
}

Preferences::Preferences() {
  const std::string path = componentKeyPath(kComponentName);
  // When opening fails, the chain is created maker, product, then component. If any step fails
  // key_ stays empty and the directory recording below is skipped.
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, key_.put()) != ERROR_SUCCESS) {
    // Create the chain one key at a time, as the maker's installers do.
    platform::RegistryKey maker, product;
    if (platform::RegCreateKeyExA(HKEY_CURRENT_USER, kMakerKey, maker.put()) == ERROR_SUCCESS &&
        platform::RegCreateKeyExA(maker.get(), kProductName, product.put()) == ERROR_SUCCESS)
      platform::RegCreateKeyExA(product.get(), kComponentName, key_.put());
  }

  // A player installed beside "songmill.exe" records where it lives.
  const std::string cwd = platform::currentDirectory();
  if (key_ && fileExists(platform::joinPath(cwd, "songmill.exe"))) {
    char stored[MAX_PATH] = {};
    DWORD size = sizeof(stored) - 1;
    DWORD type = 0;
    // size leaves the last byte zero, so stored is terminated even when the registry fills it. A
    // match also needs type REG_SZ; any other outcome rewrites both values.
    bool same = platform::RegQueryValueExA(key_.get(), "InstallDirectory", nullptr, &type,
                                           reinterpret_cast<BYTE*>(stored), &size) == ERROR_SUCCESS &&
                type == REG_SZ && cwd == stored;
    if (!same) {
      const std::string db = platform::joinPath(cwd, "db");
      // Sizes include the terminator, as REG_SZ data expects.
      platform::RegSetValueExA(key_.get(), "InstallDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(cwd.c_str()),
                               static_cast<DWORD>(cwd.size() + 1));
      platform::RegSetValueExA(key_.get(), "DatabaseDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(db.c_str()),
                               static_cast<DWORD>(db.size() + 1));
    }
  }

  // A virtual call in a constructor dispatches to Preferences' own initialize, not an override.
  initialize();
}

Preferences::~Preferences() = default;

void Preferences::initialize() {
  MemoryPreferences& table = MemoryPreferences::instance();
  const std::string cwd = platform::currentDirectory();
  // Each value is set only when missing, so whatever was set earlier in the process survives a new
  // Preferences object.
  auto missing = [&table](const char* key) { return !table.contains(key); };
  if (missing("InstallDirectory")) table.setString("InstallDirectory", cwd.c_str());
  if (missing("SaveMusicDirectory")) table.setString("SaveMusicDirectory", platform::joinPath(cwd, "mmp").c_str());
  if (missing("DatabaseDirectory")) table.setString("DatabaseDirectory", platform::joinPath(cwd, "mdb").c_str());
  if (missing("UI")) table.setString("UI", "3d.ui");
  if (missing("PMO")) table.setString("PMO", "soundcard.pmo");
  if (missing("OpenSaveDirectory")) table.setString("OpenSaveDirectory", cwd.c_str());
  if (missing("StayOnTop")) table.setBoolean("StayOnTop", false);
  if (missing("LiveInTray")) table.setBoolean("LiveInTray", false);
  // Runs last, so the StayOnTop and LiveInTray entries of kDefaults find their keys already
  // present.
  setDefaults();
}

void Preferences::setDefaults() {
  MemoryPreferences& table = MemoryPreferences::instance();
  const std::string cwd = platform::currentDirectory();
  // Each entry is filled only when missing, so the order of kDefaults does not matter.
  for (const Default& d : kDefaults) {
    if (table.contains(d.key)) continue;
    switch (d.kind) {
      case Kind::Int: table.setInt32(d.key, d.number); break;
      case Kind::Bool: table.setBoolean(d.key, d.number != 0); break;
      case Kind::String: table.setString(d.key, d.text); break;
    }
  }
  // When called from initialize the key is already set; this covers setDefaults called on its own.
  if (!table.contains("InstallDirectory")) table.setString("InstallDirectory", cwd.c_str());
}

ErrorCode Preferences::openComponentPreferences(const char* name) {
  if (!name) return kError_InvalidParam;
  // Any earlier component key is released first, so after a failure componentKey_ is empty.
  componentKey_.reset();
  const std::string path = componentKeyPath(name);
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, componentKey_.put()) ==
      ERROR_SUCCESS)
    return kError_NoErr;
  // Unlike the constructor, this creates the whole path in one call.
  if (platform::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), componentKey_.put()) == ERROR_SUCCESS)
    return kError_NoErr;
  return kError_NoPrefs;
}

ErrorCode Preferences::getPrefString(const char* key, char* out, uint32_t* length) {
  // Only the shared table is consulted; neither registry key is read or written by these
  // accessors.
  return MemoryPreferences::instance().getString(key, out, length);
}
ErrorCode Preferences::setPrefString(const char* key, const char* value) {
  return MemoryPreferences::instance().setString(key, value);
}
ErrorCode Preferences::getPrefBoolean(const char* key, bool* value) {
  return MemoryPreferences::instance().getBoolean(key, value);
}
ErrorCode Preferences::setPrefBoolean(const char* key, bool value) {
  return MemoryPreferences::instance().setBoolean(key, value);
}
ErrorCode Preferences::getPrefInt32(const char* key, int32_t* value) {
  return MemoryPreferences::instance().getInt32(key, value);
}
ErrorCode Preferences::setPrefInt32(const char* key, int32_t value) {
  return MemoryPreferences::instance().setInt32(key, value);
}

// The one library directory is InstallDirectory, with the same buffer rules as getString.
ErrorCode Preferences::getFirstLibDir(char* path, uint32_t* length) { return getInstallDirectory(path, length); }

ErrorCode Preferences::getNextLibDir(char* path, uint32_t* length) {
  // No second directory: path becomes empty when it has room, and *length becomes 0.
  if (path && length && *length > 0) path[0] = '\0';
  if (length) *length = 0;
  return kError_NoMoreLibDirs;
}

ErrorCode Preferences::getLibDirClose() { return kError_NoErr; }
