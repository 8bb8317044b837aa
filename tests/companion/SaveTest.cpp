/*
 * Saves small documents to strings, streams and files, then checks the bytes, the status, the
 * message and what is left on disk. Options come from short helpers, and a string save of the same
 * document often serves as the expected content of a file. File tests work in a temporary folder
 * of their own and count or list its entries, so a leftover temporary file shows up as a failure.
 * Table-driven tests run their rows in order against one shared folder, so a row sees what earlier
 * rows left there. Links, devices, sockets, FIFOs, modes and owners are tested outside Windows,
 * which has its own read-only test instead.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#  include <grp.h>
#  include <poll.h>
#  include <sys/socket.h>
#  include <sys/sysmacros.h>
#  include <sys/un.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "gtest/gtest.h"
#include "support/TempDirectory.h"

namespace {

// The declaration as the forgiving writer spells it: lower-case utf-8, a space before the closing
// mark and no line break after it. The XML form writes UTF-8 in capitals and ends the line, so its
// tests spell out their own.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// Holds one of each thing the writers treat differently: a two-byte character, an ampersand to
// escape, a character above U+FFFF and an element with no content. Tests that read a file back
// look for the id 42, so changing it here breaks them.
TEVLightXmlDocument Sample() {
  TEVLightXmlDocument doc("order");
  doc.Root().SetAttribute("id", 42);
  TEVLightXmlNode item = doc.Root().AppendChild("item");
  item.SetText("th\xC3\xA9 & \xF0\x9F\x98\x80");
  doc.Root().AppendChild("note");
  return doc;
}

// Set outright because default options choose the other writer: AFailedSaveLeavesTheFileAsItWas
// gets a different reason from each for the same tree.
TEVLightXmlSaveOptions Forgiving() {
  TEVLightXmlSaveOptions options;
  options.forgiving = true;
  return options;
}

// The library's own writer: its declaration, its formatter, the prologue as it is.
TEST(CompanionSave, WritesCompactIndentedAndWithPrologue) {
  // The item's U+1F600 is the UTF-16 pair D83D DE00. Encoded separately, D83D gives ED A0 BD and
  // DE00 gives ED B8 80, the six bytes expected below in place of the four in Sample().
  TEVLightXmlDocument doc = Sample();
  // The character above U+FFFF goes out as one three-byte sequence per UTF-16 unit.
  const std::string body =
      "<order id=\"42\"><item>th\xC3\xA9 &amp; \xED\xA0\xBD\xED\xB8\x80</item><note/></order>";

  TEVLightXmlSaveResult compact = TEVLightXmlSaveString(doc, Forgiving());
  ASSERT_TRUE(compact) << compact.Message();
  EXPECT_EQ(kDeclaration + body, compact.Text());

  TEVLightXmlSaveOptions options = Forgiving();
  options.indent = true;
  options.prologue = "<!-- r\xC3\xA9sum\xC3\xA9 -->";
  // Saves from a node instead of the document. The prologue follows the declaration with no break
  // between them, a line break comes after it, and the text ends at the closing tag without a
  // final newline.
  TEVLightXmlSaveResult indented = TEVLightXmlSaveString(doc.Root(), options);
  ASSERT_TRUE(indented);
  EXPECT_EQ(kDeclaration +
                "<!-- r\xC3\xA9sum\xC3\xA9 -->\n<order id=\"42\">\n\t<item>th\xC3\xA9 &amp; "
                "\xED\xA0\xBD\xED\xB8\x80</item>\n\t<note/>\n</order>",
            indented.Text());

  std::ostringstream stream;
  TEVLightXmlSaveResult streamed = TEVLightXmlSaveStream(doc, stream, Forgiving());
  ASSERT_TRUE(streamed);
  EXPECT_EQ(kDeclaration + body, stream.str());

  // And it reads back whole, the character above U+FFFF included.
  TEVLightXmlLoadOptions forgiving;
  // Surrogates encoded as three bytes each are not well-formed UTF-8, so the text is read back
  // with the forgiving loader, which joins ED A0 BD ED B8 80 into F0 9F 98 80 again.
  forgiving.forgiving = true;
  TEVLightXmlLoadResult again = TEVLightXmlLoadText(compact.Text(), forgiving);
  ASSERT_TRUE(again);
  EXPECT_EQ("th\xC3\xA9 & \xF0\x9F\x98\x80", again.Root().Child("item").Text());
}

TEST(CompanionSave, SavesToAFileThatReadsBack) {
  TempDirectory dir;
  const std::string path = dir.Path("order.xml");
  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(Sample(), path);
  ASSERT_TRUE(saved) << saved.Message();
  EXPECT_EQ(1, dir.Entries()) << "no temporary file is left behind";
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(path);
  ASSERT_TRUE(loaded) << loaded.Message();
  EXPECT_EQ(42, loaded.Root().AttributeAs<int>("id").Value());

  // Changing a file in place keeps its mode.
#if !defined(_WIN32)
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
#endif
  // Root() gives a handle into the loaded tree, so this edit is part of what Document() hands to
  // the save on the next line.
  loaded.Root().SetAttribute("id", 43);
  ASSERT_TRUE(TEVLightXmlSaveFile(loaded.Document(), path));
#if !defined(_WIN32)
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  // 0640 is chosen because a newly made file would get 0644 under the common umask 022, so a lost
  // mode would show. The mask 07777 drops the file type bits that st_mode also carries.
  EXPECT_EQ(0640u, info.st_mode & 07777);
#endif
  EXPECT_EQ(43, TEVLightXmlLoadFile(path).Root().AttributeAs<int>("id").Value());
  EXPECT_EQ(1, dir.Entries());
}

// A name beyond ASCII is the same file for saving, loading and the folder's listing: on Windows
// it goes to the wide calls, not through the ANSI code page.
TEST(CompanionSave, SavesAndLoadsANameBeyondAscii) {
  TempDirectory dir;
  // Two-byte, three-byte and four-byte sequences in one name; the last needs a surrogate pair in a
  // wide Windows path.
  const std::string name = "\xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xF0\x9F\x98\x80.xml";
  const std::string path = dir.Path(name);
  for (int id : {1, 2}) {  // made, then replaced
    TEVLightXmlDocument doc("order");
    doc.Root().SetAttribute("id", id);
    TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(doc, path);
    ASSERT_TRUE(saved) << saved.Message();
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(path);
    ASSERT_TRUE(loaded) << loaded.Message();
    EXPECT_EQ(id, loaded.Root().AttributeAs<int>("id").Value());
    // Comparing the whole list checks two things at once: the name on disk is the same byte for
    // byte, and neither pass left a second file.
    EXPECT_EQ(std::vector<std::string>{name}, dir.Names());
  }
}

#if !defined(_WIN32)
TEST(CompanionSave, WritesThroughASymbolicLink) {
  TempDirectory dir;
  ASSERT_EQ(0, mkdir(dir.Path("real").c_str(), 0755));
  const std::string target = dir.WriteFile("real/order.xml", "<old/>");
  ASSERT_EQ(0, chmod(target.c_str(), 0640));
  // A relative link, resolved against the link's own folder, through a second link.
  ASSERT_EQ(0, symlink("real/order.xml", dir.Path("first").c_str()));
  ASSERT_EQ(0, symlink("first", dir.Path("link.xml").c_str()));

  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(Sample(), dir.Path("link.xml"));
  ASSERT_TRUE(saved) << saved.Message();
  struct stat info;
  // lstat looks at the link itself. stat would follow it and report the target, so a link replaced
  // by a regular file would go unnoticed.
  ASSERT_EQ(0, lstat(dir.Path("link.xml").c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  ASSERT_EQ(0, lstat(target.c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(0640u, info.st_mode & 07777) << "the target keeps its mode";
  EXPECT_EQ(42, TEVLightXmlLoadFile(target).Root().AttributeAs<int>("id").Value());
  // The three are real, first and link.xml. Files inside real are not part of this count, so that
  // folder is listed separately below.
  EXPECT_EQ(3, dir.Entries()) << "no temporary file beside the links";
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path("real")),
                             std::filesystem::directory_iterator()))
      << "no temporary file beside the target";

  // A dangling link creates its target.
  ASSERT_EQ(0, symlink("real/new.xml", dir.Path("dangling.xml").c_str()));
  ASSERT_TRUE(TEVLightXmlSaveFile(Sample(), dir.Path("dangling.xml")));
  ASSERT_EQ(0, lstat(dir.Path("dangling.xml").c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(42,
            TEVLightXmlLoadFile(dir.Path("real/new.xml")).Root().AttributeAs<int>("id").Value());

  // A loop of links is refused, and nothing is written.
  ASSERT_EQ(0, symlink("loop-b", dir.Path("loop-a").c_str()));
  ASSERT_EQ(0, symlink("loop-a", dir.Path("loop-b").c_str()));
  TEVLightXmlSaveResult looped = TEVLightXmlSaveFile(Sample(), dir.Path("loop-a"));
  EXPECT_EQ(TEVLightXmlSaveStatus::kCannotCreate, looped.Status());
  // The message is the path as the caller gave it, then the step, then the system's text for the
  // error.
  EXPECT_EQ(dir.Path("loop-a") + ": cannot create: " + strerror(ELOOP), looped.Message());
  // The three entries from before plus dangling.xml, loop-a and loop-b; real/new.xml lies in the
  // subfolder and adds nothing here.
  EXPECT_EQ(6, dir.Entries());
}

#endif

TEST(CompanionSave, AFailedSaveLeavesTheFileAsItWas) {
  TempDirectory dir;
  const std::string path = dir.WriteFile("keep.xml", "<old/>");
  TEVLightXmlDocument broken("root");
  // The root is fine and the fault sits in its child, so the failure comes from within the tree
  // and not from the check for an unnamed root that SaysWhyItFailed covers.
  broken.Root().AppendChild("ok").SetAttribute("", "no name");
  // The same tree through both writers: the forgiving one gives a general reason, the default one
  // says which element is at fault. Both must leave the old file alone.
  const std::pair<TEVLightXmlSaveOptions, std::string> kWriters[] = {
      {Forgiving(), "an element or attribute has no name, or the tree contains itself"},
      {TEVLightXmlSaveOptions(), "an attribute's name is empty at /root/ok"}};
  for (const auto& [options, reason] : kWriters) {
    TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(broken, path, options);
    EXPECT_FALSE(saved);
    EXPECT_EQ(TEVLightXmlSaveStatus::kNotWritable, saved.Status());
    EXPECT_EQ(path + ": " + reason, saved.Message());
    EXPECT_EQ("<old/>", dir.ReadFile("keep.xml"));
    EXPECT_EQ(1, dir.Entries()) << "the temporary file is removed";
  }
}

TEST(CompanionSave, SaysWhyItFailed) {
  TempDirectory dir;
  TEVLightXmlDocument doc = Sample();

  TEVLightXmlSaveResult noFolder = TEVLightXmlSaveFile(doc, dir.Path("none/x.xml"));
  EXPECT_EQ(TEVLightXmlSaveStatus::kCannotCreate, noFolder.Status());
  EXPECT_EQ(dir.Path("none/x.xml") + ": cannot create: No such file or directory",
            noFolder.Message());

  // A document made without a name has no root at all, which is a status of its own. An element
  // that exists but has no name, as below, counts as kNotWritable.
  TEVLightXmlSaveResult noRoot = TEVLightXmlSaveString(TEVLightXmlDocument());
  EXPECT_EQ(TEVLightXmlSaveStatus::kNoRoot, noRoot.Status());
  EXPECT_EQ("<string>: the document has no root element", noRoot.Message());
  EXPECT_EQ("", noRoot.Text());

  TEVLightXmlElement unnamed;
  unnamed.SetValue("text but no name");
  TEVLightXmlSaveResult noName = TEVLightXmlSaveString(TEVLightXmlNode(unnamed));
  EXPECT_EQ(TEVLightXmlSaveStatus::kNotWritable, noName.Status());
  EXPECT_EQ("<string>: the root element has no name", noName.Message());

  // Path() with no argument is the folder itself. The target exists but cannot be replaced by a
  // file, so the status is kNotAFile and not kCannotCreate.
  TEVLightXmlSaveResult intoFolder = TEVLightXmlSaveFile(doc, dir.Path());
  EXPECT_EQ(TEVLightXmlSaveStatus::kNotAFile, intoFolder.Status());
  EXPECT_EQ(0, dir.Entries()) << "the temporary file is removed";

  std::ostringstream bad;
  // Setting badbit beforehand makes the stream fail from the first byte. With no path to name, the
  // message starts with <stream>, as string saves start with <string>.
  bad.setstate(std::ios::badbit);
  TEVLightXmlSaveResult badStream = TEVLightXmlSaveStream(doc, bad);
  EXPECT_EQ(TEVLightXmlSaveStatus::kWriteFailed, badStream.Status());
  EXPECT_EQ("<stream>: write failed: Input/output error", badStream.Message());
}

// The replacement the companion and the tool share: the step that failed, and nothing left
// behind on any path.
TEST(CompanionSave, ReplaceFileSaysWhichStepFailed) {
  TempDirectory dir;
  const std::string kept = dir.WriteFile("kept.xml", "<old/>");
  ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(dir.Path("folder"))));
  // Builds a writer for the given text. The bytes are copied into a vector because Write takes a
  // pointer to non-const bytes, and the writer reports success only if the whole length was taken.
  const auto writes = [](const char* text) {
    return [text](TEVLightXmlOutputStream& out) {
      const std::string bytes(text);
      std::vector<unsigned char> copy(bytes.begin(), bytes.end());
      return out.Write(copy.data(), static_cast<int>(copy.size())) == static_cast<int>(copy.size());
    };
  };
  // One replacement that must fail: the target path, the writer to run, the step expected to fail
  // and the exact reason. Reason() holds no path, unlike the messages of the save calls.
  struct Case {
    std::string path;
    std::function<bool(TEVLightXmlOutputStream&)> write;
    TEVLightXmlReplaceStep failed;
    std::string reason;
  } const kCases[] = {
      {kept, [](TEVLightXmlOutputStream&) { return false; }, TEVLightXmlReplaceStep::kWrite,
       "write failed"},
      {dir.Path("folder"), writes("<new/>"), TEVLightXmlReplaceStep::kRefused,
       "not a regular file, character device or FIFO"},
      {dir.Path("none/x.xml"), writes("<new/>"), TEVLightXmlReplaceStep::kCreate, strerror(ENOENT)},
  };
  for (const Case& c : kCases) {
    TEVLightXmlReplaceResult result = TEVLightXmlReplaceFile(c.path, c.write);
    EXPECT_EQ(c.failed, result.failed) << c.path;
    EXPECT_EQ(c.reason, result.Reason()) << c.path;
    EXPECT_EQ("<old/>", dir.ReadFile("kept.xml"));
    // The two entries are kept.xml and folder, made before the loop. Since no row may add or
    // remove anything, the same count holds after each.
    EXPECT_EQ(2, dir.Entries()) << c.path << ": nothing is left behind";
  }

  // A new file gets 0666 less the umask, whatever mode the file was made with.
#if !defined(_WIN32)
  const mode_t mask = umask(027);
#endif
  // The umask is 027 while the file is made, so the expected mode is 0666 & ~027 = 0640.
  TEVLightXmlReplaceResult made = TEVLightXmlReplaceFile(dir.Path("new.xml"), writes("<new/>"));
#if !defined(_WIN32)
  // The umask belongs to the whole process, so it is put back before the first assertion that
  // could end the test early.
  umask(mask);
#endif
  ASSERT_TRUE(made) << made.Reason();
  EXPECT_EQ("", made.Reason());
#if !defined(_WIN32)
  struct stat info;
  ASSERT_EQ(0, stat(dir.Path("new.xml").c_str(), &info));
  EXPECT_EQ(0640u, info.st_mode & 07777);
#endif
  EXPECT_EQ("<new/>", dir.ReadFile("new.xml"));
}

// What TEVLightXmlSaveFile does with what its path names: the status, and what stays on disk.
// Only a regular file is renamed over; devices and FIFOs are written directly; what a rename
// would change for the owner, and read-only files, are written only when asked.
enum Allow { kNothing = 0, kThrough = 1, kReadOnly = 2 };

// Turns a mask of Allow bits into save options. The bits are independent: kThrough alone still
// leaves a read-only file refused, which the "readonly" row of WritesOnlyWhatIsOursToReplace
// relies on.
TEVLightXmlSaveOptions Allowing(int allow) {
  TEVLightXmlSaveOptions options;
  options.writeThrough = (allow & kThrough) != 0;
  options.writeReadOnly = (allow & kReadOnly) != 0;
  return options;
}

#if !defined(_WIN32)
// Gives the file type bits alone, or 0 if stat fails, so a path that has vanished matches none of
// the expected kinds.
mode_t Kind(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Devices are made in the test's folder, never taken from /dev; false (with the reason printed)
// where that cannot be done.
bool MakeDevice(const std::string& path, mode_t kind, unsigned minor) {
  const unsigned major = kind == S_IFCHR ? 1 : 7;
  if (mknod(path.c_str(), kind | 0666, makedev(major, minor)) != 0) {
    printf("skipped: mknod %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  // A folder mounted nodev lets mknod succeed but refuses to open the device, so making the node
  // does not prove that it can be used. Opening it for writing once settles that before the save
  // is judged.
  if (kind == S_IFCHR && minor == 3) {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
      printf("skipped: %s cannot be opened (a nodev mount?): %s\n", path.c_str(), strerror(errno));
      return false;
    }
    close(fd);
  }
  return true;
}

TEST(CompanionSave, WritesOnlyWhatIsOursToReplace) {
  TempDirectory dir;
  const TEVLightXmlDocument doc = Sample();
  // The reference for each row that ends in kOk: a file save with default options must put the
  // same bytes on disk as a string save.
  const std::string saved = TEVLightXmlSaveString(doc).Text();
  const bool root = geteuid() == 0;
  using Status = TEVLightXmlSaveStatus;
  // Writes the old content and yields true through the comma operator, so a row can chain it with
  // link, chmod or chown in a single condition.
  const auto old = [&](const std::string& name) { return dir.WriteFile(name, "old"), true; };
  // One target and one save. make prepares the path and returns false where the system does not
  // allow it; stays then inspects the disk, after a refusal as well as after a success.
  struct Case {
    std::string name;
    std::function<bool(const std::string& path)> make;  // false: not possible here
    int allow;
    Status status;
    std::function<void(const std::string& path)> stays;
  } const kCases[] = {
      {"null", [](const std::string& p) { return MakeDevice(p, S_IFCHR, 3); }, kNothing,
       Status::kOk, [](const std::string& p) { EXPECT_EQ(S_IFCHR, Kind(p)); }},
      {"full", [](const std::string& p) { return MakeDevice(p, S_IFCHR, 7); }, kNothing,
       Status::kWriteFailed, [](const std::string& p) { EXPECT_EQ(S_IFCHR, Kind(p)); }},
      {"block", [](const std::string& p) { return MakeDevice(p, S_IFBLK, 0); }, kThrough,
       Status::kNotAFile, [](const std::string& p) { EXPECT_EQ(S_IFBLK, Kind(p)); }},
      {"socket",
       [](const std::string& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The path must fit together with its terminating zero, so a length equal to the size of
         // sun_path is already too long. Without this check the memcpy below would write past the
         // field.
         if (p.size() >= sizeof address.sun_path)
           return printf("skipped: socket path too long\n"), false;
         memcpy(address.sun_path, p.c_str(), p.size() + 1);
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         // bind creates the socket's entry in the folder, and closing the descriptor does not
         // remove it, so the save meets a socket file that nobody listens on.
         const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(s);
         return bound;
       },
       kThrough, Status::kNotAFile, [](const std::string& p) { EXPECT_EQ(S_IFSOCK, Kind(p)); }},
      {"linked",
       [&](const std::string& p) {
         // The second name raises the link count to 2. Renaming a new file over one name would
         // leave the other with the old content, which is why the save is refused unless it may
         // write through.
         return old("linked") && link(p.c_str(), (p + "2").c_str()) == 0;
       },
       kNothing, Status::kInPlaceOnly,
       [&](const std::string& p) {
         EXPECT_EQ("old", dir.ReadFile("linked"));
         EXPECT_EQ("old", dir.ReadFile("linked2"));
         (void)p;
       }},
      {"through",
       [&](const std::string& p) {
         return old("through") && link(p.c_str(), (p + "2").c_str()) == 0;
       },
       kThrough, Status::kOk,
       [&](const std::string& p) {
         EXPECT_EQ(saved, dir.ReadFile("through2")) << "the other link sees the new content";
         struct stat info;
         ASSERT_EQ(0, stat(p.c_str(), &info));
         // Still two links: the content was written into the existing file. A rename would have
         // left this name with a count of 1.
         EXPECT_EQ(2u, info.st_nlink);
       }},
      {"readonly",
       [&](const std::string& p) { return old("readonly") && chmod(p.c_str(), 0444) == 0; },
       kThrough, Status::kReadOnly,
       [&](const std::string&) { EXPECT_EQ("old", dir.ReadFile("readonly")); }},
      {"written",
       [&](const std::string& p) { return old("written") && chmod(p.c_str(), 0444) == 0; },
       kReadOnly, Status::kOk,
       [&](const std::string& p) {
         EXPECT_EQ(saved, dir.ReadFile("written"));
         struct stat info;
         ASSERT_EQ(0, stat(p.c_str(), &info));
         // The permission to write a read-only file covers its content, not its mode: 0444 must be
         // there again afterwards.
         EXPECT_EQ(0444u, info.st_mode & 07777);
       }},
      {"owned",
       [&](const std::string& p) {
         if (!root)
           return printf("skipped: only root makes a file of another user\n"), false;
         // User and group get different numbers so that mixing them up would show. No option is
         // needed, because a save run as root ends with the same owner and group.
         return old("owned") && chown(p.c_str(), 12345, 12346) == 0;
       },
       kNothing, Status::kOk,
       [&](const std::string& p) {
         EXPECT_EQ(saved, dir.ReadFile("owned"));
         struct stat info;
         ASSERT_EQ(0, stat(p.c_str(), &info));
         EXPECT_EQ(12345u, info.st_uid);
         EXPECT_EQ(12346u, info.st_gid);
       }},
  };
  for (const Case& c : kCases) {
    const std::string path = dir.Path(c.name);
    // A row that cannot be set up here is left out without failing the test; the rows after it
    // still run.
    if (!c.make(path))
      continue;
    const TEVLightXmlSaveResult result = TEVLightXmlSaveFile(doc, path, Allowing(c.allow));
    EXPECT_EQ(c.status, result.Status()) << c.name << ": " << result.Message();
    c.stays(path);
  }
  // Rows may be skipped and some create two names, so the number of entries is not fixed. The
  // check looks for the mark in the temporary files' names instead.
  for (const std::string& name : dir.Names())
    EXPECT_EQ(std::string::npos, name.find(".tevlightxml-")) << name << " left behind";
}

// A FIFO is written as any program writes it: once a reader opens it.
TEST(CompanionSave, WritesIntoAFifo) {
  TempDirectory dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0666)) << strerror(errno);
  std::string got;
  // Opening a FIFO for reading blocks until a writer opens it, and the other way round, so reader
  // and save need separate threads. A single thread would wait for itself.
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0)
      return;
    char buffer[4096];
    pollfd wait{fd, POLLIN, 0};
    // When the save closes its end, poll reports the hang-up, read returns 0 and the loop ends.
    // The time limit keeps the thread from waiting forever if a writer holds the FIFO open but
    // sends nothing.
    while (poll(&wait, 1, 10000) > 0) {  // gives up after 10 s without data
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0)
        break;
      got.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  });
  const TEVLightXmlSaveResult result = TEVLightXmlSaveFile(Sample(), fifo);
  // A reader still waiting for a writer is let go.
  const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // With O_NONBLOCK the open fails at once if nobody is reading, so it cannot hang. If the save
  // never opened the FIFO, this open releases the reader, and closing it gives the reader end of
  // file.
  if (release >= 0)
    close(release);
  // The thread fills got without a lock, so it may be read only after the join.
  reader.join();
  EXPECT_TRUE(result) << result.Message();
  EXPECT_EQ(TEVLightXmlSaveString(Sample()).Text(), got);
  EXPECT_EQ(S_IFIFO, Kind(fifo));
}

// What root's privileges hide, seen by another user in a child process: a file of another
// owner in a folder anyone writes, and a writable file in a read-only folder.
TEST(CompanionSave, RefusesWhatANewFileWouldChangeForItsOwner) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make files of another user";
  TempDirectory dir;
  // Anyone may create files here, but the sticky bit lets only a file's owner, the folder's owner
  // or root rename over it. Another user can thus write owned in place but not replace it.
  ASSERT_EQ(0, chmod(dir.Path().c_str(), 01777));
  ASSERT_EQ(0, mkdir(dir.Path("ro").c_str(), 0755));
  const std::string owned = dir.WriteFile("owned", "old");
  const std::string inReadOnly = dir.WriteFile("ro/f", "old");
  ASSERT_EQ(0, chown(owned.c_str(), 12345, 12345));
  ASSERT_EQ(0, chmod(owned.c_str(), 0666));
  ASSERT_EQ(0, chmod(inReadOnly.c_str(), 0666));
  // Set last, once ro/f exists. The file stays writable for anyone, but no temporary file can be
  // made beside it by a user without root's privileges.
  ASSERT_EQ(0, chmod(dir.Path("ro").c_str(), 0555));
  // The status of the save as nobody.
  const auto asNobody = [](const std::string& path, int allow) {
    const pid_t child = fork();
    if (child == 0) {
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(100);
      // _exit skips the exit handlers and stdio buffers the child inherited from the test program,
      // which would otherwise run or be flushed twice.
      _exit(static_cast<int>(TEVLightXmlSaveFile(Sample(), path, Allowing(allow)).Status()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
  };
  const std::string saved = TEVLightXmlSaveString(Sample()).Text();
  for (const std::string& path : {owned, inReadOnly}) {
    // The refused save comes first, since the content check after it needs the file still
    // untouched. The second save may write in place and then succeeds on the same file.
    EXPECT_EQ(static_cast<int>(TEVLightXmlSaveStatus::kInPlaceOnly), asNobody(path, kNothing))
        << path;
    std::ifstream before(path);
    EXPECT_EQ("old", std::string(std::istreambuf_iterator<char>(before), {})) << path;
    EXPECT_EQ(static_cast<int>(TEVLightXmlSaveStatus::kOk), asNobody(path, kThrough)) << path;
    std::ifstream after(path);
    EXPECT_EQ(saved, std::string(std::istreambuf_iterator<char>(after), {})) << path;
  }
  struct stat info;
  ASSERT_EQ(0, stat(owned.c_str(), &info));
  // The child ran as user 65534, so a file it had made anew would belong to that user; 12345 shows
  // that the old file was written.
  EXPECT_EQ(12345u, info.st_uid) << "the owner stays";
  EXPECT_EQ(std::vector<std::string>{"f"}, [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("ro")))
      names.push_back(entry.path().filename().string());
    return names;
  }());
  chmod(dir.Path("ro").c_str(), 0755);
}

#else
// Windows keeps read-only as the file's attribute, which std::filesystem sets from the owner's
// write permission.
TEST(CompanionSave, WritesAReadOnlyFileOnlyWhenAskedAndKeepsItReadOnly) {
  TempDirectory dir;
  const std::string path = dir.WriteFile("readonly", "old");
  namespace fs = std::filesystem;
  fs::permissions(PathFromUtf8(path), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(TEVLightXmlSaveStatus::kReadOnly, TEVLightXmlSaveFile(Sample(), path).Status());
  EXPECT_EQ("old", dir.ReadFile("readonly"));
  const TEVLightXmlSaveResult written = TEVLightXmlSaveFile(Sample(), path, Allowing(kReadOnly));
  EXPECT_EQ(TEVLightXmlSaveStatus::kOk, written.Status()) << written.Message();
  EXPECT_EQ(TEVLightXmlSaveString(Sample()).Text(), dir.ReadFile("readonly"));
  EXPECT_EQ(fs::perms::none, fs::status(PathFromUtf8(path)).permissions() & fs::perms::owner_write);
  EXPECT_EQ(1, dir.Entries());
  // Windows refuses to delete a read-only file, so the attribute is lifted again to let the folder
  // be removed.
  fs::permissions(PathFromUtf8(path), fs::perms::owner_write, fs::perm_options::add);
}

// Checks nothing; it prints which cases this platform leaves out, so that the test log shows the
// gap.
TEST(CompanionSave, PosixCasesAreNamed) {
  printf(
      "not run here: CompanionSave symbolic links, devices, sockets, hard links, FIFOs, modes "
      "and owners (POSIX file kinds and permissions)\n");
}
#endif

// States the XML writer outright, so these tests keep their meaning whatever the default is.
// XmlRead does the same for loading.
TEVLightXmlSaveOptions XmlForm() {
  TEVLightXmlSaveOptions options;
  options.forgiving = false;
  return options;
}
TEVLightXmlLoadOptions XmlRead() {
  TEVLightXmlLoadOptions options;
  options.forgiving = false;
  return options;
}

// The XML writer's form: a document read in the full shape is written back as it was, its
// outside included; characters above U+FFFF as standard UTF-8.
// Indentation grows with the square of the depth: 6000 levels are 42 KB compact and 36 MB
// indented, past 16 times the compact size plus 16 MB. Every indented save measures first and
// writes nothing; unboundedIndent writes it.
TEST(CompanionSave, IndentedSavesRefuseToGrowPastTheirCompactSize) {
  TEVLightXmlDocument doc("n");
  TEVLightXmlNode end = doc.Root();
  // An element at depth i takes i tabs before its opening tag and i before its closing one, so the
  // tabs add up to about 6000 * 6000 = 36 million. Compact, a level costs the 7 bytes of its two
  // tags.
  for (int i = 0; i < 6000; ++i) end = end.AppendChild("n");
  TempDirectory dir;
  // A way to save and a check that nothing arrived. The string row has nothing outside its result
  // to inspect, so its check is constant.
  struct Case {
    const char* target;
    std::function<TEVLightXmlSaveResult(const TEVLightXmlSaveOptions&)> save;
    std::function<bool()> untouched;
  };
  // Stream and path are shared by both writers' runs. That works because each of those saves must
  // leave them empty, and a stray byte would fail the later checks too.
  std::ostringstream stream;
  const std::string path = dir.Path("deep.xml");
  const Case cases[] = {
      {"string", [&](const TEVLightXmlSaveOptions& o) { return TEVLightXmlSaveString(doc, o); },
       [] { return true; }},
      {"stream",
       [&](const TEVLightXmlSaveOptions& o) { return TEVLightXmlSaveStream(doc, stream, o); },
       [&] { return stream.str().empty(); }},
      {"file", [&](const TEVLightXmlSaveOptions& o) { return TEVLightXmlSaveFile(doc, path, o); },
       [&] { return dir.Entries() == 0; }},
  };
  for (bool forgiving : {true, false}) {
    TEVLightXmlSaveOptions options;
    options.forgiving = forgiving;
    options.indent = true;
    for (const Case& c : cases) {
      TEVLightXmlSaveResult saved = c.save(options);
      EXPECT_EQ(TEVLightXmlSaveStatus::kTooLarge, saved.Status()) << c.target << forgiving;
      EXPECT_NE(std::string::npos, saved.Message().find("would be larger than 16 MB"))
          << saved.Message();
      EXPECT_TRUE(c.untouched()) << c.target << forgiving;
    }
    // Compact, the same document is no problem.
    options.indent = false;
    EXPECT_TRUE(TEVLightXmlSaveString(doc, options)) << forgiving;
  }
  TEVLightXmlSaveOptions lifted;
  lifted.indent = true;
  lifted.unboundedIndent = true;
  TEVLightXmlSaveResult saved = TEVLightXmlSaveString(doc, lifted);
  ASSERT_TRUE(saved) << saved.Message();
  // 43000 is slightly more than the compact size, so the limit computed here, 16 * 43000 +
  // 16777216 = 17465216 bytes, is no lower than the real one, and the text must still exceed it.
  EXPECT_GT(saved.Text().size(), TEVLightXmlSaveIndentedLimit(43000));
}

TEST(CompanionSave, IndentedLimitIsSixteenTimesTheCompactSizePlus16MB) {
  const unsigned long long kMB = 1ULL << 20;
  EXPECT_EQ(16 * kMB, TEVLightXmlSaveIndentedLimit(0));
  EXPECT_EQ(16 * 7 * kMB + 16 * kMB, TEVLightXmlSaveIndentedLimit(7 * kMB));
  // An eighth of the range times 16 no longer fits in 64 bits. The limit must stop at the maximum
  // instead of wrapping round to a small number that would refuse ordinary documents.
  EXPECT_EQ(~0ULL, TEVLightXmlSaveIndentedLimit(~0ULL / 8));
  // The largest size whose limit still fits, and the first that saturates.
  const unsigned long long kLargest = (~0ULL - 16 * kMB) / 16;
  // kLargest rounds down to 2^60 - 2^20 - 1. Times 16 that is 2^64 - 2^24 - 16, and adding the
  // 2^24 of 16 MB gives 2^64 - 16, which is ~0ULL - 15. One byte more would reach 2^64.
  EXPECT_EQ(~0ULL - 15, TEVLightXmlSaveIndentedLimit(kLargest));
  EXPECT_EQ(~0ULL, TEVLightXmlSaveIndentedLimit(kLargest + 1));

  // The first write brings the count to 10, within the limit of 15; the second crosses it. The
  // size is 20 because the crossing write is counted in full, not cut off at the limit.
  const TEVLightXmlSaveMeasure measured = TEVLightXmlSaveMeasureOutput(
      [](TEVLightXmlOutputStream& out) {
        unsigned char bytes[10] = {};
        return out.Write(bytes, 10) == 10 && out.Write(bytes, 10) == 10;
      },
      15);
  EXPECT_TRUE(measured.exceeded);
  EXPECT_FALSE(measured.written);
  EXPECT_EQ(20u, measured.size);
}

TEST(CompanionSave, XmlFormWritesTheDocumentBackWhole) {
  // Has comments and line breaks on both sides of the root, text mixed with elements, an escaped
  // ampersand, a four-byte character and a processing instruction, so a loss in either loading or
  // saving breaks the comparison.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--c-->\n<a x=\"1\">t<b/>u &amp; "
      "\xF0\x9F\x98\x80<!--d--><?p q?></a>\n<!--e-->\n";
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(xml, XmlRead());
  ASSERT_TRUE(loaded) << loaded.Message();
  TEVLightXmlSaveResult saved = TEVLightXmlSaveString(loaded.Document(), XmlForm());
  ASSERT_TRUE(saved) << saved.Message();
  EXPECT_EQ(xml, saved.Text());

  TempDirectory dir;
  const std::string path = dir.Path("a.xml");
  ASSERT_TRUE(TEVLightXmlSaveFile(loaded.Document(), path, XmlForm()));
  EXPECT_EQ(xml, dir.ReadFile("a.xml"));
  std::ostringstream stream;
  ASSERT_TRUE(TEVLightXmlSaveStream(loaded.Document(), stream, XmlForm()));
  EXPECT_EQ(xml, stream.str());

  // Indented, but never inside mixed content.
  TEVLightXmlDocument built("r");
  built.Root().AppendChild("s").AppendChild("t");
  TEVLightXmlSaveOptions indented = XmlForm();
  indented.indent = true;
  // One tab per level below the root, and a line break after the last tag, which the forgiving
  // writer does not add.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n\t<s>\n\t\t<t/>\n\t</s>\n</r>\n",
            TEVLightXmlSaveString(built, indented).Text());
}

// The encoding goes to the XML writer: the document's own or a named one. (The writer writes
// UTF-8 alone for now, and names any other it was asked for.)
TEST(CompanionSave, XmlFormWritesTheDocumentsOwnOrANamedEncoding) {
  std::string utf16 = "\xFF\xFE";
  // Builds little-endian UTF-16 after its byte order mark by adding a zero high byte to each
  // character. That works because they all lie below U+0100: the byte E9 becomes E9 00, which is
  // U+00E9.
  for (char c : std::string("<a>\xE9</a>")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  TEVLightXmlLoadResult wide = TEVLightXmlLoadText(utf16, XmlRead());
  TEVLightXmlLoadResult narrow = TEVLightXmlLoadText("<a>\xC3\xA9</a>", XmlRead());
  ASSERT_TRUE(wide) << wide.Message();
  ASSERT_TRUE(narrow) << narrow.Message();

  TEVLightXmlSaveOptions own = XmlForm();
  own.documentEncoding = true;
  TEVLightXmlSaveOptions named = XmlForm();
  named.encoding = "utf-8";
  // Three ways to ask for the same thing: no encoding named, the document's own, and utf-8 by
  // name. The name given in lower case still comes out as UTF-8 in the declaration.
  for (const TEVLightXmlSaveOptions& options : {XmlForm(), own, named}) {
    TEVLightXmlSaveResult saved = TEVLightXmlSaveString(narrow.Document(), options);
    ASSERT_TRUE(saved) << saved.Message();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xC3\xA9</a>\n", saved.Text());
  }
  // The wide document in UTF-8 unless its own encoding is asked for.
  EXPECT_TRUE(TEVLightXmlSaveString(wide.Document(), XmlForm()));
  named.encoding = "ISO-8859-1";
  const std::pair<TEVLightXmlSaveOptions, std::string> kAsked[] = {{own, wide.Encoding()},
                                                                   {named, "ISO-8859-1"}};
  // Both outcomes are accepted: a save that works, or a refusal whose message names the encoding
  // asked for. A refusal with any other status or without that name fails.
  for (const auto& [options, encoding] : kAsked) {
    TEVLightXmlSaveResult result = TEVLightXmlSaveString(wide.Document(), options);
    if (result)
      continue;  // the writer has the encoding
    EXPECT_EQ(TEVLightXmlSaveStatus::kNotWritable, result.Status());
    EXPECT_NE(std::string::npos, result.Message().find(encoding)) << result.Message();
  }
}

TEST(CompanionSave, XmlFormRefusesWhatXmlCannotHold) {
  TEVLightXmlDocument doc("root");
  // The tree accepts a name with a space, which XML does not allow in a name, so the refusal comes
  // at the save and not here.
  TEVLightXmlNode odd = doc.Root().AppendChild("a b");
  ASSERT_TRUE(odd);
  TEVLightXmlSaveResult refused = TEVLightXmlSaveString(doc, XmlForm());
  EXPECT_EQ(TEVLightXmlSaveStatus::kNotWritable, refused.Status());
  // Position 0 means that the message begins with the target's name; the next check wants the path
  // of the faulty element somewhere after it.
  EXPECT_EQ(0u, refused.Message().find("<string>: ")) << refused.Message();
  EXPECT_NE(std::string::npos, refused.Message().find("/root/")) << refused.Message();
  // The library's own writer encodes such a name instead.
  EXPECT_TRUE(TEVLightXmlSaveString(doc, Forgiving()));

  TEVLightXmlSaveOptions prologue = XmlForm();
  prologue.prologue = "<!-- p -->";
  // Here the prologue gets a line of its own between declaration and root, unlike in the forgiving
  // writer, which puts it straight after the declaration.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- p -->\n<x/>\n",
            TEVLightXmlSaveString(TEVLightXmlDocument("x"), prologue).Text());
  prologue.prologue = "not markup";
  // XML allows no plain text before the root element, so such a prologue is refused rather than
  // written into a document that could not be parsed.
  EXPECT_EQ(TEVLightXmlSaveStatus::kNotWritable,
            TEVLightXmlSaveString(TEVLightXmlDocument("x"), prologue).Status());
}

}  // namespace
