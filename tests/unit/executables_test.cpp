// Programs that come as executables: `basrt FILE` runs the image at the end
// of a PE file (made here by tests/unit/pe_fixture.h) or of one of our
// bundles; files that carry no image are refused with one message; `bas
// dis`, `bas extract` and `bas run` take executables; the icon group of a PE
// file becomes an icon file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/executable.h"
#include "engine/image.h"
#include "engine/launcher.h"
#include "tests/unit/pe_fixture.h"
#include "tools/asm.h"
#include "tools/progtest.h"

namespace {

namespace fs = std::filesystem;

// The engine binary's path is fixed at build time, and the bas tool is expected in the same
// directory.
const std::string kEngine = BASRT_ENGINE;
const std::string kBas = fs::path(BASRT_ENGINE).parent_path() / "bas";

// status is the raw waitpid status, decoded by exitCode; out and err hold what the child wrote to
// stdout and stderr.
struct Result {
  int status = -1;
  std::string out, err;
};

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the bytes to path, replacing any existing file.
void spit(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A scratch directory per test, removed at the end.
class Executables : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/basexe-XXXXXX";
    // mkdtemp fills in the X's in place, so tmpl names the new directory afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  // Removes the directory and everything the test wrote into it.
  void TearDown() override { fs::remove_all(dir); }

  // Runs argv in the scratch directory on the offscreen platform.
  Result run(std::vector<std::string> argv) {
    Result r;
    const std::string out = dir + "/.out", err = dir + "/.err";
    // In the child, stdin comes from /dev/null and stdout and stderr go to files in the scratch
    // directory. The parent reads those files back.
    pid_t pid = fork();
    if (pid == 0) {
      // Exit codes 126 and 127 mark a child that could not change directory or could not exec.
      if (chdir(dir.c_str()) != 0) _exit(126);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      std::vector<char*> args;
      // execv takes mutable char pointers, taken here from the child's copy of argv. args[0] must
      // be a path because execv does not search PATH.
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv failed.
      _exit(127);
    }
    // The files are read only after the child has exited, so they hold all of its output.
    waitpid(pid, &r.status, 0);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // -1 when the child did not exit normally, for example when killed by a signal.
  static int exitCode(const Result& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

  std::string dir;
};

// A failed assembly fails the current test but still returns r.image.
std::vector<uint8_t> assemble(const std::string& src) {
  bas::AsmResult r = bas::assemble(src, "test.basm");
  EXPECT_TRUE(r.ok) << r.error;
  return r.image;
}

// Says how it runs, then prints its command line.
const char* kShowCommandLine = R"(
.main
  RUNWAIT {"sh -c \"echo mode " STR {ISCONSOLE} + "\"" +}
  PRINT {STR {CMDARGCOUNT}} 1
  PRINT {"[" CMDARG {0} + "]" +} 1
  PRINT {"[" CMDARG {1} + "]" +} 1
  PRINT {"[" CMDARG {2} + "]" +} 1
)";

// Entry 0 of the program's command line must be the executable's path, not the engine's, and the
// later arguments keep their spaces.
TEST_F(Executables, PeFileRunsWithItsPathAsEntryZero) {
  const std::string exe = dir + "/prog.exe";
  spit(exe, pefixture::withImage(pefixture::peFile(), assemble(kShowCommandLine)));
  Result r = run({kEngine, exe, "a", "b c"});
  EXPECT_EQ(exitCode(r), 0) << r.err;
  EXPECT_NE(r.out.find("mode 1"), std::string::npos) << r.out;
  // PRINT ends its lines with \r\n.
  EXPECT_NE(r.out.find("[" + exe + "]\r\n[a]\r\n[b c]"), std::string::npos) << r.out;
}

// Given a relative name from inside the scratch directory, entry 0 must still be the absolute
// path.
TEST_F(Executables, RelativeNameBecomesAbsolute) {
  spit(dir + "/prog.exe", pefixture::withImage(pefixture::peFile(), assemble(kShowCommandLine)));
  Result r = run({kEngine, "./prog.exe"});
  EXPECT_NE(r.out.find("[" + dir + "/prog.exe]"), std::string::npos) << r.out;
}

// The rows show the PE subsystem field choosing the mode: 3 and 9 run as console, 2 as windowed.
// --console and --windowed override it, and the engine named with a trailing "w" runs subsystem 3
// windowed.
TEST_F(Executables, SubsystemChoosesConsoleOrWindowed) {
  struct Case {
    uint16_t subsystem;
    std::vector<std::string> before;  // engine options before FILE
    bool windowedEngine;
    const char* mode;
  } cases[] = {
      {3, {}, false, "mode 1"},          {2, {}, false, "mode 0"},
      {9, {}, false, "mode 1"},          {2, {"--console"}, false, "mode 1"},
      {3, {"--windowed"}, false, "mode 0"}, {3, {}, true, "mode 0"},
  };
  for (const Case& c : cases) {
    pefixture::Options o;
    o.subsystem = c.subsystem;
    const std::string exe = dir + "/prog.exe";
    spit(exe, pefixture::withImage(pefixture::peFile(o), assemble(kShowCommandLine)));
    // The windowed engine's path is the engine's path with "w" appended.
    std::vector<std::string> argv = {c.windowedEngine ? kEngine + "w" : kEngine};
    argv.insert(argv.end(), c.before.begin(), c.before.end());
    argv.push_back(exe);
    Result r = run(argv);
    EXPECT_NE(r.out.find(c.mode), std::string::npos)
        << "subsystem " << c.subsystem << " windowed engine " << c.windowedEngine << ": " << r.out << r.err;
  }
}

// A windowed program's windows carry its executable's icon, all sizes in
// one; a damaged resource directory costs the icon with a warning, not the run.
TEST_F(Executables, WindowedProgramTakesTheIconOfItsExecutable) {
  struct Case {
    bool icon, damaged;
    const char* iconLine;  // what the window system says it was given
    const char* warning;
  } cases[] = {
      {true, false, "icon 16x16 32x32", nullptr},
      {false, false, nullptr, nullptr},
      {false, true, nullptr, "the resource directory is damaged; the program runs with the default icon"},
  };
  // Set in this process so that every forked engine inherits it; it is unset after the loop so
  // later tests do not see it.
  setenv("BASRT_TEST_PRESS", "OK", 1);
  for (const Case& c : cases) {
    pefixture::Options o;
    o.subsystem = 2;
    o.icon = c.icon;
    o.damagedResources = c.damaged;
    const std::string exe = dir + "/prog.exe";
    spit(exe, pefixture::withImage(pefixture::peFile(o), assemble(".main\n  SHOWMESSAGE {\"hi\"}\n")));
    Result r = run({kEngine, exe});
    EXPECT_EQ(exitCode(r), 0) << r.err;
    // The dialog line, titled with the executable's name without its extension, shows the program
    // ran.
    EXPECT_NE(r.err.find("dialog \"prog\""), std::string::npos) << r.err;  // it ran
    // An icon line counts only at the start of stderr or at the start of one of its lines, not
    // inside another message.
    const bool saysIcon = r.err.rfind("icon ", 0) == 0 || r.err.find("\nicon ") != std::string::npos;
    EXPECT_EQ(saysIcon, c.iconLine != nullptr) << r.err;
    if (c.iconLine) {
      EXPECT_NE(r.err.find(c.iconLine), std::string::npos) << r.err;
    }
    if (c.warning) {
      // The warning is prefixed with the executable's path.
      EXPECT_NE(r.err.find(std::string(exe) + ": " + c.warning), std::string::npos) << r.err;
    }
  }
  unsetenv("BASRT_TEST_PRESS");
}

// bundle writes one executable from the engine and the image. Handed to the engine as FILE, it
// runs with its own path as entry 0.
TEST_F(Executables, BundleGivenToTheEngineRunsAsItself) {
  const std::string exe = dir + "/prog";
  std::string err;
  ASSERT_TRUE(bas::bundle(assemble(kShowCommandLine), kEngine, exe, err)) << err;
  Result r = run({kEngine, exe, "x"});
  EXPECT_EQ(exitCode(r), 0) << r.err;
  EXPECT_NE(r.out.find("[" + exe + "]\r\n[x]"), std::string::npos) << r.out;
}

TEST_F(Executables, FilesWithoutAProgramAreRefused) {
  const std::vector<uint8_t> hello = assemble(".main\n  PRINT {\"ran\"} 1\n");
  const std::vector<uint8_t> pe = pefixture::peFile();
  // Appends a 32-bit little-endian length, so the file ends in a length that points at no valid
  // image. For sections.exe the claimed image would start at byte 8, inside the PE itself.
  auto trailer = [](std::vector<uint8_t> f, uint32_t n) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(n >> (8 * i)));
    return f;
  };
  // withImage appends this copy correctly, so only the check of block lengths inside the image can
  // catch it.
  std::vector<uint8_t> overrun = hello;
  overrun[1] = 0xFF;  // the data block's length runs past the image
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"tiny.exe", {'M', 'Z'}, "no program image at the end of the file"},
      {"bare.exe", pe, "no program image at the end of the file"},
      {"zero.exe", trailer(pe, 0), "no program image at the end of the file"},
      {"long.exe", trailer(pe, 1u << 30), "exceeds the file"},
      {"sections.exe", trailer(pe, static_cast<uint32_t>(pe.size() - 8)), "own sections"},
      {"overrun.exe", pefixture::withImage(pe, overrun), "damaged (a block runs past its end)"},
      {"text.txt", {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}, "not an executable"},
  };
  // Each refusal must exit 1, write nothing on stdout, and write exactly one stderr line that
  // starts with the file's path.
  for (const Case& c : cases) {
    const std::string file = dir + "/" + c.name;
    spit(file, c.bytes);
    Result r = run({kEngine, file});
    EXPECT_EQ(exitCode(r), 1) << c.name;
    EXPECT_EQ(r.err.rfind(file + ": ", 0), 0u) << c.name << ": names the file: " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    // The only newline is the last character.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line: " << r.err;
    EXPECT_EQ(r.out, "") << c.name;
  }
  // A missing file is refused the same way, with the system's error text.
  Result missing = run({kEngine, dir + "/missing.exe"});
  EXPECT_EQ(exitCode(missing), 1);
  EXPECT_NE(missing.err.find("missing.exe: No such file"), std::string::npos) << missing.err;
}

TEST_F(Executables, ShortMainCodeIsAValidProgram) {
  // Main code of 4 bytes or fewer runs nothing and is no error.
  const std::string exe = dir + "/short.exe";
  // withImage appends these seven bytes as the program image.
  spit(exe, pefixture::withImage(pefixture::peFile(), {30, 4, 0, 0, 0, 1, 2}));
  Result r = run({kEngine, exe});
  EXPECT_EQ(exitCode(r), 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// Checks that extract gives back the exact image, dis reports where the image starts, and run
// passes arguments as the engine does.
TEST_F(Executables, BasToolsTakeExecutables) {
  const std::vector<uint8_t> image = assemble(kShowCommandLine);
  const std::string exe = dir + "/prog.exe", img = dir + "/prog.img";
  const std::vector<uint8_t> pe = pefixture::peFile();
  spit(exe, pefixture::withImage(pe, image));

  Result x = run({kBas, "extract", exe, "-o", img});
  EXPECT_EQ(exitCode(x), 0) << x.err;
  const std::string extracted = slurp(img);
  EXPECT_EQ(extracted, std::string(image.begin(), image.end()));

  Result d = run({kBas, "dis", exe});
  EXPECT_EQ(exitCode(d), 0) << d.err;
  // The image was appended right after the PE bytes, so it starts at pe.size(). rfind at 0
  // requires that heading to be the first output line.
  EXPECT_EQ(d.out.rfind("; image found at byte " + std::to_string(pe.size()) + " of " + exe, 0), 0u) << d.out;
  EXPECT_NE(d.out.find("RUNWAIT"), std::string::npos);

  Result r = run({kBas, "run", exe, "a", "b c"});
  EXPECT_EQ(exitCode(r), 0) << r.err;
  EXPECT_NE(r.out.find("[" + exe + "]\r\n[a]\r\n[b c]"), std::string::npos) << r.out;

  // An extracted image on its own is not an executable, so extract refuses it.
  Result notExe = run({kBas, "extract", img, "-o", dir + "/again.img"});
  EXPECT_EQ(exitCode(notExe), 1);
  EXPECT_NE(notExe.err.find("not an executable"), std::string::npos) << notExe.err;

  Result bad = run({kBas, "dis", dir + "/bare.exe"});
  EXPECT_EQ(exitCode(bad), 1);
}

// The caller starts the sibling by relative name from the scratch directory and waits, so "back"
// must follow the sibling's line.
TEST_F(Executables, ProgramsStartSiblingExecutablesThroughTheEngine) {
  spit(dir + "/sibling.exe", pefixture::withImage(pefixture::peFile(),
                                                  assemble(".main\n  PRINT {\"sibling \" CMDARG {1} +} 1\n")));
  const std::vector<uint8_t> caller = assemble(".main\n  RUNWAIT {\"sibling.exe x\"}\n  PRINT {\"back\"} 1\n");
  spit(dir + "/caller.exe", pefixture::withImage(pefixture::peFile(), caller));
  Result r = run({kEngine, dir + "/caller.exe"});
  EXPECT_EQ(r.out, "sibling x\r\nback\r\n") << r.err;
  // From a bundle, which carries a program of its own.
  std::string err;
  // The same caller, bundled and run directly rather than through the engine, must start the
  // sibling the same way.
  ASSERT_TRUE(bas::bundle(caller, kEngine, dir + "/caller", err)) << err;
  Result b = run({dir + "/caller"});
  EXPECT_EQ(b.out, "sibling x\r\nback\r\n") << b.err;
}

// With the handler registered, ./prog.exe runs as any program does. Only
// where binfmt_misc is mounted and writable (root), and no handler of ours is
// registered already; registering is machine-wide, so the test removes it.
TEST_F(Executables, BinfmtHandlerRunsExecutablesDirectly) {
  const std::string binfmt = "/proc/sys/fs/binfmt_misc/";
  if (access((binfmt + "register").c_str(), W_OK) != 0 || fs::exists(binfmt + "basrt")) {
    GTEST_SKIP() << "binfmt_misc is not writable here";
  }
  const std::string exe = dir + "/prog.exe";
  spit(exe, pefixture::withImage(pefixture::peFile(), assemble(kShowCommandLine)));
  // The kernel runs the file through the handler only if it has execute permission.
  fs::permissions(exe, fs::perms::owner_all);
  ASSERT_EQ(exitCode(run({kBas, "binfmt", "install"})), 0);
  Result r = run({exe, "a", "b c"});
  // The handler is removed before r is checked, so a failed expectation does not leave it
  // registered machine-wide.
  Result removed = run({kBas, "binfmt", "remove"});
  EXPECT_EQ(exitCode(removed), 0) << removed.err;
  EXPECT_FALSE(fs::exists(binfmt + "basrt"));
  EXPECT_EQ(exitCode(r), 0) << r.err;
  EXPECT_NE(r.out.find("[" + exe + "]\r\n[a]\r\n[b c]"), std::string::npos) << r.out << r.err;
}

// An attached image, in a PE or a bundle, runs as an image. A PE without one goes to Wine only
// when the second argument is true. Anything else, a missing file included, is refused.
TEST_F(Executables, LauncherDecision) {
  const std::vector<uint8_t> pe = pefixture::peFile();
  spit(dir + "/prog.exe", pefixture::withImage(pe, assemble(kShowCommandLine)));
  // The bare PE, with no image appended.
  spit(dir + "/other.exe", pe);
  spit(dir + "/notes.txt", {'h', 'i', 0, 0, 0, 0});
  std::string err;
  ASSERT_TRUE(bas::bundle(assemble(kShowCommandLine), kEngine, dir + "/bundle", err)) << err;
  struct Case {
    const char* name;
    bool wine;
    bas::Launch expected;
  } cases[] = {
      {"prog.exe", false, bas::Launch::Image}, {"prog.exe", true, bas::Launch::Image},
      {"bundle", true, bas::Launch::Image},    {"other.exe", true, bas::Launch::Wine},
      {"other.exe", false, bas::Launch::Refuse}, {"notes.txt", true, bas::Launch::Refuse},
      {"missing.exe", true, bas::Launch::Refuse},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bas::launchDecision(dir + "/" + c.name, c.wine), c.expected) << c.name << " wine " << c.wine;
  // The launcher runs the program in its folder when a file manager starts it.
  Result r = run({fs::path(kEngine).parent_path() / "basrt-launch", "--in-folder", dir + "/prog.exe", "x"});
  EXPECT_EQ(exitCode(r), 0) << r.err;
  EXPECT_NE(r.out.find("[" + dir + "/prog.exe]\r\n[x]"), std::string::npos) << r.out;
}

// --- Headers and icons, read in process ---

struct OpenFixture {
  // Writes the bytes to a fresh temporary file and keeps it open. The in-process readers use fd,
  // and the destructor closes and deletes the file.
  std::string path;
  int fd = -1;
  explicit OpenFixture(const std::vector<uint8_t>& bytes) {
    char tmpl[] = "/tmp/baspe-XXXXXX";
    fd = mkstemp(tmpl);
    path = tmpl;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~OpenFixture() {
    close(fd);
    unlink(path.c_str());
  }
};

TEST(ExecutableHeaders, PeSectionsSubsystemAndIcon) {
  pefixture::Options o;
  o.subsystem = 2;
  std::vector<uint8_t> pe = pefixture::peFile(o);
  OpenFixture f(pe);
  // Nothing is appended to this PE, so the end of its contents is the whole file.
  bas::ExecutableInfo info = bas::readExecutableInfo(f.fd, pe.size());
  EXPECT_EQ(info.kind, bas::FileKind::Pe);
  EXPECT_TRUE(info.headersRead);
  EXPECT_EQ(info.contentsEnd, pe.size());
  EXPECT_EQ(info.subsystem, 2);
  // Preset to true so the test shows that peIconFile clears it.
  bool damaged = true;
  std::vector<uint8_t> ico = bas::peIconFile(f.fd, info, damaged);
  EXPECT_FALSE(damaged);
  // At least the 6-byte header and two 16-byte directory entries.
  ASSERT_GE(ico.size(), 6u + 32);
  EXPECT_EQ(ico[2], 1);  // an icon file
  EXPECT_EQ(ico[4], 2);  // two images
  // The first byte of each entry is the width: 16, then 32.
  EXPECT_EQ(ico[6], 16);
  EXPECT_EQ(ico[6 + 16], 32);
  const std::vector<uint8_t> small = pefixture::iconImage(16, 0xFF0000FF);
  // The first image's offset, read from its entry's little-endian field; three bytes cover these
  // small files.
  uint32_t at = ico[18] | ico[19] << 8 | ico[20] << 16;
  ASSERT_LE(at + small.size(), ico.size());
  // The 16x16 image must be copied byte for byte.
  EXPECT_TRUE(std::equal(small.begin(), small.end(), ico.begin() + at));
}

TEST(ExecutableHeaders, NoIconAndDamagedResources) {
  pefixture::Options none;
  none.icon = false;
  std::vector<uint8_t> plain = pefixture::peFile(none);
  OpenFixture f(plain);
  bool damaged = true;
  // A PE without an icon gives an empty result and clears damaged, so a missing icon is not
  // damage.
  EXPECT_TRUE(bas::peIconFile(f.fd, bas::readExecutableInfo(f.fd, plain.size()), damaged).empty());
  EXPECT_FALSE(damaged);

  pefixture::Options bad;
  bad.damagedResources = true;
  std::vector<uint8_t> broken = pefixture::peFile(bad);
  OpenFixture g(broken);
  EXPECT_TRUE(bas::peIconFile(g.fd, bas::readExecutableInfo(g.fd, broken.size()), damaged).empty());
  // A damaged resource directory also gives an empty result, but sets damaged.
  EXPECT_TRUE(damaged);
}

TEST(ExecutableHeaders, TheEngineItselfCarriesNoImage) {
  // The engine binary is itself an executable with no image attached.
  EXPECT_FALSE(bas::carriesImage(kEngine));
}

}  // namespace
