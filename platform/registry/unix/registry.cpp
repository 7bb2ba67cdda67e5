// The registry's store on this system: the REGEDIT4 file (see registry.h),
// read and written whole under its lock, with the parsed form kept while the
// file stays the same.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/product.h"
#include "platform/base/threadannotations.h"
#include "platform/files/dirfiles.h"
#include "platform/files/filelock.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

namespace platform {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isRootPath(std::string_view lowerPath) {
  return lowerPath == "hkey_current_user" || lowerPath == "hkey_local_machine";
}

}  // namespace

// ---- the file under its lock ---------------------------------------------

namespace {

std::atomic<uint64_t> parses{0};

const char* rootName(HKEY key) {
  if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  return nullptr;
}

CheckedMutex handlesMutex;
std::map<HKEY, std::string> openHandles LM_GUARDED_BY(handlesMutex);  // handle -> full path
uintptr_t nextHandle LM_GUARDED_BY(handlesMutex) = 0x1000;

bool handlePath(HKEY key, std::string& path) {
  if (const char* root = rootName(key)) {
    path = root;
    return true;
  }
  CheckedLock lock(handlesMutex);
  auto it = openHandles.find(key);
  if (it == openHandles.end()) return false;
  path = it->second;
  return true;
}

HKEY newHandle(const std::string& path) {
  CheckedLock lock(handlesMutex);
  const HKEY h = static_cast<HKEY>(nextHandle++);
  openHandles[h] = path;
  return h;
}

// Joins a sub-key to a key path, dropping empty components ("a\\b\" is a\b).
std::string childPath(const std::string& base, const char* subKey) {
  std::string out = base;
  if (!subKey) return out;
  std::string_view rest(subKey);
  while (!rest.empty()) {
    size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    if (!part.empty()) {
      out += '\\';
      out += part;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return out;
}

// Keeps this process's threads apart on the registry file and guards the
// parsed copy of it; the lock file keeps processes apart.
CheckedMutex fileMutex;

// Holds the registry's lock file for one operation, with fileMutex.  A
// lock file the operation had to make goes with it, and only a change
// makes the registry's folder: what merely reads leaves nothing behind.
class LM_SCOPED_CAPABILITY FileLock {
 public:
  FileLock(const std::string& path, bool exclusive) LM_ACQUIRE(fileMutex) : guard_(fileMutex) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string();
    // Without its folder there is no file to read, nor anyone to keep out.
    if (!exclusive && !dir.empty() && pathKind(dir) == NameKind::missing) return;
    if (!dir.empty()) makeDirectories(dir);
    lockPath_ = path + ".lock";
    bool created = false;
    if (Result<File> file = waitForFileLock(lockPath_, exclusive, &created)) file_ = std::move(file).value();
    if (!created) lockPath_.clear();
  }
  ~FileLock() LM_RELEASE() { releaseFileLock(std::move(file_), lockPath_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  CheckedLock guard_;
  File file_;
  std::string lockPath_;  // made by this lock, removed with it
};

enum class FileState { missing, readable, unreadable };

// The parsed file, kept between calls while the file stays the same.
struct Cache {
  std::string path;
  bool valid = false;
  FileVersion stamp;
  RegistryDocument document;
  FileState state = FileState::missing;
  std::string problem;  // why the file could not be read
};

Cache& cache() LM_REQUIRES(fileMutex) {
  static Cache c;
  return c;
}

// Brings the cache up to the file's current state.
void refresh(Cache& c, const std::string& path) {
  if (c.path != path) {
    c.valid = false;
    c.path = path;
  }
  const Result<File> file = openRegularFile(path);
  if (!file) {
    const int error = file.error().code();
    c.valid = false;
    c.document = RegistryDocument();
    if (error == ENOENT) {
      c.state = FileState::missing;
    } else {
      c.state = FileState::unreadable;
      // openRegularFile's answer for a folder, FIFO or device.
      c.problem = error == EINVAL ? "not a regular file" : file.error().message();
    }
    return;
  }
  FileVersion stamp;
  if (!fileVersion(*file, stamp)) {
    c.valid = false;
    c.document = RegistryDocument();
    c.state = FileState::unreadable;
    c.problem = "not a regular file";
    return;
  }
  if (c.valid && c.stamp == stamp) return;
  std::string text;
  text.resize(static_cast<size_t>(stamp.size));
  size_t got = 0;
  SystemError error;
  while (got < text.size()) {
    const Result<size_t> n = readSome(*file, text.data() + got, text.size() - got);
    if (!n) {
      error = n.error();
      break;
    }
    if (*n == 0) break;
    got += *n;
  }
  if (error || got != text.size()) {
    // A file read only in part must never be written back from that part.
    c.valid = false;
    c.document = RegistryDocument();
    c.state = FileState::unreadable;
    c.problem = error ? error.message() : std::string("the read was cut short");
    return;
  }
  c.document = RegistryDocument(text);
  ++parses;
  c.stamp = stamp;
  c.valid = true;
  c.state = FileState::readable;
}

std::atomic<bool> refusalReported{false};
// Why the last write of the file failed (an errno), for registryResultText.
std::atomic<int> lastWriteError{0};

void reportRefusal(const Cache& c) {
  if (refusalReported.exchange(true)) return;
  std::fprintf(stderr, "%s: the registry file %s cannot be read (%s); it is left as it is and nothing is saved to it\n",
               programName().c_str(), c.path.c_str(), c.problem.c_str());
}

// Runs `op` on the registry; a change (op sets `changed`) is written back
// before the lock is released.  A file that exists but can't be read is
// never replaced.
template <class Op>
LONG withDocument(bool write, Op op) {
  const std::string path = registryFilePath();
  FileLock lock(path, write);
  Cache& c = cache();
  refresh(c, path);
  if (write && c.state == FileState::unreadable) {
    reportRefusal(c);
    return ERROR_ACCESS_DENIED;
  }
  bool changed = false;
  const LONG result = op(c.document, changed);
  if (write && changed) {
    const std::string text = c.document.text();
    FileVersion written;
    const Result<void> saved = writeFileAtomically(path, text.data(), text.size());
    if (!saved || !fileVersion(path, written)) {
      lastWriteError = saved ? errno : saved.error().code();
      c.valid = false;  // the copy in memory is not what the file holds
      return ERROR_WRITE_FAULT;
    }
    c.stamp = written;
    c.valid = true;
    c.state = FileState::readable;
  }
  return result;
}

// A line break in a name would end its line in the file.
bool storableName(const char* name) { return !name || !std::strpbrk(name, "\r\n"); }

LONG deleteKey(HKEY key, const char* subKey, bool withSubKeys) {
  std::string base;
  if (!handlePath(key, base)) return ERROR_INVALID_HANDLE;
  const std::string path = childPath(base, subKey);
  return withDocument(true, [&](RegistryDocument& doc, bool& changed) {
    if (isRootPath(lower(path))) return ERROR_ACCESS_DENIED;
    if (!doc.hasKey(path)) return ERROR_FILE_NOT_FOUND;
    if (!withSubKeys && doc.hasSubKeys(path)) return ERROR_ACCESS_DENIED;
    changed = doc.deleteKey(path, withSubKeys);
    return ERROR_SUCCESS;
  });
}

}  // namespace

uint64_t registryParseCount() { return parses.load(); }

std::string registryWriteProblem() {
  const std::string path = registryFilePath();
  FileLock lock(path, false);
  Cache& c = cache();
  refresh(c, path);
  if (c.state == FileState::unreadable) return "the registry file " + path + " cannot be read (" + c.problem + ")";
  // A change is written to a fresh file beside it and renamed over it.
  const std::string dir = directoryPart(path);
  if (const SystemError error = directoryWriteError(dir))
    return "the folder of the registry file, " + dir + ", can't be written (" + error.message() + ")";
  return {};
}

std::string registryResultText(LONG result) {
  switch (result) {
    case ERROR_SUCCESS: return {};
    case ERROR_FILE_NOT_FOUND: return "the registry key is missing";
    case ERROR_INVALID_HANDLE: return "the registry key is not open";
    case ERROR_INVALID_PARAMETER: return "a registry name or value can't be stored";
    case ERROR_MORE_DATA: return "a registry value is larger than its room";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_FAULT: {
      std::string problem = registryWriteProblem();
      if (!problem.empty()) return problem;
      if (result == ERROR_ACCESS_DENIED) return "the registry refused the change";
      const int error = lastWriteError.load();
      return "the registry file " + registryFilePath() + " could not be written" +
             (error ? std::string(" (") + std::strerror(error) + ")" : std::string());
    }
    default: return "the registry answered error " + std::to_string(result);
  }
}

std::string registryFilePath() {
  const char* env = std::getenv("LUMENMERE_REGISTRY");
  if (env && *env) return env;
  return joinPath(joinPath(userConfigDirectory(), product::kMaker), "registry.reg");
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, DWORD, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = HKEY{};
  std::string base;
  if (!handlePath(key, base)) return ERROR_INVALID_HANDLE;
  const std::string path = childPath(base, subKey);
  return withDocument(false, [&](RegistryDocument& doc, bool&) {
    if (!doc.hasKey(path)) return ERROR_FILE_NOT_FOUND;
    *result = newHandle(path);
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = HKEY{};
  std::string base;
  if (!handlePath(key, base)) return ERROR_INVALID_HANDLE;
  if (!storableName(subKey)) return ERROR_INVALID_PARAMETER;
  std::string path = childPath(base, subKey);
  return withDocument(true, [&](RegistryDocument& doc, bool& changed) {
    const bool existed = doc.hasKey(path);
    if (existed) {
      path = doc.keyPath(path).value_or(path);
    } else {
      changed = doc.createKey(path);
    }
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = newHandle(path);
    return ERROR_SUCCESS;
  });
}

LONG RegCloseKey(HKEY key) {
  if (rootName(key)) return ERROR_SUCCESS;
  CheckedLock lock(handlesMutex);
  return openHandles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  std::string path;
  if (!handlePath(key, path)) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  return withDocument(false, [&](RegistryDocument& doc, bool&) {
    const RegistryValue* v = doc.value(path, name ? name : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    const DWORD need = static_cast<DWORD>(v->data.size());
    if (data) {
      if (*size < need) {
        *size = need;
        return ERROR_MORE_DATA;
      }
      std::copy(v->data.begin(), v->data.end(), data);
    }
    if (size) *size = need;
    return ERROR_SUCCESS;
  });
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  std::string path;
  if (!handlePath(key, path)) return ERROR_INVALID_HANDLE;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  if (!storableName(name)) return ERROR_INVALID_PARAMETER;
  if (rootName(key)) return ERROR_ACCESS_DENIED;
  RegistryValue v;
  v.name = name ? name : "";
  v.type = type;
  if (type == REG_SZ) {
    const char* s = reinterpret_cast<const char*>(data);
    const size_t len = data ? strnlen(s, size) : 0;
    v.data.assign(data, data + len);
    v.data.push_back(0);
  } else if (data) {
    v.data.assign(data, data + size);
  }
  return withDocument(true, [&](RegistryDocument& doc, bool& changed) {
    if (!doc.hasKey(path) || isRootPath(lower(path))) return ERROR_FILE_NOT_FOUND;
    changed = doc.setValue(path, std::move(v));
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, const char* name) {
  std::string path;
  if (!handlePath(key, path)) return ERROR_INVALID_HANDLE;
  return withDocument(true, [&](RegistryDocument& doc, bool& changed) {
    if (!doc.value(path, name ? name : "")) return ERROR_FILE_NOT_FOUND;
    changed = doc.deleteValue(path, name ? name : "");
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize) {
  std::string path;
  if (!handlePath(key, path)) return ERROR_INVALID_HANDLE;
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  return withDocument(false, [&](RegistryDocument& doc, bool&) {
    const std::vector<std::string> names = doc.subKeys(path);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& n = names[index];
    if (*nameSize < n.size() + 1) {
      *nameSize = static_cast<DWORD>(n.size() + 1);
      return ERROR_MORE_DATA;
    }
    std::memcpy(name, n.c_str(), n.size() + 1);
    *nameSize = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) { return deleteKey(key, subKey, false); }
LONG RegDeleteTreeA(HKEY key, const char* subKey) { return deleteKey(key, subKey, true); }

}  // namespace platform
