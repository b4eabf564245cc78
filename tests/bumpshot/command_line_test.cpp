// The command line as a user types it: every malformed argument gives one escaped line, exit code
// 2 and no file; --help and --version print what they should.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bumpshot_process.h"

namespace {

// Each row starts bumpshot afresh in a scratch folder that already holds three entries, then
// checks the exit code, both output streams and what is left in the folder. The rows share no
// state, so one can be added or moved freely; the checks after the run hold for all of them, and
// only the expected fragment differs.
TEST(BumpshotCommandLine, BadInputExitsWith2OneLineAndNoFile) {
  struct Case {
    std::vector<std::string> args;  // OUTPUT paths are relative to the scratch folder
    // A fragment of the message, searched for anywhere in standard error, so a row pins only the
    // words that matter to it. It has to be spelled as printed, after escaping: a newline in an
    // argument is written here as a backslash and an n. The space that ends "got 1 argument " is
    // part of the check, since "got 1 arguments" would not match it.
    const char* says;
  };
  // Several rows sit just past a limit. 9223372036854775808 is 2^63, one more than a signed 64-bit
  // integer holds. Ranges include both ends, so 0-150000000 asks for 150000001 frames, one over
  // the .webp limit. For 16256x16256, (16256+128) squared is 268435456, just above the bound in
  // the message. The last row's name is 260 bytes long with its extension, while common file
  // systems stop at 255. The café row shows that valid UTF-8 is printed as it is and only the
  // stray byte 0xff is escaped.
  const Case cases[] = {
      {{}, "got 0 arguments"},
      {{"bumpxy"}, "got 1 argument "},
      {{"bumpxy", "0"}, "got 2 arguments"},
      {{"bumpxy", "0", "a.png", "b.png"}, "got 4 arguments"},
      {{"bumpzz", "0", "a.png"}, "unknown program 'bumpzz'"},
      {{"BUMPXY", "0", "a.png"}, "unknown program 'BUMPXY'"},
      {{"", "0", "a.png"}, "unknown program ''"},
      {{"bumpxy", "", "a.png"}, "frame '' is not a non-negative decimal integer"},
      {{"bumpxy", "-1", "a.png"}, "frame '-1' is not"},
      {{"bumpxy", "+1", "a.png"}, "frame '+1' is not"},
      {{"bumpxy", " 1", "a.png"}, "frame ' 1' is not"},
      {{"bumpxy", "1.5", "a.png"}, "frame '1.5' is not"},
      {{"bumpxy", "0x10", "a.png"}, "frame '0x10' is not"},
      {{"bumpxy", "1e3", "a.png"}, "frame '1e3' is not"},
      {{"bumpxy", "9223372036854775808", "a.png"}, "frame '9223372036854775808' is too large"},
      {{"bumpxy", "99999999999999999999999", "a.gif"}, "is too large"},
      {{"bumpxy", "5-3", "a.gif"}, "frame range '5-3' runs backwards"},
      {{"bumpxy", "3-", "a.gif"}, "frame range '3-' has no last frame"},
      {{"bumpxy", "0-", "a.gif"}, "frame range '0-' has no last frame"},
      {{"bumpxy", "-", "a.gif"}, "frame '-' is not"},
      {{"bumpxy", "1-2-3", "a.gif"}, "frame range '1-2-3' has more than two ends"},
      {{"bumpxy", "a-5", "a.gif"}, "frame 'a' is not"},
      {{"bumpxy", "0-99999999999999999999", "a.gif"}, "is too large"},
      {{"bumpxy", "0-1", "a.png"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"bumpxy", "0-1", "a.pgm"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"bumpxy", "0", "a.jpg"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a."}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", ".png"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a.png.bak"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"bumpxy", "0", "a.mkv"}, "must end in .pgm, .png, .gif, .webp, .mp4 or .webm"},
      {{"--size", "640x480", "bumpxy", "0", "a.pgm"}, "--size does not apply to .pgm"},
      {{"--size", "642x481", "bumpxy", "0-1", "a.mp4"}, "a video's size must be even on both sides, not 642x481"},
      {{"--size", "641x480", "bumpxy", "0", "a.webm"}, "a video's size must be even"},
      {{"--size", "640", "bumpxy", "0", "a.png"}, "size '640' is not WIDTHxHEIGHT"},
      {{"--size", "0x0", "bumpxy", "0", "a.png"}, "size '0x0' is not"},
      {{"--size", "1x480", "bumpxy", "0", "a.png"}, "size '1x480' is not"},
      {{"--size", "16385x480", "bumpxy", "0", "a.png"}, "size '16385x480' is not"},
      {{"--size", "-640x480", "bumpxy", "0", "a.png"}, "size '-640x480' is not"},
      {{"--size", "640x480x2", "bumpxy", "0", "a.png"}, "size '640x480x2' is not"},
      {{"--size", "640X480", "bumpxy", "0", "a.png"}, "size '640X480' is not"},
      {{"--size", "64\x1b[2J0x480", "bumpxy", "0", "a.png"}, "size '64\\x1b[2J0x480' is not"},
      {{"--size=640x\n480", "bumpxy", "0", "a.png"}, "size '640x\\n480' is not"},
      {{"--size=", "bumpxy", "0", "a.png"}, "size '' is not"},
      {{"--size", "640x480", "--size", "320x240", "bumpxy", "0", "a.png"}, "--size is given twice"},
      {{"bumpxy", "0", "a.png", "--size"}, "--size needs a value (WIDTHxHEIGHT"},
      {{"--size=640x480", "bumpxy", "0-1", "kept.png"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"--size", "640x480", "bumpxy", "0"}, "got 2 arguments"},
      {{"bumpxy", "0-150000000", "a.webp"}, "a .webp animation holds at most 150000000 frames"},
      {{"--size", "16384x2", "bumpxy", "0-1", "w.webp"}, "WebP pictures are at most 16383 pixels wide"},
      {{"--size", "2x16384", "bumpxy", "0", "w.webp"}, "WebP pictures are at most 16383 pixels high"},
      {{"--size", "16384x16384", "bumpxy", "0-1", "v.mp4"}, "(W+128) x (H+128) must stay below 268435455"},
      {{"--size", "16256x16256", "bumpxy", "0-1", "v.webm"}, "not 16256x16256"},
      {{"--fps", "60", "bumpxy", "0", "a.png"}, "--fps is for animations: .gif, .webp, .mp4 or .webm"},
      {{"--every-frame", "bumpxy", "0", "a.pgm"}, "--every-frame is for animations"},
      {{"--fps", "0", "bumpxy", "0-9", "a.mp4"},
       "frame rate '0' is not a number of frames a second from 1 to 1000"},
      {{"--fps", "0.999", "bumpxy", "0-9", "a.mp4"}, "frame rate '0.999' is not"},
      {{"--fps", "1000.001", "bumpxy", "0-9", "a.mp4"}, "frame rate '1000.001' is not"},
      {{"--fps", "60.1234", "bumpxy", "0-9", "a.mp4"}, "frame rate '60.1234' is not"},
      {{"--fps", "60.", "bumpxy", "0-9", "a.mp4"}, "frame rate '60.' is not"},
      {{"--fps", ".5", "bumpxy", "0-9", "a.mp4"}, "frame rate '.5' is not"},
      {{"--fps", "-30", "bumpxy", "0-9", "a.mp4"}, "frame rate '-30' is not"},
      {{"--fps", "3e1", "bumpxy", "0-9", "a.mp4"}, "frame rate '3e1' is not"},
      {{"--fps=6\n0", "bumpxy", "0-9", "a.mp4"}, "frame rate '6\\n0' is not"},
      {{"--fps", "6\x1b[2J0", "bumpxy", "0-9", "a.webm"}, "frame rate '6\\x1b[2J0' is not"},
      {{"--fps", "50.001", "bumpxy", "0-9", "a.gif"}, "a GIF shows at most 50 frames a second"},
      {{"--fps", "30", "--every-frame", "bumpxy", "0-9", "a.gif"}, "--fps and --every-frame cannot be combined"},
      {{"--fps", "30", "--fps", "60", "bumpxy", "0-9", "a.mp4"}, "--fps is given twice"},
      {{"--every-frame=yes", "bumpxy", "0-9", "a.gif"}, "--every-frame takes no value"},
      {{"bumpxy", "0-9", "a.mp4", "--fps"}, "--fps needs a value (frames a second"},
      {{"--quality", "high", "bumpxy", "0-9", "a.mp4"}, "quality 'high' is not best, share or small"},
      {{"--quality=", "bumpxy", "0-9", "a.mp4"}, "quality '' is not best, share or small"},
      {{"--quality", "small", "--quality", "best", "bumpxy", "0-9", "a.mp4"}, "--quality is given twice"},
      {{"--quality", "small", "bumpxy", "0-9", "a.gif"}, "--quality is for .webp, .mp4 and .webm"},
      {{"--quality", "best", "bumpxy", "0", "a.png"}, "--quality is for .webp, .mp4 and .webm"},
      {{"bumpxy", "0", "missing/a.png"}, "cannot write"},
      {{"bumpxy", "0", "no\ndir/x.png"}, "no\\ndir/x.png': No such file or directory"},
      {{"bumpxy", "0", "no\x1b[2Jdir/x.png"}, "no\\x1b[2Jdir/x.png': No such file or directory"},
      {{"bumpxy", "0-1", "no\rdir/x.mp4"}, "no\\rdir/x.mp4': No such file or directory"},
      {{"bumpxy", "0", "plain.txt/a.png"}, "Not a directory"},
      {{"bumpxy", "0", "folder.png"}, "Is a directory"},
      {{"nothing", "0", "kept.png"}, "unknown program 'nothing'"},
      {{"bumpxy", "0-1", "kept.png"}, "a frame range needs a .gif, .webp, .mp4 or .webm output"},
      {{"-v"}, "unknown option '-v'"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"bumpxy", "0", "a.png", "--quiet"}, "unknown option '--quiet'"},
      {{"--version", "x", "y"}, "--version takes no other arguments"},
      {{"bumpxy", "--help"}, "--help takes no other arguments"},
      {{"--help", "--version"}, "--help and --version cannot be combined"},
      {{"bumpxy", "--", "-h"}, "got 2 arguments"},
      {{"bump\nxy", "0", "a.png"}, "unknown program 'bump\\nxy'"},
      {{"\x1b[2J\x1b]0;title\a", "0", "a.png"}, "unknown program '\\x1b[2J\\x1b]0;title\\x07'"},
      {{"bumpxy", "1\r2", "a.png"}, "frame '1\\r2' is not"},
      {{"bumpxy", "0", "a\tb\xc2\x9b.jpg"}, "a\\tb\\xc2\\x9b.jpg' must end in"},
      {{"bumpxy", "0", "caf\xc3\xa9\xff.jpg"}, "caf\xc3\xa9\\xff.jpg' must end in"},
      {{"bumpxy", "0", "back\\slash.txt"}, "back\\\\slash.txt'"},
      {{"bumpxy", "0", std::string(256, 'n') + ".png"}, "File name too long"},
  };
  for (const Case& c : cases) {
    // A folder for each row, so that a file left by one failing row cannot make the later ones
    // fail too.
    Scratch scratch;
    // These entries give the path rows something to run into: plain.txt is a file used as a folder
    // in plain.txt/a.png, folder.png is a directory where a picture should go, and kept.png is an
    // earlier output that a refused command must not touch.
    std::ofstream(scratch.dir / "plain.txt") << "text";
    std::ofstream(scratch.dir / "kept.png") << "old";
    fs::create_directory(scratch.dir / "folder.png");
    // Taken after the three entries are made and before the run, so any difference later comes
    // from bumpshot.
    const std::set<std::string> before = scratch.entries();
    std::vector<std::string> args = c.args;
    // Only the last argument is moved into the scratch folder, and only when there are at least
    // three and it does not begin with two dashes. {"bumpxy", "0", "a.png"} thus ends in the
    // scratch folder's a.png, while a trailing "--size" stays an option. As the printed path then
    // begins with that folder, the expected fragments for outputs start partway through the quoted
    // path.
    if (args.size() >= 3 && args.back().rfind("--", 0) != 0) args.back() = (scratch.dir / args.back()).string();
    std::string what;
    // Built from the row's own arguments rather than the rewritten ones, so a failure can be found
    // in the table; the brackets make empty arguments and spaces visible.
    for (const std::string& a : c.args) what += "[" + a + "] ";
    const ProcessResult run = bumpshot(args);
    EXPECT_EQ(run.exit_code, 2) << what;
    EXPECT_EQ(run.out, "") << what;
    // This has to stop the test: for an empty string size() - 1 wraps round to npos, which is also
    // what find returns when there is no newline, so the one-line check below would pass on no
    // output at all.
    ASSERT_FALSE(run.err.empty()) << what;
    // The first newline must be the last byte, which rules out both a second line and a missing
    // line end.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line, got " << run.err;
    EXPECT_EQ(run.err.rfind("bumpshot: ", 0), 0u) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << what << ": " << run.err;
    // The closing newline is left out of the scan. The bytes are read as unsigned because a signed
    // char would make those of an é negative, and they would fail the comparison with 0x20.
    for (unsigned char byte : run.err.substr(0, run.err.size() - 1)) {
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << what << ": no control character reaches the terminal";
    }
    EXPECT_EQ(scratch.entries(), before) << what << ": no file and no temporary left";
    EXPECT_TRUE(fs::is_empty(scratch.dir / "folder.png")) << what;
    // The comparison of names above cannot notice a file overwritten in place, so the content is
    // compared as well.
    EXPECT_EQ(read_file(scratch.dir / "kept.png"), "old") << what << ": an existing target stays";
  }
}

// Asking for help or the version is a success: exit code 0, the text on standard output and
// nothing on standard error, the reverse of the refusals above.
TEST(BumpshotCommandLine, HelpAndVersion) {
  for (const char* flag : {"--help", "-h"}) {
    const ProcessResult run = bumpshot({flag});
    EXPECT_EQ(run.exit_code, 0) << flag;
    EXPECT_EQ(run.err, "") << flag;
    // Searching backwards from position 0 can match only at the start, so the usage line has to
    // come first.
    EXPECT_EQ(run.out.rfind("usage: bumpshot PROGRAM FRAME OUTPUT\n", 0), 0u) << run.out;
    // Each word is looked for by itself, so the help can be reworded or reordered as long as all
    // of these remain; a new format or option belongs in this list too.
    for (const char* mentioned : {"FIRST-LAST", ".pgm", ".png", ".gif", ".webp", ".mp4", ".webm", "--size WxH",
                                  "--fps N", "--every-frame", "--quality best|share|small", "71%", "70.086",
                                  "BT.709", "bumpxy", "bumpdiag", "bumpsoft", "203", "255"}) {
      EXPECT_NE(run.out.find(mentioned), std::string::npos) << flag << " mentions " << mentioned;
    }
  }
  const ProcessResult run = bumpshot({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  // The whole output is compared, so nothing may surround the version. The std::string is needed
  // because two C strings cannot be joined with a plus.
  EXPECT_EQ(run.out, std::string("bumpshot ") + BUMPFX_VERSION + "\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
