// The command under hostile names and misuse: names that would forge rows,
// formulas or terminal escapes, unwritable standard output, options given
// twice or beside --help, and a batch with unreadable images in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "support/temp_folder.h"
#include "tests/support/tool_runner.h"

namespace ridgekit::tools {
namespace {

namespace fs = std::filesystem;

// Builds on ToolTest; SetUp finds the sample image that the tests copy under hostile names or pass
// as it is.
class HostileInputCommandsTest : public testsupport::ToolTest {
 protected:
  void SetUp() override {
    // The base SetUp runs before anything of this fixture's own.
    ToolTest::SetUp();
    sample = source("docs/synthetic-live.png");
  }
  // A copy of the sample under `name` in the scratch folder.
  std::string copyAs(const std::string& name) {
    const std::string path = folder.file(name);
    // overwrite_existing lets a test copy onto a name that already exists, where copy_file would
    // otherwise throw.
    fs::copy_file(sample, path, fs::copy_options::overwrite_existing);
    return path;
  }
  // Exit code of a command line run by the shell as it is (its own redirections).
  static int shell(const std::string& line) {
    // std::system gives -1 when no shell could be started; otherwise on POSIX the exit code sits
    // in bits 8 to 15, so a shell exit of 1 arrives as 256 and (256 >> 8) & 0xFF gives 1.
    const int status = std::system(line.c_str());
    return status == -1 ? -1 : (status >> 8) & 0xFF;
  }
  std::string sample;
};

TEST_F(HostileInputCommandsTest, NamesCannotForgeRowsColumnsOrFormulas) {
  // Printed raw, each name would add a column, start a new row, or begin a spreadsheet formula;
  // plain.png is the control.
  const std::vector<std::string> names = {
      "tab\there.png", "new\nline\t1000\tlive.png", "=cmd.png", "@sum.png", "+one.png", "-minus.png", "plain.png"};
  std::string arguments;
  // Each path is quoted as a separate argument, and the "--" before them ends option parsing.
  for (const std::string& name : names) arguments += " " + quoted(copyAs(name));

  std::string out, err;
  ASSERT_EQ(run("score --" + arguments, &out, &err), 0) << err;
  const auto rows = lines(out);
  ASSERT_EQ(rows.size(), names.size()) << out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    // Exactly two tabs, meaning three columns, and a row starting with the scratch folder's path
    // show that no name split a row or added one.
    EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), '\t'), 2);
    EXPECT_EQ(rows[i].rfind(folder.path().string(), 0), 0u);
  }
  // A tab or newline inside a name is printed as a backslash escape, and only the real tab after
  // it ends the name column.
  EXPECT_NE(out.find("tab\\there.png\t"), std::string::npos) << out;
  EXPECT_NE(out.find("new\\nline\\t1000\\tlive.png\t"), std::string::npos) << out;

  // In CSV the name is the first cell; relative names show the leading-quote rule.
  const std::string relative =
      "cd " + quoted(folder.path().string()) + " && " + quoted(tool()) +
      " features -- =cmd.png @sum.png +one.png -minus.png plain.png 'new\nline\t1000\tlive.png'" +
      " >features.csv 2>features.err";
  ASSERT_EQ(shell(relative), 0) << text(folder.file("features.err"));
  const auto csv = lines(text(folder.file("features.csv")));
  ASSERT_EQ(csv.size(), 8u);  // header, five rows, and the quoted name's two lines
  // A cell starting with =, @, + or - gets a leading single quote so that a spreadsheet reads it
  // as text, while plain.png stays as it is.
  EXPECT_EQ(csv[1].substr(0, 9), "'=cmd.png");
  EXPECT_EQ(csv[2].substr(0, 9), "'@sum.png");
  EXPECT_EQ(csv[3].substr(0, 9), "'+one.png");
  EXPECT_EQ(csv[4].substr(0, 11), "'-minus.png");
  EXPECT_EQ(csv[5].substr(0, 10), "plain.png,");
  // A name holding a newline is wrapped in double quotes, so its row spans two lines: the opening
  // quote with "new", then the rest ending in the closing quote and a comma.
  EXPECT_EQ(csv[6], "\"new");
  EXPECT_EQ(csv[7].substr(0, 20), "line\t1000\tlive.png\",");
}

TEST_F(HostileInputCommandsTest, NamesInErrorsAreEscapedAndShortenedOnOneLine) {
  // A 20000-character name is long enough to force the error message to shorten it.
  const std::string longName = folder.file("start-" + std::string(20000, 'n') + "-end.png");
  // The escape sequence would clear a terminal, and the newline would forge a separate "forged:"
  // line.
  const std::vector<std::string> names = {folder.file("esc\x1b[2J\nforged: line.png"), longName};
  for (const std::string& name : names) {
    for (const std::string command : {"info ", "score ", "features ", "convert "}) {
      SCOPED_TRACE(command);
      std::string out, err;
      // convert needs an output argument as well, so it gets one; the other commands take only the
      // name.
      const std::string rest = command == "convert " ? " " + quoted(folder.file("out.png")) : "";
      EXPECT_EQ(run(command + quoted(name) + rest, &out, &err), 1);
      ASSERT_FALSE(err.empty());
      // The single newline is the last character, so each error stays on one line.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
      // Under 700 bytes even for the long name, which shows it was shortened.
      EXPECT_LT(err.size(), 700u);
    }
  }
  std::string err;
  run("info " + quoted(names[0]), nullptr, &err);
  // ESC is shown as \e and the newline as \n.
  EXPECT_NE(err.find("esc\\e[2J\\nforged: line.png"), std::string::npos) << err;
  run("info " + quoted(longName), nullptr, &err);
  // Shortening keeps the start and the end of the name with "..." between them.
  EXPECT_NE(err.find("/start-nnn"), std::string::npos) << err;
  EXPECT_NE(err.find("nnn-end.png"), std::string::npos) << err;
  EXPECT_NE(err.find("..."), std::string::npos) << err;
}

TEST_F(HostileInputCommandsTest, ABatchGoesOnPastUnreadableImagesAndSaysSoInItsStatus) {
  // Nine bytes of text that no image reader accepts, while absent.bmp is never created, which
  // gives two failure kinds in between three good copies.
  testsupport::writeBytes(folder.file("broken.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  const std::string good = quoted(copyAs("good.png"));
  const std::string batch = good + " " + quoted(folder.file("broken.png")) + " " + good + " " +
                            quoted(folder.file("absent.bmp")) + " " + good;
  std::string one, two, err;
  // Exit 2 marks a batch in which some images failed; one thread and two threads must print the
  // very same output, so rows follow the argument order.
  EXPECT_EQ(run("score --threads 1 " + batch, &one, &err), 2);
  EXPECT_EQ(run("score --threads 2 " + batch, &two, &err), 2);
  EXPECT_EQ(one, two);
  EXPECT_EQ(lines(one).size(), 3u) << one;
  const auto errors = lines(err);
  // One error line per bad image, in argument order.
  ASSERT_EQ(errors.size(), 2u) << err;
  EXPECT_NE(errors[0].find("broken.png"), std::string::npos) << err;
  EXPECT_NE(errors[1].find("absent.bmp"), std::string::npos) << err;

  EXPECT_EQ(run("features --threads 1 " + batch, &one, &err), 2);
  EXPECT_EQ(run("features --threads 2 " + batch, &two, &err), 2);
  EXPECT_EQ(one, two);
  EXPECT_EQ(lines(one).size(), 4u);  // header and the three good images
  // With --csv the table goes to the file instead, again a header and three rows.
  EXPECT_EQ(run("features --csv " + quoted(folder.file("f.csv")) + " " + batch, &one, &err), 2);
  EXPECT_EQ(lines(text(folder.file("f.csv"))).size(), 4u);

  // Nothing readable: exit 1, and an earlier table is left as it was.
  testsupport::writeBytes(folder.file("f.csv"), {'k', 'e', 'p', 't', '\n'});
  // With nothing readable the exit is 1 and the earlier file keeps its "kept" content.
  EXPECT_EQ(run("features --csv " + quoted(folder.file("f.csv")) + " " + quoted(folder.file("broken.png")), &one, &err),
            1);
  EXPECT_EQ(text(folder.file("f.csv")), "kept\n");
  // A missing model fails the whole command before any row is printed, even for a good image.
  EXPECT_EQ(run("score --model " + quoted(folder.file("absent.rkm")) + " " + good, &one, &err), 1);
  EXPECT_EQ(one, "");
}

TEST_F(HostileInputCommandsTest, UnwritableStandardOutputFailsTheCommand) {
  const std::vector<std::string> commands = {
      "info " + quoted(sample),
      "readers --sim 1",
      "score " + quoted(sample),
      "features " + quoted(sample),
      "enhance --out " + quoted(folder.file("enhanced")) + " " + quoted(sample),
      "raw --sim --out " + quoted(folder.file("frame")),
      "--help",
      "--version",
      "score --help",
  };
  for (const std::string& command : commands) {
    // /dev/full makes every write fail with no space left, and >&- closes the standard output;
    // both are POSIX shell forms.
    for (const char* redirect : {">/dev/full", ">&-"}) {
      SCOPED_TRACE(command + " " + redirect);
      const std::string err = folder.file("err.txt");
      // Even --help and --version must exit 1 once their output cannot be written, with the reason
      // sent to the error file.
      EXPECT_EQ(shell(quoted(tool()) + " " + command + " " + redirect + " 2>" + quoted(err)), 1);
      EXPECT_NE(text(err).find("cannot write to the standard output"), std::string::npos) << text(err);
    }
  }
}

TEST_F(HostileInputCommandsTest, HelpVersionAndRepeatedOptions) {
  struct Case {
    std::string arguments;
    int exitCode;
    std::string inOutput;  // expected in stdout (exit 0) or stderr
  };
  // An unknown option wins over --help wherever it appears, --help wins over a bad value such as
  // --threads 0, and --dpi=500 counts as the same option as --dpi 600; --mlp given twice is still
  // accepted.
  const std::vector<Case> cases = {
      {"score --help", 0, "usage: ridgekit score"},
      {"score -h", 0, "usage: ridgekit score"},
      {"score --bogus --help", 1, "unknown option --bogus"},
      {"info --help --dpi", 1, "unknown option --dpi"},
      {"score --threads 0 --help", 0, "usage: ridgekit score"},
      {"--version", 0, "ridgekit "},
      {"score --model a.rkm --model b.rkm x.png", 1, "option --model given more than once"},
      {"score --dpi=500 --dpi 600 x.png", 1, "option --dpi given more than once"},
      {"score --mlp --mlp " + quoted(sample), 0, "\tlive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string out, err;
    EXPECT_EQ(run(c.arguments, &out, &err), c.exitCode);
    // Success text is looked for in stdout and failure text in stderr.
    EXPECT_NE((c.exitCode == 0 ? out : err).find(c.inOutput), std::string::npos) << out << err;
  }
}

// Outputs are checked before the work, and several outputs are written all or none.
TEST_F(HostileInputCommandsTest, OutputsAreCheckedFirstAndWrittenAllOrNone) {
  struct Case {
    std::string arguments;
    std::string inError;
  };
  const std::vector<Case> cases = {
      {"capture --sim --out " + quoted(folder.file("absent/x.png")), "cannot write"},
      {"capture --sim --out " + quoted(folder.file("x.gif")), "expected .bmp or .png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string out, err;
    EXPECT_EQ(run(c.arguments, &out, &err), 1);
    EXPECT_NE(err.find(c.inError), std::string::npos) << err;
    // The finger prompt never appears, so both checks ran before the capture began.
    EXPECT_EQ(err.find("place a finger"), std::string::npos) << err;  // refused before the capture
  }

  // The fourth of six views cannot be written: none is left.
  fs::create_directories(folder.file("views/synthetic-live-first-stage.png/occupied"));
  std::string out, err;
  EXPECT_EQ(run("enhance --out " + quoted(folder.file("views")) + " " + quoted(sample), &out, &err), 1);
  EXPECT_NE(err.find("synthetic-live-first-stage.png"), std::string::npos) << err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder.file("views"))) left.push_back(e.path().filename().string());
  // Only the blocking directory is left: no other view remains from the failed run.
  EXPECT_EQ(left, std::vector<std::string>{"synthetic-live-first-stage.png"});
  fs::remove_all(folder.file("views"));
  // With the obstacle gone all six views are written, and one line is printed for each.
  EXPECT_EQ(run("enhance --out " + quoted(folder.file("views")) + " " + quoted(sample), &out, &err), 0) << err;
  EXPECT_EQ(lines(out).size(), 6u);

  // A directory blocks the grey output, and neither the raw nor the corrected file may be left
  // behind.
  fs::create_directories(folder.file("frame-grey.png"));
  EXPECT_EQ(run("raw --sim --out " + quoted(folder.file("frame")), &out, &err), 1);
  EXPECT_FALSE(fs::exists(folder.file("frame-raw.png")));
  EXPECT_FALSE(fs::exists(folder.file("frame-corrected.png")));
}

TEST_F(HostileInputCommandsTest, AManifestPathWithANulByteIsRefused) {
  const std::string good = copyAs("good.png");
  // The third line, after the header and one good row, has a NUL inside its path; writeBytes
  // copies the whole string, NUL included.
  std::string manifest = "file,label\n" + good + ",1\n" + good + std::string(1, '\0') + "-ignored.png,0\n";
  testsupport::writeBytes(folder.file("manifest.csv"), {manifest.begin(), manifest.end()});
  std::string out, err;
  EXPECT_EQ(
      run("eval --model " + quoted(source("models/default.rkm")) + " --manifest " + quoted(folder.file("manifest.csv")),
          &out, &err),
      1);
  // The refusal names the line that holds the NUL.
  EXPECT_NE(err.find("line 3: holds a NUL byte"), std::string::npos) << err;
}

// A manifest that is a directory or a FIFO is refused by what it is; the FIFO,
// which nobody writes to, must not make the command wait for a writer.
TEST_F(HostileInputCommandsTest, AManifestThatIsNotARegularFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    const char* says;
  };
  std::vector<Case> cases = {{"folder.csv", "is a directory, not a file"}};
#if !defined(_WIN32)
  // mkfifo exists only on POSIX, so on Windows only the directory case runs.
  cases.push_back({"fifo.csv", "is not a regular file (a pipe, device or socket)"});
  ASSERT_EQ(::mkfifo(folder.file("fifo.csv").c_str(), 0600), 0);
#endif
  fs::create_directories(folder.file("folder.csv"));
  for (const Case& c : cases) {
    // All three commands read a manifest, and each must refuse both kinds; a command that opened
    // the FIFO for reading would block with no writer, and the test would hang.
    for (const std::string& command : std::vector<std::string>{"eval --model " + quoted(source("models/default.rkm")),
                                                               "train --out " + quoted(folder.file("m.rkm")), "cv"}) {
      std::string out, err;
      EXPECT_EQ(run(command + " --manifest " + quoted(folder.file(c.name)), &out, &err), 1) << command << ": " << err;
      EXPECT_NE(err.find(c.says), std::string::npos) << command << ": " << err;
    }
  }
  // train never wrote its model for a refused manifest.
  EXPECT_FALSE(fs::exists(folder.file("m.rkm")));
}

// Progress counts attempts and says how many failed; saved names follow the help.
TEST_F(HostileInputCommandsTest, CaptureEvalProgressAndSavedNamesAgreeWithWhatHappened) {
  std::string out, err;
  // A one-millisecond limit makes at least one capture fail; --save keeps only the captures that
  // succeed.
  run("capture-eval --sim --count 1 --timeout 1 --save " + quoted(folder.file("saved")), &out, &err);
  EXPECT_NE(err.find("capture 1 (live): no frame good enough"), std::string::npos) << err;
  // Progress counts the attempts and their failures instead of claiming that both captures
  // succeeded.
  EXPECT_NE(err.find("2 of 2 captures done, 1 failed"), std::string::npos) << err;
  EXPECT_EQ(err.find("captured 2 of 2"), std::string::npos) << err;
  std::vector<std::string> saved;
  for (const auto& e : fs::directory_iterator(folder.file("saved"))) saved.push_back(e.path().filename().string());
  // Only the glossy capture, the second attempt, was saved, numbered by attempt across both
  // classes.
  EXPECT_EQ(saved, std::vector<std::string>{"glossy-0002.png"});
  run("capture-eval --help", &out, &err);
  EXPECT_NE(out.find("glossy-0002.png"), std::string::npos) << out;
}

// Training on nonsense is refused; duplicates are warned about and kept in one group.
TEST_F(HostileInputCommandsTest, TrainingRefusesTooFewImagesAndJoinsDuplicates) {
  const std::string data = folder.file("data");
  std::string out, err;
  // synth writes eight images and a manifest, whose header and eight rows make nine lines.
  ASSERT_EQ(run("synth --count 8 --seed 3 --out " + quoted(data), &out, &err), 0) << err;
  const auto manifest = lines(text(data + "/manifest.csv"));
  ASSERT_EQ(manifest.size(), 9u);
  // Builds a manifest with the original header and the given rows, and returns its quoted path.
  const auto write = [&](const std::string& name, const std::vector<std::string>& rows) {
    std::string csv = manifest[0] + "\n";
    for (const std::string& r : rows) csv += r + "\n";
    testsupport::writeBytes(data + "/" + name, {csv.begin(), csv.end()});
    return quoted(data + "/" + name);
  };
  // One image of each class; one image listed six times as six fingers.
  const std::string two = write("two.csv", {manifest[1], manifest[2]});
  std::vector<std::string> repeated;
  for (int i = 0; i < 6; ++i) {
    // The same two files repeated under six different values in the later cells, so the live
    // images are still too few.
    repeated.push_back("synth_000001.png,1,live,1," + std::to_string(i) + ",x,reader,l" + std::to_string(i));
    repeated.push_back("synth_000002.png,0,glossy,1," + std::to_string(i) + ",x,reader,a" + std::to_string(i));
  }
  const std::string same = write("same.csv", repeated);
  // train and cv both refuse both manifests for the same reason, and no model file appears.
  for (const std::string& command : {"train --out " + quoted(folder.file("m.rkm")), std::string("cv")}) {
    for (const std::string& m : {two, same}) {
      SCOPED_TRACE(command + " " + m);
      EXPECT_EQ(run(command + " --manifest " + m, &out, &err), 1);
      EXPECT_NE(err.find("too few live images to learn from"), std::string::npos) << err;
    }
  }
  EXPECT_FALSE(fs::exists(folder.file("m.rkm")));

  // Every image again under another name: warned, and training goes on.
  std::vector<std::string> doubled(manifest.begin() + 1, manifest.end());
  for (std::size_t i = 1; i < manifest.size(); ++i) {
    // The file name is the text before the first comma of the row.
    const std::string name = manifest[i].substr(0, manifest[i].find(','));
    fs::copy_file(data + "/" + name, data + "/copy-" + name);
    // The copy's row keeps every other cell of the original row, so its label and class stay the
    // same.
    doubled.push_back("copy-" + manifest[i]);
  }
  EXPECT_EQ(
      run("train --out " + quoted(folder.file("m.rkm")) + " --manifest " + write("doubled.csv", doubled), &out, &err),
      0)
      << err;
  EXPECT_NE(err.find("warning: 8 images duplicate earlier ones (the same bytes)"), std::string::npos) << err;

  // The same picture stored as BMP: other bytes, the same features (like
  // each copy above).
  ASSERT_EQ(run("convert " + quoted(data + "/synth_000003.png") + " " + quoted(data + "/again.bmp"), &out, &err), 0);
  std::vector<std::string> converted = doubled;
  // again.bmp takes every cell of the third manifest line after the name.
  converted.push_back("again.bmp" + manifest[3].substr(manifest[3].find(',')));
  EXPECT_EQ(
      run("train --out " + quoted(folder.file("m.rkm")) + " --manifest " + write("bmp.csv", converted), &out, &err), 0)
      << err;
  // The count rises from 8 to 9 and the reason given becomes the same features, since the BMP
  // matches by features though not by bytes.
  EXPECT_NE(err.find("warning: 9 images duplicate earlier ones (the same features)"), std::string::npos) << err;
}

// Without a display the windowed commands fail with one line instead of
// aborting inside the toolkit.
TEST_F(HostileInputCommandsTest, WindowsWithoutADisplayFailWithOneLine) {
  // No display named at all, and one named that nobody serves (the toolkit itself would abort there).
  const std::vector<std::pair<std::string, std::string>> environments = {
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", "no display"},
      {"env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97", "cannot show a window: could not connect to display"}};
  // env -u removes each named variable, and DISPLAY=:97 names a display that no server answers.
  for (const auto& [environment, says] : environments) {
    for (const std::string command : {"dialog --sim", "capture --sim --preview --out x.png"}) {
      SCOPED_TRACE(environment + " " + command);
      const std::string err = folder.file("err.txt");
      // The command runs from the folder so that x.png lands there; stdout is dropped, and stderr
      // goes to a file.
      EXPECT_EQ(shell("cd " + quoted(folder.path().string()) + " && " + environment + " " + quoted(tool()) + " " +
                      command + " >/dev/null 2>" + quoted(err)),
                1);
      const std::string text = ToolTest::text(err);
      // A single newline, at the very end, so the failure is one line.
      EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
      // Either the display's own message or "no user interface" is accepted.
      EXPECT_TRUE(text.find(says) != std::string::npos || text.find("no user interface") != std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace ridgekit::tools
