#include "source/config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <memory>

#include "pack/fileops.h"
#include "pack/pack.h"
#include "platform/base/threadannotations.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

namespace {

struct Directories {
  platform::CheckedMutex lock;
  std::string program LM_GUARDED_BY(lock);
  std::string settings LM_GUARDED_BY(lock);
};

Directories& directories() {
  static Directories d;
  return d;
}

Config*& published() {
  static Config* c = nullptr;
  return c;
}

// Reads a settings file whole.  Returns false with an empty `problem` when
// there is no such file, and with the reason when one is there that can't
// be read (which must then never be replaced by defaults).
bool readSettingsFile(const std::string& path, std::string& bytes, std::string& problem) {
  problem.clear();
  const platform::Result<platform::File> file = platform::openRegularFile(path);
  if (!file) {
    const int error = file.error().code();
    // openRegularFile's answer for what is there but is no file.
    if (error == EINVAL)
      problem = platform::pathKind(path) == platform::NameKind::directory ? "it is a folder, not a file"
                                                                          : "it is not a regular file";
    else if (error != ENOENT)
      problem = file.error().message();
    return false;
  }
  std::string text;
  char block[65536];
  for (;;) {
    const platform::Result<size_t> n = platform::readSome(*file, block, sizeof block);
    if (!n) {
      problem = n.error().message();
      return false;
    }
    if (*n == 0) break;
    text.append(block, *n);
  }
  bytes = std::move(text);
  return true;
}

// Makes the settings directory current, creating it when it is the user's
// own configuration directory that doesn't exist yet.
bool enterSettingsDirectory() {
  const std::string dir = Config::settingsDirectory();
  if (platform::setCurrentDirectory(dir)) return true;
  return platform::makeDirectories(dir) && platform::setCurrentDirectory(dir);
}

// Whether each list takes the folders below its directories: kept in the
// product's registry key, so that the settings file keeps the layout older
// copies of the program read.  A list without the value takes them.
constexpr const char* kImageSubfoldersValue = "ImageListSubfolders";
constexpr const char* kMp3SubfoldersValue = "Mp3ListSubfolders";

bool readSubfolders(const char* name) {
  platform::RegistryKey key;
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, Config::kProductKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return true;
  DWORD value = 1, size = sizeof value, type = 0;
  if (platform::RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return true;
  return value != 0;
}

// Written only when it differs from what the registry says now, so that a
// user who never unticks the box leaves no value behind.
bool writeSubfolders(const char* name, bool on) {
  if (readSubfolders(name) == on) return true;
  platform::RegistryKey key;
  if (platform::RegCreateKeyExA(HKEY_CURRENT_USER, Config::kProductKey, key.put()) != ERROR_SUCCESS) return false;
  const DWORD value = on ? 1 : 0;
  return platform::RegSetValueExA(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

}  // namespace

void Config::loadListOptions() {
  images.includeSubfolders = readSubfolders(kImageSubfoldersValue);
  mp3.includeSubfolders = readSubfolders(kMp3SubfoldersValue);
}

bool Config::saveListOptions() {
  const bool a = writeSubfolders(kImageSubfoldersValue, images.includeSubfolders);
  const bool b = writeSubfolders(kMp3SubfoldersValue, mp3.includeSubfolders);
  return a && b;
}

Config::Config() : ConfigBase("config", kBodyLength) {
  images.setExtensions(".jpg", ".bmp", nullptr);
  mp3.setExtensions(".mp3", nullptr, nullptr);
  images.includeSubfolders = true;
  mp3.includeSubfolders = true;
}

void Config::saveBody(std::vector<uint8_t>& out, uint32_t* length) {
  appendLe32(out, 0);
  appendLe32(out, kBodyLength);
  appendLe32(out, 0);
  appendLe32(out, static_cast<uint32_t>(standaloneMarker));
  out.insert(out.end(), 16, 0);
  if (length) *length = kBodyLength;
}

bool Config::loadBody(const uint8_t* data, size_t available, uint32_t* length) {
  if (available < kBodyLength) return false;
  standaloneMarker = readLeInt(data + 12);
  // The stored body length is what the root reports as consumed.
  if (length) *length = readLe32(data + 4);
  return true;
}

int Config::loadData(const uint8_t* data, size_t size) {
  ConfigBase* sections[] = {this, &water, &images, &mp3};
  size_t pos = 0;
  int loaded = 0;
  for (ConfigBase* section : sections) {
    if (pos >= size) break;
    uint32_t declared = 0;
    const int r = section->load(data + pos, size - pos, &declared);
    if (r == kTruncated) break;
    if (r == kLoaded || r == kLengthDiffers) ++loaded;
    // The next block starts where this one says it ends; a length that
    // points past the end stops the chain at the next step.
    pos += declared;
  }
  return loaded;
}

std::vector<uint8_t> Config::serialize() {
  std::vector<uint8_t> out;
  out.reserve(4096);
  ConfigBase* sections[] = {this, &water, &images, &mp3};
  for (ConfigBase* section : sections) {
    uint32_t length = 0;
    section->save(out, &length);
  }
  return out;
}

bool Config::load() {
  loadListOptions();
  // A preview of settings being edited reads them from the copy it is given
  // and nothing else.
  if (const char* only = std::getenv("LUMENMERE_SETTINGS_FILE"); only && *only) {
    std::string bytes, problem;
    if (!readSettingsFile(only, bytes, problem)) return false;
    loadData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
  }
  const std::string installDir = readInstallDir();
  if (!installDir.empty()) setSettingsDirectory(installDir);
  const bool entered = enterSettingsDirectory();

  std::string bytes;
  const int from = processPack().load(kSettingsFileName, bytes);
  // Without the settings directory current, only a pack member is ours:
  // a file found relative to some other directory is not.
  bool found = from == kPackLoadFromPack || (entered && from != kPackLoadNothing);
  if (!found) bytes.clear();
  unreadable_.clear();
  if (!found && entered) found = readSettingsFile(kSettingsFileName, bytes, unreadable_);
  // A program resource holding the settings would come next; this platform
  // builds none into the program, so there is nothing more to try.
  if (!found) return false;

  loadData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (standaloneMarker == kStandaloneMarker) switchEngineFileOpsToPack();
  return true;
}

bool Config::save() {
  saveProblem_.clear();
  const std::string displayProblem = saveDisplaySettingsHook ? saveDisplaySettingsHook(kProductKey) : std::string();
  const std::string path = platform::joinPath(settingsDirectory(), kSettingsFileName);
  // Settings that could not be read are the user's all the same: writing
  // what was shown in their place (defaults) would lose them.
  if (!unreadable_.empty()) {
    saveProblem_ = "The settings could not be saved in " + path + ": that file could not be read (" + unreadable_ +
                   "), so it is kept as it is.";
    return false;
  }
  if (!enterSettingsDirectory()) {
    saveProblem_ = "The settings could not be saved in " + settingsDirectory() + ": " + std::strerror(errno) + ".";
    return false;
  }
  const std::vector<uint8_t> bytes = serialize();
  if (platform::pathKind(path) == platform::NameKind::directory) {
    saveProblem_ = "The settings could not be saved in " + path + ": a folder of that name is in the way.";
    return false;
  }
  if (const platform::Result<void> saved = platform::writeFileAtomically(path, bytes.data(), bytes.size()); !saved) {
    saveProblem_ = "The settings could not be saved in " + path + ": " + saved.error().message() + ".";
    return false;
  }
  if (!saveListOptions()) {
    saveProblem_ = "Whether the lists include subfolders could not be saved: " +
                   platform::registryResultText(ERROR_ACCESS_DENIED) + ".\n\nThe other settings were saved.";
    return false;
  }
  // The display settings live in the registry: OK must not look as if it
  // kept them when it could not.
  if (!displayProblem.empty()) {
    saveProblem_ = "The display settings could not be saved: " + displayProblem + ".\n\nThe other settings were saved.";
    return false;
  }
  return true;
}

std::string Config::loadProblem() const {
  if (unreadable_.empty()) return {};
  return "The settings could not be read from " + platform::joinPath(settingsDirectory(), kSettingsFileName) + ": " +
         unreadable_ + ".\n\nThe settings show their defaults; that file is kept as it is and OK will not replace it.";
}

Config* Config::instance() { return published(); }

void Config::publish(Config* config) { published() = config; }

Config& Config::ensureInstance() {
  if (!published()) {
    static std::unique_ptr<Config> own;
    own = std::make_unique<Config>();
    own->load();
    published() = own.get();
  }
  return *published();
}

std::string Config::programDirectory() {
  Directories& d = directories();
  platform::CheckedLock g(d.lock);
  if (d.program.empty()) d.program = platform::programDirectory();
  return d.program;
}

void Config::setProgramDirectory(const std::string& dir) {
  Directories& d = directories();
  platform::CheckedLock g(d.lock);
  d.program = dir;
}

std::string Config::settingsDirectory() {
  std::string program;
  {
    Directories& d = directories();
    platform::CheckedLock g(d.lock);
    if (!d.settings.empty()) return d.settings;
  }
  program = programDirectory();
  // A system-wide install can't be written by its user: keep the settings
  // in the user's configuration directory instead.
  if (!platform::directoryWriteError(program)) return program;
  return platform::joinPath(platform::userConfigDirectory(), kProductName);
}

void Config::setSettingsDirectory(const std::string& dir) {
  Directories& d = directories();
  platform::CheckedLock g(d.lock);
  d.settings = dir;
}

void Config::resetDirectories() {
  Directories& d = directories();
  platform::CheckedLock g(d.lock);
  d.program.clear();
  d.settings.clear();
}

std::string Config::readInstallDir() {
  platform::RegistryKey key;
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};
  char buffer[kMaxInstallDir + 1] = {};
  DWORD size = kMaxInstallDir;
  DWORD type = 0;
  const LONG r =
      platform::RegQueryValueExA(key.get(), "installdir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (r != ERROR_SUCCESS || type != REG_SZ) return {};
  buffer[size < kMaxInstallDir ? size : kMaxInstallDir] = 0;
  return std::string(buffer);
}
