// The installer the build makes, run unattended in fresh homes laid out as
// users' machines are: folder names with line breaks, a temporary folder
// mounted noexec, a home reached through a symbolic link, installs that
// fail, runs killed half way, a second installation, the user's own
// xscreensaver choice.  Nothing outside the installation may be lost or
// left changed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/install/shortcut.h"
#include "tests/common/testenv.h"
#include "tests/setup/setuprun.h"

namespace fs = std::filesystem;
using namespace setuprun;

namespace {

// Result of one run. `code` stays -1 when the run never ended within the wait, and
// `Child::exitCode` also gives -1 for a run ended by a signal, so a test that expects 0 or 1 fails
// in both cases.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// A fresh home and everything a run of the installer looks at.
class FreshHome {
 public:
  // With `homeDir` empty the home is `<root>/home`. Otherwise the given folder is used as it
  // stands, which may lie outside the root or be reached through a link. Only `Desktop` is made in
  // the home, and only `tmp` in the root.
  explicit FreshHome(const std::string& hint, const std::string& homeDir = "") : root(testenv::freshDir(hint)) {
    home = homeDir.empty() ? root + "/home" : homeDir;
    fs::create_directories(home + "/Desktop");
    fs::create_directories(root + "/tmp");
    // `Child` unsets a variable whose value is empty. So `XDG_RUNTIME_DIR` and
    // `LUMENMERE_SETUP_PAUSE_AT` are removed from whatever the test process inherited. Each run
    // therefore starts without a pause point and without a runtime folder unless a test adds one.
    env = {{"HOME", home},
           {"XDG_CONFIG_HOME", home + "/.config"},
           {"XDG_DATA_HOME", home + "/.local/share"},
           {"XDG_CACHE_HOME", root + "/cache"},
           {"XDG_RUNTIME_DIR", ""},
           {"LUMENMERE_REGISTRY", root + "/registry.reg"},
           {"LUMENMERE_INSTALL_SCOPE", "user"},
           {"LUMENMERE_SYSTEM_ROOT", root + "/system"},
           {"LUMENMERE_SETUP_PAUSE_AT", ""},
           {"TMPDIR", root + "/tmp"}};
  }

  // Runs `argv` from the root with the home's environment and waits up to 120 s. The output goes
  // to a fresh folder per run, so two runs never share stdout or stderr files.
  Outcome run(const std::vector<std::string>& argv, const Env& extra = {}) const {
    Env e = env;
    // The extras come after the home's own pairs, and `Child` applies them in order, so a later
    // pair wins. For example `{"TMPDIR", mnt + "/tmp"}` replaces `<root>/tmp`, and `{"HOME", ""}`
    // removes HOME altogether.
    e.insert(e.end(), extra.begin(), extra.end());
    Child c(argv, e, root, testenv::freshDir("run"));
    Outcome r;
    // A run still going after 120 s is reported and returned with code -1. `c` is then destroyed,
    // which kills its whole process group.
    if (!c.wait(120)) {
      ADD_FAILURE() << argv[0] << " did not end";
      return r;
    }
    r.code = c.exitCode();
    r.out = c.out();
    r.err = c.err();
    return r;
  }
  // The installed folder is `<target>/Lumenmere`, as the tests below check.
  Outcome install(const std::string& target, const Env& extra = {}) const {
    return run({LM_INSTALLER_PATH, "--unattended", "--target", target}, extra);
  }
  // `dir` is the installation folder itself, where the installer puts `Uninstall.exe`.
  Outcome uninstall(const std::string& dir, const Env& extra = {}) const {
    return run({dir + "/Uninstall.exe", "--unattended", "/uninstall"}, extra);
  }

  // Starts a run that stops at `step`, waits until it is there and kills
  // the process that stopped (the second stage, for an uninstall) with
  // SIGKILL.  What the started program then says is returned.
  Outcome killedAt(const std::vector<std::string>& argv, const std::string& step) const {
    // This pair is pushed after the empty one in `env`. `Child` first unsets the variable and then
    // sets it to `step`.
    Env e = env;
    e.push_back({"LUMENMERE_SETUP_PAUSE_AT", step});
    const std::string outDir = testenv::freshDir("run");
    Child c(argv, e, root, outDir);
    // The program is expected to write `setup: paused at <step> (pid <n>)` to stderr. Only the
    // part up to the number is matched, so the pid can be read right after it.
    const std::string marker = "setup: paused at " + step + " (pid ";
    pid_t stopped = 0;
    // The wait is bounded at 6000 rounds of 20 ms, about 120 s. The loop leaves early once a pid
    // is read, or once the program has ended without pausing.
    for (int i = 0; i < 6000 && stopped == 0; ++i) {
      const std::string err = c.err();
      const size_t at = err.find(marker);
      // The closing parenthesis must already be in the file, so the digits are complete and not
      // cut off mid-write. For `... (pid 4321)`, `atol` reads 4321 and stops at the `)`.
      if (at != std::string::npos && err.find(')', at) != std::string::npos)
        stopped = static_cast<pid_t>(std::atol(err.c_str() + at + marker.size()));
      else if (!c.running())
        break;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Outcome r;
    if (stopped <= 0) {
      ADD_FAILURE() << argv[0] << " never stopped at " << step << ": " << c.err();
      return r;
    }
    // Only the paused process gets SIGKILL, not the group. The started program is then left to
    // notice and end by itself within 60 s, and its exit code and stderr are what the test checks.
    // `out` is left empty.
    kill(stopped, SIGKILL);
    EXPECT_TRUE(c.wait(60));
    r.code = c.exitCode();
    r.err = c.err();
    return r;
  }

  std::string registry() const { return testenv::readFile(root + "/registry.reg"); }

  std::string root, home;
  Env env;
};

// `lstat` does not follow a final symbolic link, so a dangling link still counts as present, and a
// link counts as itself.
bool exists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

// Extraction's temporary files anywhere below `dir`.
std::vector<std::string> partsBelow(const std::string& dir) {
  // The entries are matched by file name only, on the text `.part-` anywhere in it. The results
  // are paths relative to `dir`, as `listTree` gives them.
  std::vector<std::string> out;
  for (const std::string& p : listTree(dir))
    if (fs::path(p).filename().string().find(".part-") != std::string::npos) out.push_back(p);
  return out;
}

// A tmpfs mounted for one test, taken away with it.  Mounting needs root;
// without it the test is skipped with the reason.
class TmpfsMount {
 public:
  // The mount point is created even when nothing gets mounted. In that case the folder stays as an
  // ordinary folder and `why_` holds the reason to report.
  TmpfsMount(const std::string& at, unsigned long flags, const std::string& options) : at_(at) {
    fs::create_directories(at);
    if (geteuid() != 0) {
      why_ = "not root: no tmpfs can be mounted";
      return;
    }
    // `flags` take the usual mount bits, such as MS_RDONLY or MS_NOEXEC. `options` is the tmpfs
    // data string, for example `size=64m,mode=1777`.
    if (mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      why_ = std::string("mounting a tmpfs is not permitted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  // MNT_DETACH lets the unmount go through even if a killed child still holds something open below
  // `at_`.
  ~TmpfsMount() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  // Copying is deleted because each copy would unmount the same point in its destructor.
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Remounting keeps the files already on the tmpfs while it changes the flags or the size limit.
  // With `options` empty, no data string is passed at all, so the current options stay as they
  // are.
  bool remount(unsigned long flags, const std::string& options = "") {
    return mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | flags, options.empty() ? nullptr : options.c_str()) == 0;
  }

 private:
  std::string at_, why_;
  bool mounted_ = false;
};

// Each case puts a control character in a path the installer would write into its own line-based
// records. The run must stop with an error before it creates anything, and it must not touch
// `precious.txt`.
TEST(SetupInRealHomesTest, APlaceWithAControlCharacterIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::string targetTail;    // appended to the root
    std::string dataHomeTail;  // appended to the home ("" keeps the usual one)
  };
  const std::vector<Case> cases = {
      {"a target forging a Copyfile line with CR LF", "/t\r\nCopyfile:@HOME@/precious.txt\r\nx", ""},
      {"a target with a line feed only", "/games\nMakedir:@HOME@", ""},
      {"a target with a DEL", "/games\x7f", ""},
      {"a menu folder (XDG_DATA_HOME) with a line feed", "/games", "/.local/share\nCopyfile:@HOME@/precious.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FreshHome h("forged");
    // Replaces every `@HOME@` with this case's home, since each case gets its own. The 6 is the
    // length of `@HOME@`.
    auto expand = [&](std::string s) {
      for (size_t at; (at = s.find("@HOME@")) != std::string::npos;) s.replace(at, 6, h.home);
      return s;
    };
    ASSERT_TRUE(testenv::writeFile(h.home + "/precious.txt", "mine"));
    // The listing is taken after `precious.txt` is written, so only what the installer adds or
    // removes shows up as a difference.
    const auto before = listTree(h.root);
    Env extra;
    // Only the last case changes `XDG_DATA_HOME`. The others keep the home's usual one and put the
    // control character in the target.
    if (!c.dataHomeTail.empty()) extra.push_back({"XDG_DATA_HOME", h.home + expand(c.dataHomeTail)});
    const Outcome r = h.install(h.root + expand(c.targetTail), extra);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("installation failed"), std::string::npos) << r.err;
    // Nothing written at all: no folder, no registry, no lock file.
    EXPECT_EQ(listTree(h.root), before);
    EXPECT_EQ(testenv::readFile(h.home + "/precious.txt"), "mine");
  }
}

// TMPDIR and XDG_RUNTIME_DIR both point into a tmpfs mounted noexec. A second stage copied there
// could not be executed, yet the uninstall must still succeed and remove everything.
TEST(SetupInRealHomesTest, TheUninstallerRunsWhereTheTemporaryFolderIsMountedNoexec) {
  const FreshHome h("noexec");
  const std::string mnt = h.root + "/noexec";
  // Mode 1777 lets any user write in the mount, as in a shared temporary folder.
  TmpfsMount noexec(mnt, MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=64m,mode=1777");
  if (!noexec.mounted()) GTEST_SKIP() << noexec.why();
  fs::create_directories(mnt + "/tmp");
  fs::create_directories(mnt + "/run");
  const Env extra = {{"TMPDIR", mnt + "/tmp"}, {"XDG_RUNTIME_DIR", mnt + "/run"}};
  const std::string dir = h.root + "/games/Lumenmere";
  ASSERT_EQ(h.install(h.root + "/games", extra).code, 0);
  ASSERT_TRUE(exists(dir + "/Uninstall.exe"));

  const Outcome r = h.uninstall(dir, extra);
  EXPECT_EQ(r.code, 0) << r.err;
  expectProgressLines(r.out, "Uninstall");
  EXPECT_FALSE(exists(dir));
  EXPECT_FALSE(exists(h.root + "/games"));  // made by the install, gone once the stage beside it is
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
  // Only the two folders made above remain, so nothing the uninstaller put in either of them is
  // left behind.
  EXPECT_EQ(listTree(mnt), (std::vector<std::string>{"run", "tmp"}));
  EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
}

// Neither the temporary folders, which are noexec, nor the folder around the installation, which
// is read-only, can hold a runnable second stage. The uninstaller must report this, exit non-zero
// and change nothing.
TEST(SetupInRealHomesTest, AnUninstallerThatCanRunNowhereSaysSoAndRemovesNothing) {
  const FreshHome h("nowhere");
  const std::string mnt = h.root + "/noexec";
  TmpfsMount noexec(mnt, MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=64m,mode=1777");
  if (!noexec.mounted()) GTEST_SKIP() << noexec.why();
  // The installation's own folder is a mount that becomes read-only: no
  // stage can be made beside it either.
  const std::string games = h.root + "/games";
  TmpfsMount place(games, 0, "size=64m");
  if (!place.mounted()) GTEST_SKIP() << place.why();
  fs::create_directories(mnt + "/tmp");
  const Env extra = {{"TMPDIR", mnt + "/tmp"}, {"XDG_RUNTIME_DIR", mnt + "/tmp"}};
  // The target is one folder deeper than the mount, so the stage would have to go inside the
  // read-only mount rather than on the root's own file system.
  ASSERT_EQ(h.install(games + "/Tessolar", extra).code, 0);
  const std::string dir = games + "/Tessolar/Lumenmere";
  // This remount comes after the install, so the installation exists and only the removal meets a
  // read-only file system.
  ASSERT_TRUE(place.remount(MS_RDONLY));
  const auto before = listTree(h.root);
  const Outcome r = h.uninstall(dir, extra);
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("could not start its second stage"), std::string::npos) << r.err;
  EXPECT_EQ(listTree(h.root), before);
  EXPECT_NE(h.registry().find("Lumenmere"), std::string::npos);
}

// A home or its `.local` reached through a link must still uninstall to nothing. The installer
// must not write through the link into the wrong place, and it must not remove the link itself.
TEST(SetupInRealHomesTest, AHomeReachedThroughASymbolicLinkUninstallsCleanly) {
  struct Case {
    const char* what;
    bool homeIsLink;   // /home -> /data/home
    bool localIsLink;  // ~/.local on another disk
  };
  for (const Case& c :
       std::vector<Case>{{"the home through a link", true, false}, {"~/.local through a link", false, true}}) {
    SCOPED_TRACE(c.what);
    const std::string root = testenv::freshDir("linked-home");
    const std::string real = root + "/data/home";
    fs::create_directories(real);
    std::string home = real;
    if (c.homeIsLink) {
      // In the first case, HOME names the link `<root>/home`. The files end up in
      // `<root>/data/home`, which is why the listings below look at `real`.
      fs::create_directory_symlink(real, root + "/home");
      home = root + "/home";
    }
    const std::string other = root + "/other-disk";
    if (c.localIsLink) {
      fs::create_directories(other + "/local");
      fs::create_directory_symlink(other + "/local", real + "/.local");
    }
    // The root of this `FreshHome` is a different fresh folder from `root` above. Only the home is
    // shared, and the registry file lives in that other root.
    const FreshHome h("linked", home);
    // The default target: the data folder of the linked home.
    const Outcome in = h.run({LM_INSTALLER_PATH, "--unattended"});
    ASSERT_EQ(in.code, 0) << in.err;
    const std::string dir = home + "/.local/share/Tessolar/Lumenmere";
    ASSERT_TRUE(exists(dir + "/Uninstall.exe"));
    EXPECT_TRUE(exists(home + "/Desktop/Lumenmere.desktop"));
    const Outcome out = h.uninstall(dir);
    EXPECT_EQ(out.code, 0) << out.err;
    // Stderr must be empty, not just free of errors, so even warnings about the links fail the
    // case.
    EXPECT_EQ(out.err, "");
    if (c.localIsLink) {
      // `listTree` does not step into directory links. So `.local` shows up as the link itself,
      // and `other` shows that the folder behind it was emptied but kept.
      EXPECT_EQ(listTree(real), (std::vector<std::string>{".local", "Desktop"}));
      EXPECT_EQ(listTree(other), (std::vector<std::string>{"local"}));
    } else {
      EXPECT_EQ(listTree(real), (std::vector<std::string>{"Desktop"}));
    }
    EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
  }
}

// The user's settings before an install that fails, and what must be true
// of them after it.
constexpr const char* kUserLocker =
    "timeout:\t0:10:00\n"
    "mode:\t\tone\n"
    "selected:\t3\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\t  maze -root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\t  superquadrics -root\t\t\t    \\n\\\n"
    "- \t\t\t\t  rocks -root\t\t\t    \\n\\\n"
    "\t\t\t\t  xmatrix -root\t\t\t    \\n\n"
    "\n"
    "pointerPollTime:    0:00:05\n";

// Three ways an install fails at its target. In each one the user's `.xscreensaver`, the home and
// the target must be left exactly as they were. The last two need root for a tmpfs, and the loop
// skips them with a message and goes on to the next case.
TEST(SetupInRealHomesTest, AFailedInstallLeavesTheDesktopAsItWas) {
  struct Case {
    const char* what;
    bool needsRoot;
  };
  for (const Case& c : std::vector<Case>{{"a file where the install folder goes", false},
                                         {"a target on a read-only file system", true},
                                         {"a target on a full disk", true}}) {
    SCOPED_TRACE(c.what);
    const FreshHome h("failing");
    ASSERT_TRUE(testenv::writeFile(h.home + "/.xscreensaver", kUserLocker));
    const std::string games = h.root + "/games";
    std::unique_ptr<TmpfsMount> mount;
    if (c.needsRoot) {
      // The case is chosen by its text: `a target on a full disk` gets a writable 256 KiB tmpfs,
      // and the read-only case gets a 1 MiB tmpfs mounted MS_RDONLY.
      const bool full = std::string(c.what).find("full") != std::string::npos;
      mount = std::make_unique<TmpfsMount>(games, full ? 0 : MS_RDONLY, full ? "size=256k" : "size=1m");
      if (!mount->mounted()) {
        std::fprintf(stderr, "%s: skipped: %s\n", c.what, mount->why().c_str());
        continue;
      }
    } else {
      fs::create_directories(games);
      ASSERT_TRUE(testenv::writeFile(games + "/Lumenmere", "a file of the user's"));
    }
    const auto homeBefore = listTree(h.home);
    const auto gamesBefore = listTree(games);
    const Outcome r = h.install(games);
    // The exit code must be exactly 1, so a crash or a signal, which gives -1 here, counts as a
    // failure.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("The installation failed."), std::string::npos) << r.err;
    if (!c.needsRoot) {
      EXPECT_NE(r.err.find("install folder " + games + "/Lumenmere"), std::string::npos) << r.err;
    }
    // The files that could not be written are named.
    if (std::string(c.what).find("full") != std::string::npos) {
      EXPECT_NE(r.err.find("Not installed: " + games + "/Lumenmere/"), std::string::npos) << r.err;
    }
    // Nothing of it anywhere: no screen saver, menu entries or icon, no
    // uninstaller, the registry and the user's xscreensaver untouched.
    EXPECT_EQ(listTree(h.home), homeBefore);
    EXPECT_EQ(testenv::readFile(h.home + "/.xscreensaver"), kUserLocker);
    EXPECT_EQ(listTree(games), gamesBefore);
    EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
    // The lock file sits beside the registry file, so it is looked for in the root.
    EXPECT_FALSE(exists(h.root + "/registry.reg.lock"));
  }
}

// A reinstall over a working installation runs out of space partway through. The earlier files,
// registry and shortcuts must stay byte for byte, and the installation must still uninstall
// afterwards.
TEST(SetupInRealHomesTest, AReinstallThatFillsTheDiskKeepsTheEarlierInstallation) {
  const FreshHome h("failing-again");
  const std::string games = h.root + "/games";
  TmpfsMount disk(games, 0, "size=64m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const std::string dir = games + "/Lumenmere";
  ASSERT_EQ(h.install(games).code, 0);
  const std::string registry = h.registry();
  const auto homeBefore = listTree(h.home);
  const auto treeBefore = listTree(games);
  const std::string program = testenv::readFile(dir + "/Lumenmere.exe");
  // The disk as full as the installation leaves it, less a little.
  struct statvfs st {};
  ASSERT_EQ(statvfs(games.c_str(), &st), 0);
  // This is the space in use after the first install, and the new limit allows only 16 KiB more.
  // For example, 12,582,912 bytes in use gives `size=12599296`.
  const unsigned long used = (st.f_blocks - st.f_bfree) * st.f_frsize;
  ASSERT_TRUE(disk.remount(0, "size=" + std::to_string(used + 16384)));
  const Outcome r = h.install(games);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("The installation failed."), std::string::npos) << r.err;
  EXPECT_EQ(h.registry(), registry);
  EXPECT_EQ(listTree(h.home), homeBefore);
  EXPECT_EQ(listTree(games), treeBefore);
  EXPECT_EQ(testenv::readFile(dir + "/Lumenmere.exe"), program);
  const Outcome out = h.uninstall(dir);
  EXPECT_EQ(out.code, 0) << out.err;
  // `games` is the mount point, so it stays and `listTree` shows it empty. It does not drop out of
  // the listing the way an ordinary folder made by the install would.
  EXPECT_EQ(listTree(games), std::vector<std::string>{});
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
}

// The uninstall is stopped at its `replay` step, which per `killedAt` happens in the second stage.
// A second uninstall must then finish the job and also clear out what the killed one left in
// TMPDIR.
TEST(SetupInRealHomesTest, AnUninstallKilledHalfWayCanBeRunAgain) {
  const FreshHome h("killed-uninstall");
  const std::string dir = h.root + "/games/Lumenmere";
  ASSERT_EQ(h.install(h.root + "/games").code, 0);
  const Outcome killed = h.killedAt({dir + "/Uninstall.exe", "--unattended", "/uninstall"}, "replay");
  EXPECT_NE(killed.code, 0);
  // Cut short: the uninstaller is still there, and so is the stage copy.
  ASSERT_TRUE(exists(dir + "/Uninstall.exe"));
  // The two entries under TMPDIR are what the killed run left in the temporary folder. The next
  // uninstall must remove both.
  EXPECT_EQ(listTree(h.root + "/tmp").size(), 2u);

  const Outcome again = h.uninstall(dir);
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_FALSE(exists(h.root + "/games"));
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
  EXPECT_EQ(listTree(h.root + "/tmp"), std::vector<std::string>{});
  EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
}

// The install is killed while it extracts, with a partly written member still on disk. A later
// install must replace those partial files, and the uninstall must then leave the target empty.
TEST(SetupInRealHomesTest, AnInstallKilledHalfWayThenRunAgainUninstallsToNothing) {
  const FreshHome h("killed-install");
  const std::string games = h.root + "/games";
  const std::string dir = games + "/Lumenmere";
  const Outcome killed = h.killedAt({LM_INSTALLER_PATH, "--unattended", "--target", games}, "extract");
  EXPECT_NE(killed.code, 0);
  EXPECT_FALSE(partsBelow(games).empty()) << "no member was being written when the install was killed";
  EXPECT_FALSE(exists(dir + "/Uninstall.exe"));

  const Outcome again = h.install(games);
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(partsBelow(games), std::vector<std::string>{});
  const Outcome out = h.uninstall(dir);
  EXPECT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(listTree(games), std::vector<std::string>{});
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
}

// With no target given, the second run installs over the first in the default place. A single
// uninstall must still remove every folder the first run made.
TEST(SetupInRealHomesTest, InstallingTwiceThenUninstallingLeavesNothing) {
  const FreshHome h("twice");
  // The default places: every folder of the first install is made by it.
  const std::string dir = h.home + "/.local/share/Tessolar/Lumenmere";
  ASSERT_EQ(h.run({LM_INSTALLER_PATH, "--unattended"}).code, 0);
  ASSERT_EQ(h.run({LM_INSTALLER_PATH, "--unattended"}).code, 0);
  const Outcome out = h.uninstall(dir);
  EXPECT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
  EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
}

// Installing makes the saver xscreensaver's only choice: mode one, selected 0, and one
// `Lumenmere.scr` entry even after two installs. Every other line of the user's stays, and
// uninstalling puts the file back exactly. The apostrophe case puts a `'` in the saver's path
// through the home folder's name.
TEST(SetupInRealHomesTest, TheUsersXscreensaverChoiceComesBack) {
  struct Case {
    const char* what;
    bool reinstall;
    const char* homeName;  // the screen saver's folder is in the home
  };
  for (const Case& c : std::vector<Case>{{"one install", false, "home"},
                                         {"installed twice", true, "home"},
                                         {"an apostrophe in the screen saver's path", false, "O'Brien"}}) {
    SCOPED_TRACE(c.what);
    const std::string root = testenv::freshDir("locker-home");
    const FreshHome h("locker", root + "/" + c.homeName);
    ASSERT_TRUE(testenv::writeFile(h.home + "/.xscreensaver", kUserLocker));
    const std::string dir = h.root + "/games/Lumenmere";
    ASSERT_EQ(h.install(h.root + "/games").code, 0);
    if (c.reinstall) {
      ASSERT_EQ(h.install(h.root + "/games").code, 0);
    }
    const std::string with = testenv::readFile(h.home + "/.xscreensaver");
    EXPECT_NE(with.find("mode:\t\tone\n"), std::string::npos) << with;
    EXPECT_NE(with.find("selected:\t\t0\n"), std::string::npos) << with;
    // `find` equal to `rfind` rules out a second copy of the entry added by the reinstall.
    EXPECT_EQ(with.find("Lumenmere.scr"), with.rfind("Lumenmere.scr")) << with;
    // Every line of the user's is still there as it was.
    for (size_t start = 0, nl; (nl = std::string_view(kUserLocker).find('\n', start)) != std::string::npos;
         start = nl + 1) {
      // `rfind(prefix, 0) == 0` is a starts-with test. The `mode:` and `selected:` lines are the
      // two the installer is expected to change, so they are skipped.
      const std::string line(kUserLocker + start, nl - start);
      if (line.rfind("mode:", 0) == 0 || line.rfind("selected:", 0) == 0) continue;
      EXPECT_NE(with.find(line + "\n"), std::string::npos) << line;
    }
    ASSERT_EQ(h.uninstall(dir).code, 0);
    EXPECT_EQ(testenv::readFile(h.home + "/.xscreensaver"), kUserLocker);
  }
}

// When `<target>/Lumenmere` is a link to another folder, the whole install is refused. Nothing is
// written through the link, nothing goes into the home and the registry gets nothing.
TEST(SetupInRealHomesTest, ATargetThatIsASymbolicLinkIsRefusedWhole) {
  const FreshHome h("linked-target");
  const std::string elsewhere = h.root + "/elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(h.root + "/games");
  fs::create_directory_symlink(elsewhere, h.root + "/games/Lumenmere");
  const auto homeBefore = listTree(h.home);
  const Outcome r = h.install(h.root + "/games");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(listTree(elsewhere), std::vector<std::string>{});
  EXPECT_EQ(listTree(h.home), homeBefore);
  EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos);
}

// With two installations in the same home, removing the older one keeps what the newer one set up.
// The newer one wrote the shared desktop icon and registry key last, and they must stay byte for
// byte until it is removed too.
TEST(SetupInRealHomesTest, UninstallingOneOfTwoInstallationsLeavesTheOthersPlaces) {
  const FreshHome h("two");
  const std::string first = h.root + "/first/Lumenmere";
  const std::string second = h.root + "/second/Lumenmere";
  ASSERT_EQ(h.install(h.root + "/first").code, 0);
  ASSERT_EQ(h.install(h.root + "/second").code, 0);
  // These snapshots come after the second install, so they show the shortcuts and registry as the
  // second one left them.
  const auto homeWithSecond = listTree(h.home);
  const std::string registryWithSecond = h.registry();

  // The first one goes: its own folder only.
  const Outcome out = h.uninstall(first);
  EXPECT_EQ(out.code, 0) << out.err;
  EXPECT_FALSE(exists(h.root + "/first"));
  EXPECT_EQ(listTree(h.home), homeWithSecond);
  EXPECT_EQ(h.registry(), registryWithSecond);
  EXPECT_TRUE(fileHolds(h.home + "/Desktop/Lumenmere.desktop", second));

  // The second one takes everything.
  const Outcome last = h.uninstall(second);
  EXPECT_EQ(last.code, 0) << last.err;
  EXPECT_FALSE(exists(h.root + "/second"));
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
  EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
}

// The registry path names a folder, so the key cannot be written. The run must fail, and its
// message must name both the key and the path.
TEST(SetupInRealHomesTest, AnUnattendedInstallThatCantRecordItselfFails) {
  FreshHome h("home-registry");
  // A folder where the registry file should be: nothing can be recorded.
  const std::string folder = h.root + "/registry-folder";
  fs::create_directories(folder);
  // Not made the default screen saver either, so that the registry is the
  // one thing that fails.
  const Outcome in = h.run({LM_INSTALLER_PATH, "--unattended", "--no-default", "--target", h.root + "/games"},
                           {{"LUMENMERE_REGISTRY", folder}});
  EXPECT_NE(in.code, 0) << in.err;
  EXPECT_NE(in.err.find("could not record the key Software\\Tessolar\\Lumenmere in the registry"), std::string::npos)
      << in.err;
  EXPECT_NE(in.err.find(folder), std::string::npos) << in.err;
}

// Each run takes the lock file beside the registry and removes it again, but only if that run
// created it.
TEST(SetupInRealHomesTest, ARunLeavesNoRegistryLockFileBehind) {
  const FreshHome h("lock");
  const std::string dir = h.root + "/games/Lumenmere";
  ASSERT_EQ(h.install(h.root + "/games").code, 0);
  EXPECT_FALSE(exists(h.root + "/registry.reg.lock"));
  ASSERT_EQ(h.uninstall(dir).code, 0);
  EXPECT_FALSE(exists(h.root + "/registry.reg.lock"));
  // One that was there before a run stays: someone else's.
  ASSERT_TRUE(testenv::writeFile(h.root + "/registry.reg.lock", ""));
  // The empty lock file written above does not stop an install. Per the expectation below, the run
  // leaves it in place.
  ASSERT_EQ(h.install(h.root + "/games").code, 0);
  EXPECT_TRUE(exists(h.root + "/registry.reg.lock"));
}

// Waits until the run `c` says it stopped at `step` (LUMENMERE_SETUP_PAUSE_AT).
bool pausedAt(Child& c, const std::string& step) {
  // `waitUntil` may also return because the run ended. The second search tells a real pause apart
  // from a run that exited or crashed before it reached `step`.
  return testenv::waitUntil(
             [&] { return c.err().find("setup: paused at " + step) != std::string::npos || !c.running(); },
             std::chrono::seconds(120)) &&
         c.err().find("setup: paused at " + step) != std::string::npos;
}

// While a reinstall is paused in its extract step, any other run must exit with 1 and the message
// before it changes anything. That covers an install into the same folder, an install into another
// folder, and the uninstaller.
TEST(SetupInRealHomesTest, ARunWhileAnotherIsInProgressIsRefusedAndChangesNothing) {
  const FreshHome h("one-at-a-time");
  const std::string games = h.root + "/games";
  const std::string dir = games + "/Lumenmere";
  ASSERT_EQ(h.install(games).code, 0);
  // A reinstall held half way through its files.
  Env paused = h.env;
  paused.push_back({"LUMENMERE_SETUP_PAUSE_AT", "extract"});
  // The child is held through a `unique_ptr` so that `reset()` below can end it at a chosen point.
  // `~Child` sends SIGKILL to its process group and reaps it.
  auto reinstall =
      std::make_unique<Child>(std::vector<std::string>{LM_INSTALLER_PATH, "--unattended", "--target", games}, paused,
                              h.root, testenv::freshDir("run"));
  ASSERT_TRUE(pausedAt(*reinstall, "extract")) << reinstall->err();
  // These snapshots are taken during the pause, so they include whatever the paused reinstall has
  // written so far. Each refused run must leave exactly that.
  const auto before = listTree(h.root);
  const std::string registry = h.registry();
  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  for (const Case& c : std::vector<Case>{
           {"an install into the same folder", {LM_INSTALLER_PATH, "--unattended", "--target", games}},
           {"an install into another folder", {LM_INSTALLER_PATH, "--unattended", "--target", h.root + "/other"}},
           {"the uninstaller", {dir + "/Uninstall.exe", "--unattended", "/uninstall"}},
       }) {
    SCOPED_TRACE(c.what);
    const Outcome r = h.run(c.argv);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("another run of the Lumenmere installer is in progress"), std::string::npos) << r.err;
    EXPECT_EQ(listTree(h.root), before);
    EXPECT_EQ(h.registry(), registry);
  }
  reinstall.reset();  // killed where it stood
  // After the paused run is killed, a fresh install must be able to take the lock and go through,
  // and the uninstall must then leave nothing.
  ASSERT_EQ(h.install(games).code, 0);
  const Outcome out = h.uninstall(dir);
  EXPECT_EQ(out.code, 0) << out.err;
  EXPECT_FALSE(exists(games));
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
}

// A baseline install alone records what a complete installation looks like. Then two installs
// start together, in ten rounds of fresh homes. Either both succeed, or the loser exits with 1 and
// the in-progress message; in both cases the result must match the baseline.
TEST(SetupInRealHomesTest, TwoInstallsAtOnceNeverUndoEachOther) {
  // What one install alone leaves: the home's tree and the installation's.
  std::vector<std::string> homeInstalled, treeInstalled;
  {
    const FreshHome h("alone");
    ASSERT_EQ(h.run({LM_INSTALLER_PATH, "--unattended"}).code, 0);
    homeInstalled = listTree(h.home);
    treeInstalled = listTree(h.home + "/.local/share/Tessolar/Lumenmere");
    ASSERT_FALSE(treeInstalled.empty());
  }
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const FreshHome h("at-once");
    // The default places: every folder of the installation is made by it.
    const std::string dir = h.home + "/.local/share/Tessolar/Lumenmere";
    std::vector<std::unique_ptr<Child>> runs;
    // Both children start before either is waited for, so their runs can overlap.
    for (int i = 0; i < 2; ++i)
      runs.push_back(std::make_unique<Child>(std::vector<std::string>{LM_INSTALLER_PATH, "--unattended"}, h.env, h.root,
                                             testenv::freshDir("run")));
    int succeeded = 0;
    for (auto& run : runs) {
      ASSERT_TRUE(run->wait(120));
      if (run->exitCode() == 0) {
        ++succeeded;
      } else {
        EXPECT_EQ(run->exitCode(), 1) << run->err();
        EXPECT_NE(run->err().find("another run of the Lumenmere installer is in progress"), std::string::npos)
            << run->err();
      }
    }
    // One of them at least has the installation to itself, and whichever
    // said it installed left the installation whole.
    EXPECT_GE(succeeded, 1);
    EXPECT_EQ(listTree(h.home), homeInstalled);
    EXPECT_EQ(listTree(dir), treeInstalled);
    EXPECT_NE(h.registry().find("\"installdir\"=\"" + dir + "\""), std::string::npos) << h.registry();
    const Outcome out = h.uninstall(dir);
    EXPECT_EQ(out.code, 0) << out.err;
    EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
    EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
    // Stops after the first failing round, so its messages are not buried under the rounds that
    // follow.
    if (HasFailure()) break;
  }
}

// The registry file writes a backslash of a value as two.
std::string registryText(std::string value) {
  // Each found backslash gets a second one in front of it, and the search resumes two places on,
  // past both. For example, `a\b` (3 characters) gains a backslash at index 1 and becomes `a\\b`;
  // the next search starts at 3 and finds none.
  for (size_t at = 0; (at = value.find('\\', at)) != std::string::npos; at += 2) value.insert(at, 1, '\\');
  return value;
}

// A backslash in the target is kept as part of a folder name and is never treated as a separator.
// So `games/x\Lumenmere` is a new folder of its own, and the user's `games/Lumenmere` next to it
// is left alone.
TEST(SetupInRealHomesTest, ABackslashInTheTargetIsPartOfAFolderName) {
  const FreshHome h("backslash");
  const std::string games = h.root + "/games";
  // The neighbour a split at the backslash would name, with a file of the
  // user's that an installation would overwrite.
  fs::create_directories(games + "/Lumenmere");
  ASSERT_TRUE(testenv::writeFile(games + "/Lumenmere/license.txt", "the user's own"));
  const std::string target = games + "/x\\Lumenmere";
  const Outcome in = h.install(target);
  ASSERT_EQ(in.code, 0) << in.err;
  // The folder named "x\Lumenmere" is not the title: the title is added.
  const std::string dir = target + "/Lumenmere";
  EXPECT_TRUE(exists(dir + "/Uninstall.exe"));
  EXPECT_TRUE(exists(dir + "/license.txt"));
  EXPECT_EQ(listTree(games + "/Lumenmere"), std::vector<std::string>{"license.txt"});
  EXPECT_EQ(testenv::readFile(games + "/Lumenmere/license.txt"), "the user's own");
  // The registry and the shortcuts name the place the files are in.
  EXPECT_NE(h.registry().find("\"installdir\"=\"" + registryText(dir) + "\""), std::string::npos) << h.registry();
  // The desktop entry is read back with the platform's own shortcut parser. This checks the
  // program path and working folder it yields, not just the text in the file.
  const std::optional<platform::ShellLink> icon = platform::readShortcut(h.home + "/Desktop/Lumenmere.desktop");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->target, dir + "/Lumenmere.exe");
  EXPECT_EQ(icon->workingDirectory, dir);

  const Outcome out = h.uninstall(dir);
  EXPECT_EQ(out.code, 0) << out.err;
  EXPECT_EQ(listTree(games), (std::vector<std::string>{"Lumenmere", "Lumenmere/license.txt"}));
  EXPECT_EQ(testenv::readFile(games + "/Lumenmere/license.txt"), "the user's own");
  EXPECT_EQ(listTree(h.home), (std::vector<std::string>{"Desktop"}));
  EXPECT_EQ(h.registry().find("Lumenmere"), std::string::npos) << h.registry();
}

// With no usable HOME, the installer must exit with 1 before it writes anything. That holds even
// when a target is given, and it includes not falling back to `/` or `/tmp`.
TEST(SetupInRealHomesTest, NoHomeIsRefusedBeforeAnythingIsWritten) {
  // What a fall-back to the root or the shared temporary folder would make.
  const std::vector<std::string> fallbacks = {"/.local",  "/.config",    "/.xscreensaver",
                                              "/Desktop", "/tmp/.local", "/tmp/.config"};
  std::vector<std::string> present;
  // These fallback paths are recorded before the runs, so any that already existed on the machine
  // are not counted against the installer.
  for (const std::string& p : fallbacks)
    if (exists(p)) present.push_back(p);
  struct Case {
    const char* what;
    std::vector<std::string> argv;
  };
  // An empty HOME is set through env(1): an empty value in a test's
  // environment takes the variable out.
  for (const Case& c : std::vector<Case>{
           {"HOME unset", {LM_INSTALLER_PATH, "--unattended"}},
           {"HOME empty", {"/usr/bin/env", "HOME=", LM_INSTALLER_PATH, "--unattended"}},
           {"HOME unset, a target given", {LM_INSTALLER_PATH, "--unattended", "--target", "@ROOT@/games"}},
       }) {
    SCOPED_TRACE(c.what);
    const FreshHome h("no-home");
    std::vector<std::string> argv = c.argv;
    for (std::string& a : argv)
      if (a.rfind("@ROOT@", 0) == 0) a = h.root + a.substr(6);
    const auto before = listTree(h.root);
    // Every empty value here unsets its variable. LUMENMERE_REGISTRY is unset as well, so the
    // registry's place has to come from the missing home.
    const Outcome r = h.run(argv, {{"HOME", ""},
                                   {"XDG_CONFIG_HOME", ""},
                                   {"XDG_DATA_HOME", ""},
                                   {"XDG_CACHE_HOME", ""},
                                   {"LUMENMERE_REGISTRY", ""}});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("No home folder is known: HOME is"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listTree(h.root), before);
    std::vector<std::string> now;
    for (const std::string& p : fallbacks)
      if (exists(p)) now.push_back(p);
    EXPECT_EQ(now, present);
  }
}

// Two ways a run ends early. A kill during extraction must leave no registry lock, and a failed
// install using the default registry place must leave the home's listing as it was.
TEST(SetupInRealHomesTest, AKilledOrFailedInstallLeavesNoLockFileAndNoEmptyFolder) {
  {
    SCOPED_TRACE("killed");
    const FreshHome h("killed-lock");
    const Outcome killed = h.killedAt({LM_INSTALLER_PATH, "--unattended", "--target", h.root + "/games"}, "extract");
    EXPECT_NE(killed.code, 0);
    EXPECT_FALSE(exists(h.root + "/registry.reg.lock"));
    ASSERT_EQ(h.install(h.root + "/games").code, 0);
    ASSERT_EQ(h.uninstall(h.root + "/games/Lumenmere").code, 0);
    EXPECT_FALSE(exists(h.root + "/registry.reg.lock"));
  }
  {
    SCOPED_TRACE("failed, the registry in the home's configuration folder");
    const FreshHome h("failed-config");
    const std::string games = h.root + "/games";
    fs::create_directories(games);
    ASSERT_TRUE(testenv::writeFile(games + "/Lumenmere", "a file of the user's"));
    const auto before = listTree(h.home);
    // Unsetting LUMENMERE_REGISTRY puts the registry in its default place, which per the scope's
    // text is the home's configuration folder. The home's listing then has to show that no file or
    // folder was left there.
    const Outcome r = h.install(games, {{"LUMENMERE_REGISTRY", ""}});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(listTree(h.home), before);
  }
}

}  // namespace
