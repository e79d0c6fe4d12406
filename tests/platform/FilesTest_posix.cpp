// The durable save where POSIX has more to say: permission bits and the umask, symbolic links, FIFOs,
// the file-size limit and a folder closed to new files.
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/FilesTestSupport.h"
#include "tests/support/DropRoot.h"
#include "tests/support/RunInChild.h"

namespace td::test {
namespace {

// The mask drops the file type and keeps the permission, set-id and sticky bits. stat follows
// links, so a link's name gives the mode of its target.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(ReplaceFileAtomically, CreatesANewFileWithTheUsualPermissions) {
  TempDir dir;
  ReplaceFileAtomically(dir.Name("new.xml"), "abc");
  EXPECT_EQ(ReadBytes(dir.File("new.xml")), "abc");
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a umask
  // of 022 the new file must have 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir.File("new.xml")), 0666 & ~mask);
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplaceFileAtomically, KeepsTheOldFilesPermissions) {
  TempDir dir;
  WriteBytes(dir.File("f"), "old");
  // 0640 is not what the common umask of 022 gives a new file (0644), so there a replacement that
  // lost the old mode would show.
  fs::permissions(dir.File("f"), fs::perms(0640));
  ReplaceFileAtomically(dir.Name("f"), "new");
  EXPECT_EQ(ReadBytes(dir.File("f")), "new");
  EXPECT_EQ(ModeOf(dir.File("f")), 0640u);
}

TEST(ReplaceFileAtomically, FollowsASymbolicLinkToItsRealFile) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  WriteBytes(dir.File("real/target.xml"), "old");
  // The link's target is relative to the link's own folder, so the save has to resolve it from
  // there and not from the working directory.
  fs::create_symlink("real/target.xml", dir.File("link.xml"));
  ReplaceFileAtomically(dir.Name("link.xml"), "new");
  // Renaming a new file over the link's name would turn the link into a regular file and leave the
  // real one with its old content.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("link.xml"))));
  EXPECT_EQ(ReadBytes(dir.File("real/target.xml")), "new");
}

// 0 when the save completed, 1 when it raised EFCreateError with the reason, 2 for anything else.
int SaveExpecting(const UnicodeString& name, std::string_view content, const std::string& reason) {
  // Only the start and the end of the message are compared, so callers need not build the path in
  // the middle. The number lets a test that saves in a child process pass the outcome back as its
  // status.
  const std::string error = SaveError(name, content);
  if (error == "saved") return 0;
  return error.starts_with("Cannot create file ") && error.ends_with(reason) ? 1 : 2;
}

// A link in a sticky world-writable folder is followed only when it belongs to the saver or to the
// folder's owner, as the kernel rules for its own lookups; a planted one is refused and left alone.
TEST(ReplaceFileAtomically, FollowsALinkInAStickyFolderOnlyWhenItsOwnerIsTrusted) {
  // Giving a folder or a link to another user takes root, and the cases need a second account to
  // own them.
  if (::geteuid() != 0 || !::getpwnam("nobody")) GTEST_SKIP() << "planting another user's link needs root";
  const uid_t nobody = ::getpwnam("nobody")->pw_uid;
  struct Case {
    mode_t FolderMode;
    uid_t FolderOwner, LinkOwner;
    bool Followed;
  };
  const Case cases[] = {
      {01777, 0, nobody, false},      // planted by another user
      {01777, 0, 0, true},            // the saver's own link
      {01777, nobody, nobody, true},  // the folder owner's link
      {0777, 0, nobody, true},        // not sticky: the rule does not apply
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << std::oct << c.FolderMode << std::dec << " " << c.FolderOwner << " " << c.LinkOwner);
    TempDir dir;
    WriteBytes(dir.File("secret"), "root only");
    fs::permissions(dir.File("secret"), fs::perms(0600));
    fs::create_directory(dir.File("shared"));
    // The owner and the mode are set explicitly because create_directory gives the folder to the
    // caller and subjects its mode to the umask, which could clear the world-writable bit that the
    // rule depends on.
    ASSERT_EQ(::chown(dir.File("shared").c_str(), c.FolderOwner, c.FolderOwner), 0);
    ASSERT_EQ(::chmod(dir.File("shared").c_str(), c.FolderMode), 0);
    fs::create_symlink(dir.File("secret"), dir.File("shared/report.pdf"));
    // lchown changes the link itself. chown would follow it and hand over the secret file, leaving
    // the link's owner as it was.
    ASSERT_EQ(::lchown(dir.File("shared/report.pdf").c_str(), c.LinkOwner, c.LinkOwner), 0);
    EXPECT_EQ(SaveExpecting(dir.Name("shared/report.pdf"), "new", "Permission denied"), c.Followed ? 0 : 1);
    // The link leads out of the shared folder to the secret file, so the content there shows
    // whether the save went through the link.
    EXPECT_EQ(ReadBytes(dir.File("secret")), c.Followed ? "new" : "root only");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("shared/report.pdf"))));
  }
}

// A write that the file-size limit cuts short fails with its error, not by SIGXFSZ, and leaves the old
// content and no temporary file.
TEST(ReplaceFileAtomically, FailedWriteLeavesTheOldFileIntact) {
  TempDir dir;
  WriteBytes(dir.File("f"), "old content");
  // The limit is set in a child process because it holds for the whole process and would break
  // later writes of the test program. At 4096 bytes it stops the 1 MiB save partway.
  const int status = RunInChild([&] {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return SaveExpecting(dir.Name("f"), std::string(1 << 20, 'x'), "File too large");
  });
  EXPECT_EQ(status, 1) << "the process was killed or the failure was not raised";
  EXPECT_EQ(ReadBytes(dir.File("f")), "old content");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplaceFileAtomically, ALoopOfLinksIsRefusedAndLeftAlone) {
  TempDir dir;
  // Each link names the other, so following either one never reaches a file.
  fs::create_symlink("loop-b", dir.File("loop-a"));
  fs::create_symlink("loop-a", dir.File("loop-b"));
  const std::string reason = "Too many levels of symbolic links";
  EXPECT_EQ(SaveExpecting(dir.Name("loop-a"), "x", reason), 1);
  try {
    ReadFileIfExists(dir.Name("loop-a"));
    ADD_FAILURE() << "read without an error";
  } catch (const EFOpenError& error) {
    EXPECT_TRUE(std::string_view(error.what()).ends_with(reason)) << error.what();
  }
  // The save must not break the loop by putting a file in place of one of the links.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("loop-a"))));
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

// The folder's mode decides whether a temporary file can be made beside the target, and the file's
// own mode whether its content may change. A save needs the second even where the first would
// allow a rename: 0444 in a 0777 folder is refused, while 0666 in a 0555 folder is written in
// place.
TEST(ReplaceFileAtomically, ChecksAccessToTheFileItselfAndWritesInPlaceWhereTheFolderIsClosed) {
  if (!CanDropRoot()) GTEST_SKIP() << "no user nobody to drop root for";
  struct Case {
    const char* What;
    fs::perms Folder;
    std::optional<fs::perms> File;
    bool Saved;
  };
  const Case cases[] = {
      {"a read-only file in an open folder", fs::perms(0777), fs::perms(0444), false},
      {"a writable file in a closed folder", fs::perms(0555), fs::perms(0666), true},
      {"a read-only file in a closed folder", fs::perms(0555), fs::perms(0444), false},
      {"a new file in a closed folder", fs::perms(0555), std::nullopt, false},
  };
  TempDir dir;
  // The user that the child switches to must be able to pass through this folder to reach the
  // case's own.
  fs::permissions(dir.Path(), fs::perms(0755));
  for (const Case& c : cases) {
    const fs::path folder = dir.File(c.What);
    fs::create_directory(folder);
    const fs::path file = folder / "s.xml";
    if (c.File) {
      WriteBytes(file, "old");
      fs::permissions(file, *c.File);
    }
    // The folder gets its mode after the file is in it, since 0555 takes no new entries from an
    // ordinary user.
    fs::permissions(folder, c.Folder);
    const int status = RunInChild([&] {
      // Root is not held back by permission bits, so the save has to run as another user. 3 lies
      // outside the results of SaveExpecting, so a failed switch cannot pass for one of them.
      if (!DropRoot()) return 3;
      return SaveExpecting(FromUtf8(file.string()), "new", "Permission denied");
    });
    EXPECT_EQ(status, c.Saved ? 0 : 1) << c.What;
    // In the new-file case nothing may have been created, and the missing file is expected to read
    // as empty.
    EXPECT_EQ(ReadBytes(file), c.Saved ? "new" : c.File ? "old" : "") << c.What;
    EXPECT_EQ(EntriesIn(folder), c.File ? 1u : 0u) << c.What << ": something was left beside the file";
    if (c.File) {
      EXPECT_EQ(fs::status(file).permissions(), *c.File) << c.What;
    }
    // Opened again so that the folder's content can be removed when the test ends.
    fs::permissions(folder, fs::perms::owner_all);
  }
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  // Opening a FIFO for reading normally waits for a writer, and none comes here: a read that did
  // not guard against this would hang the test.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  try {
    ReadWholeFile(dir.Name("fifo"));
    FAIL() << "no error raised";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + Shown(dir.File("fifo")) + "\". Not a regular file");
  }
}

}  // namespace
}  // namespace td::test
