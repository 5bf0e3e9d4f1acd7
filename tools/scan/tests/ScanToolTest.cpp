// moxel-scan run as a program on real files: output lines, escaping and exit status.

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/testsupport/Corpus.h"
#include "tools/testsupport/JpegFile.h"
#include "tools/testsupport/OutsideFiles.h"
#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/SymbolImage.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

// nExit begins at -1, and RunScan fills all three members from the finished run. When the streams
// are merged, the tests look for the program's messages in strOut.
struct CRun {
    int nExit = -1;
    std::string strOut, strErr;
};

// Runs moxel-scan with the arguments and collects what it printed; a run that
// does not end fails the test instead of hanging it.
CRun RunScan(const std::filesystem::path& dirTemp, const std::vector<std::string>& vArgs, bool bMerge = false) {
    CProgramRun program;
    // The program's path comes first in m_vArgs and the test's own arguments follow it, so a test
    // lists just what a user would type after the name.
    program.m_vArgs = {MOXEL_SCAN_PROGRAM};
    program.m_vArgs.insert(program.m_vArgs.end(), vArgs.begin(), vArgs.end());
    // Merging puts messages and result lines into one stream, which lets a test check their order
    // relative to each other. Kept apart, each stream can be matched alone.
    program.m_bMergeOutput = bMerge;
    const CProgramOutcome outcome = RunProgram(program, dirTemp);
    // This must be an EXPECT: an ASSERT returns without a value, so it does not compile in a
    // function that returns one.
    EXPECT_FALSE(outcome.m_bTimedOut) << "moxel-scan did not end";
    return {outcome.m_nExit, outcome.m_strOut, outcome.m_strErr};
}

// A PGM file of a symbol made by an independent encoder.
std::string WriteSymbolFile(const std::filesystem::path& dir, const std::string& strName, const std::string& strText) {
    CTestSymbol symbol;
    // The JSON test reads version 2 and level M back from a symbol written here, so a change to
    // these arguments has to be carried over to its expected lines.
    EXPECT_TRUE(EncodeTestSymbol({{ETestMode::Byte, strText}}, 2, 1, -1, symbol));
    CSymbolPlacement placement;
    // A version 2 symbol is 25 modules wide, so 5 pixels a module give 125 pixels. Centred at
    // (160, 120), its corners lie at 97.5 and 222.5 across and at 57.5 and 182.5 down. The JSON
    // test holds these same numbers as its truth for the symbol made here.
    placement.m_fModule = 5.0f;
    placement.m_fCentreX = 160.0f;
    placement.m_fCentreY = 120.0f;
    std::vector<std::uint8_t> vFrame = RenderSymbolFrame(symbol.m_vModules, symbol.m_nDimension, placement, 320, 240);
    std::filesystem::path path = dir / strName;
    std::ofstream file(path, std::ios::binary);
    // P5 is the binary grey form of PGM: width, height and greatest value as text, then one byte
    // per pixel. The size written here must equal the one given to RenderSymbolFrame, or the rows
    // would be read shifted.
    file << "P5\n320 240\n255\n";
    file.write(reinterpret_cast<const char*>(vFrame.data()), static_cast<std::streamsize>(vFrame.size()));
    // The stream closes as the function returns, so the file is complete before a scan opens it.
    // Callers use the returned string both as the argument and as the start of the expected line.
    return path.string();
}

// The cases fix the exit status: 0 when every file gave a code, 1 when some file had none, 2 when
// a file could not be read or the command line was wrong. In the third case 2 stands although the
// last file decodes.
TEST(ScanTool, OutputAndExitStatus) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    // The text holds a tab, a newline, a backslash and a carriage return. Printed raw, the tab
    // would add a field and the newline would split the record.
    const std::string strCode = WriteSymbolFile(dir, "code.pgm", "tab\there\nback\\slash\rend");
    const std::string strPlain = WriteSymbolFile(dir, "plain.pgm", "hello moxel");
    const std::string strBlank = SharedDir() + "/corpus/synthetic/negatives/negatives-000.png";
    const std::string strMissing = (dir / "missing.png").string();
    const std::string strNotImage = (dir / "notes.png").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any scan starts.
    std::ofstream(strNotImage) << "not an image";

    struct Case {
        const char* pszWhat;
        std::vector<std::string> vArgs;
        int nExit;
        std::vector<std::string> vLinePrefixes;  // what stdout's lines start with, in order
        std::vector<std::string> vNamedOnStderr;
    };
    // In the expected text "\\t" is a backslash and a letter, as the scanner prints an escaped
    // tab, while "\t" is a real tab between fields. The prefixes stop before the decode time,
    // which differs from run to run.
    const Case cases[] = {
        {"decoded, escaped", {"--tsv", strCode}, 0, {strCode + "\tQR\ttab\\there\\nback\\\\slash\\rend\t"}, {}},
        {"nothing found", {"--tsv", strBlank}, 1, {strBlank + "\tNONE\t\t"}, {}},
        {"unreadable files named, the scan goes on",
         {"--tsv", strMissing, strNotImage, strCode},
         2,
         {strCode + "\tQR\t"},
         {strMissing, strNotImage}},
        {"readable output", {strPlain, strBlank}, 1, {strPlain + ": QR: hello moxel (", strBlank + ": no code found"}, {}},
        {"no files", {"--tsv"}, 2, {}, {"usage"}},
        {"unknown option", {"--fast", strCode}, 2, {}, {"--fast"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CRun run = RunScan(dir, c.vArgs);
        EXPECT_EQ(run.nExit, c.nExit) << run.strErr;
        std::vector<std::string> vLines;
        std::size_t nStart = 0;
        // A final newline adds no empty line: "a\nb\n" gives "a" and "b". Text that does not end
        // in a newline still yields its last piece.
        while (nStart < run.strOut.size()) {
            std::size_t nEnd = run.strOut.find('\n', nStart);
            if (nEnd == std::string::npos) nEnd = run.strOut.size();
            vLines.push_back(run.strOut.substr(nStart, nEnd - nStart));
            nStart = nEnd + 1;
        }
        // The loop below uses one index for both vectors, so a difference in size has to end the
        // test here.
        ASSERT_EQ(vLines.size(), c.vLinePrefixes.size()) << run.strOut;
        for (std::size_t i = 0; i < vLines.size(); ++i) {
            // Comparing just the first characters makes this a prefix test; a line shorter than
            // its prefix compares unequal and fails.
            EXPECT_EQ(vLines[i].compare(0, c.vLinePrefixes[i].size(), c.vLinePrefixes[i]), 0) << vLines[i];
            // Every case has at least one argument, so front() is valid. A TSV case has to put
            // "--tsv" first, or its time field goes unchecked.
            if (c.vArgs.front() == "--tsv") {
                // The last field is the decode time in microseconds.
                std::string strTime = vLines[i].substr(vLines[i].rfind('\t') + 1);
                // The digit check alone would pass an empty field, because find_first_not_of finds
                // nothing in an empty string.
                EXPECT_FALSE(strTime.empty());
                EXPECT_EQ(strTime.find_first_not_of("0123456789"), std::string::npos) << strTime;
            }
        }
        for (const std::string& strName : c.vNamedOnStderr) EXPECT_NE(run.strErr.find(strName), std::string::npos) << run.strErr;
    }
}

// Empty lines in the middle are kept, so "a\n\nb" gives three entries, and empty text gives none.
// The tests count on this when they compare the number of lines.
std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> vLines;
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        vLines.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return vLines;
}

// Each line starts with its expected text, in which "[1-4]" stands for one digit
// of that range.
void ExpectLines(const std::vector<std::string>& vLines, const std::vector<std::string>& vExpected) {
    // A failed ASSERT leaves only this helper, not the test that called it. The callers therefore
    // check the sizes themselves first and print the whole output with the failure.
    ASSERT_EQ(vLines.size(), vExpected.size());
    for (std::size_t i = 0; i < vLines.size(); ++i) {
        SCOPED_TRACE(vLines[i]);
        const std::string& strExpected = vExpected[i];
        const std::size_t nAt = strExpected.find("[1-4]");
        // Without the mark the expected text is just a prefix and the line may go on after it.
        // With the mark, the text after it must match to the end of the line.
        const std::size_t nHead = nAt == std::string::npos ? strExpected.size() : nAt;
        EXPECT_EQ(vLines[i].substr(0, nHead), strExpected.substr(0, nHead));
        if (nAt == std::string::npos) continue;
        // This guards the index below and keeps nAt + 1 within what substr accepts.
        ASSERT_GT(vLines[i].size(), nAt);
        EXPECT_TRUE(vLines[i][nAt] >= '1' && vLines[i][nAt] <= '4');
        // The mark is five characters long but stands for one. With "a[1-4]b" and the line "a3b",
        // nAt is 1: the line goes on at 2 and the expected text at 6. Only the first mark counts;
        // a second one would be compared literally.
        EXPECT_EQ(vLines[i].substr(nAt + 1), strExpected.substr(nAt + 5));
    }
}

// Files that are no image files, or broken ones, each among good files: every
// file gets its line or its message, in order, and the exit status is 2.
TEST(ScanTool, EveryFileFromOutsideGetsItsLineOrItsMessage) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    const std::string strGood = WriteSymbolFile(dir, "good.pgm", "good");
    // An even grey picture is enough here: the JPEG is only raw material for the cut file and for
    // the one with a false size, and is never scanned whole.
    std::vector<std::uint8_t> vGrey(320 * 240, 200);
    const std::string strJpeg = EncodeJpeg(vGrey, 320, 240);
    // The calls stand inside the case table, so these files exist before the loop runs. Returning
    // the path lets a case write its file and name it in one place.
    const auto Write = [&](const std::string& strName, const std::string& strData) {
        std::ofstream((dir / strName), std::ios::binary) << strData;
        return (dir / strName).string();
    };
    struct Case {
        const char* pszWhat;
        EFileKind eKind;  // for the files made by kind
        std::string strFile;
        const char* pszMessage;
    };
    // Missing also marks files that MakeFileOfKind must not create: /dev/zero, which is there
    // already, and the two JPEG files that Write has just made.
    const Case cases[] = {
        {"folder", EFileKind::Folder, (dir / "folder").string(), "not a regular file"},
        {"FIFO without a writer", EFileKind::Fifo, (dir / "fifo").string(), "not a regular file"},
        {"/dev/zero", EFileKind::Missing, "/dev/zero", "not a regular file"},
        {"link to /dev/zero", EFileKind::DeviceLink, (dir / "zero.png").string(), "not a regular file"},
        {"regular file of a gigabyte", EFileKind::Huge, (dir / "huge.png").string(), "too large for an image file"},
        {"unreadable", EFileKind::Unreadable, (dir / "secret.png").string(), "permission denied"},
        {"missing", EFileKind::Missing, (dir / "missing.png").string(), "no such file"},
        {"truncated JPEG", EFileKind::Missing, Write("cut.jpg", strJpeg.substr(0, strJpeg.size() / 2)), "damaged JPEG file"},
        {"small JPEG claiming 8192 x 8192", EFileKind::Missing, Write("claims.jpg", WithJpegSize(strJpeg, 8192, 8192)),
         "damaged JPEG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Only paths inside the temporary directory are ever created, so a case naming a path
        // elsewhere, such as /dev/zero, cannot make the test write there.
        if (c.strFile.rfind(dir.string(), 0) == 0 && c.eKind != EFileKind::Missing) {
            ASSERT_TRUE(MakeFileOfKind(c.eKind, c.strFile));
        }
        // The bad file stands between two good ones: the first line shows that earlier output
        // keeps its place, the last that the scan went on. Merged output makes that order visible.
        const CRun run = RunScan(dir, {"--tsv", strGood, c.strFile, strGood}, true);
        EXPECT_EQ(run.nExit, 2);
        const std::vector<std::string> vLines = Lines(run.strOut);
        // Four lines: a result for each good file, the message between them, and the closing
        // count.
        ASSERT_EQ(vLines.size(), 4u) << run.strOut;
        EXPECT_EQ(vLines[0].rfind(strGood + "\tQR\tgood\t", 0), 0u) << vLines[0];
        EXPECT_EQ(vLines[1].rfind("moxel-scan: " + c.strFile + ": " + c.pszMessage, 0), 0u) << vLines[1];
        EXPECT_EQ(vLines[2].rfind(strGood + "\tQR\tgood\t", 0), 0u) << vLines[2];
        EXPECT_EQ(vLines[3], "moxel-scan: 1 of 3 file(s) could not be read");
    }
}

TEST(ScanTool, AMixOfFilesEndsInOrderWithExitStatus2) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    const std::string strGood = WriteSymbolFile(dir, "good.pgm", "good");
    const std::string strFolder = (dir / "folder").string(), strFifo = (dir / "fifo").string();
    ASSERT_TRUE(MakeFileOfKind(EFileKind::Folder, strFolder));
    ASSERT_TRUE(MakeFileOfKind(EFileKind::Fifo, strFifo));
    // Without "--tsv" the results take the readable form, whose expected text stops at the opening
    // bracket because what follows is not fixed. Three bad files in a row show that one failure
    // does not hide the next.
    const CRun run = RunScan(dir, {strGood, strFolder, strFifo, "/dev/zero", strGood}, true);
    EXPECT_EQ(run.nExit, 2);
    const std::vector<std::string> vLines = Lines(run.strOut);
    const std::vector<std::string> vExpected = {
        strGood + ": QR: good (",
        "moxel-scan: " + strFolder + ": not a regular file",
        "moxel-scan: " + strFifo + ": not a regular file",
        "moxel-scan: /dev/zero: not a regular file",
        strGood + ": QR: good (",
        "moxel-scan: 3 of 5 file(s) could not be read",
    };
    ASSERT_EQ(vLines.size(), vExpected.size()) << run.strOut;
    ExpectLines(vLines, vExpected);
}

TEST(ScanTool, FileNamesAreEscapedInTsv) {
    CTempDeviceRoot temp;
    // The name holds a real tab, a real newline and one backslash. The expected line escapes only
    // the file name, so it relies on the temporary directory's path having none of these
    // characters.
    const std::string strOdd = WriteSymbolFile(temp.Path(), "tab\tnew\nline\\.pgm", "odd");
    const CRun run = RunScan(temp.Path(), {"--tsv", strOdd});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    const std::vector<std::string> vLines = Lines(run.strOut);
    // A newline printed raw from the name would make two lines here.
    ASSERT_EQ(vLines.size(), 1u) << run.strOut;
    EXPECT_EQ(vLines[0].rfind((temp.Path() / "tab\\tnew\\nline\\\\.pgm").string() + "\tQR\todd\t", 0), 0u)
        << vLines[0];
}

TEST(ScanTool, OptionsAsCommandLineUsersExpect) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    const std::string strQR = WriteSymbolFile(dir, "code.pgm", "options");
    const std::string strEAN = SharedDir() + "/corpus/synthetic/ean-easy/ean-easy-000.png";
    struct Case {
        const char* pszWhat;
        std::vector<std::string> vArgs;
        // The path of the file to feed to standard input, not its contents; an empty string leaves
        // m_strStdin at its default.
        std::string strStdin;
        int nExit;
        std::string strOutStart;  // what standard output starts with
        std::string strErr;       // a part of standard error
    };
    // Each --format case that skips a reader scans a file the other cases decode, so NONE there
    // comes from the option and not from the picture. After "--" the word "--help" is a file name,
    // and since no such file exists the status is 2 and not the 0 of the help text.
    const Case cases[] = {
        {"help", {"--help"}, "", 0, "usage: moxel-scan", ""},
        {"version", {"--version"}, "", 0, "moxel-scan 1.", ""},
        {"standard input", {"--tsv", "-"}, strQR, 0, "-\tQR\toptions\t", ""},
        {"standard input among files", {"--tsv", strEAN, "-"}, strQR, 0, strEAN + "\tEAN13\t3806811 717482\t", ""},
        {"QR only skips the EAN reader", {"--tsv", "--format", "qr", strEAN}, "", 1, strEAN + "\tNONE\t\t", ""},
        {"EAN only skips the QR reader", {"--tsv", "--format=ean", strQR}, "", 1, strQR + "\tNONE\t\t", ""},
        {"EAN only reads EAN", {"--tsv", "--format", "ean", strEAN}, "", 0, strEAN + "\tEAN13\t", ""},
        {"unknown format", {"--format", "pdf417", strQR}, "", 2, "", "--format takes qr or ean"},
        {"format without value", {strQR, "--format"}, "", 2, "", "--format needs"},
        {"tsv and json", {"--tsv", "--json", strQR}, "", 2, "", "cannot be combined"},
        {"standard input twice", {"-", "-"}, strQR, 2, "", "only once"},
        {"a file named like an option, after --", {"--tsv", "--", "--help"}, "", 2, "", "--help: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CProgramRun program;
        program.m_vArgs = {MOXEL_SCAN_PROGRAM};
        program.m_vArgs.insert(program.m_vArgs.end(), c.vArgs.begin(), c.vArgs.end());
        if (!c.strStdin.empty()) program.m_strStdin = c.strStdin;
        const CProgramOutcome outcome = RunProgram(program, dir);
        ASSERT_FALSE(outcome.m_bTimedOut);
        EXPECT_EQ(outcome.m_nExit, c.nExit) << outcome.m_strErr;
        EXPECT_EQ(outcome.m_strOut.rfind(c.strOutStart, 0), 0u) << outcome.m_strOut;
        // An empty string is found at position 0 of any text, so a case with an empty strErr does
        // not check standard error at all. The same holds for an empty strOutStart above.
        EXPECT_NE(outcome.m_strErr.find(c.strErr), std::string::npos) << outcome.m_strErr;
    }
}

// The JSON output read back by Python's own parser: one object per file, in order,
// with the corners the corpus records for the symbol.
TEST(ScanTool, JsonParsesAndCarriesTheSymbolsGeometry) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    const std::string strCorpus = SharedDir() + "/corpus/synthetic/";
    // A name with a quote, a tab, a newline and a byte that is no UTF-8.
    const std::string strOdd = WriteSymbolFile(dir, "odd \"name\"\t\n\xFF.pgm", "odd");
    // The order matters: the truth table in the Python script and vExpected are both matched to
    // these files by position.
    const std::vector<std::string> vFiles = {
        strCorpus + "qr-easy/qr-easy-000.png", strCorpus + "ean-easy/ean-easy-000.png",
        strCorpus + "negatives/negatives-000.png", (dir / "missing.png").string(), strOdd};
    CProgramRun scan;
    scan.m_vArgs = {MOXEL_SCAN_PROGRAM, "--json", "--item"};
    scan.m_vArgs.insert(scan.m_vArgs.end(), vFiles.begin(), vFiles.end());
    const CProgramOutcome scanned = RunProgram(scan, dir);
    ASSERT_FALSE(scanned.m_bTimedOut);
    EXPECT_EQ(scanned.m_nExit, 2);  // the missing file
    // The JSON goes through a file, so the script needs only its path, and a failed parse is told
    // apart from a failed scan.
    const std::filesystem::path pathJson = dir / "scan.json";
    std::ofstream(pathJson, std::ios::binary) << scanned.m_strOut;

    // One line per object: its fields, and how far its corners lie from where the
    // corpus (and, for the symbol made here, its placement) puts them.
    CProgramRun parse;
    // The script rounds up the greatest distance between a corner and its true place, so a
    // distance of 2.3 prints as 3. Corners are paired in order, so the right points in another
    // order also fail. repr keeps a name with a newline on one output line and tells a missing
    // text, None, from an empty one.
    parse.m_vArgs = {"/usr/bin/python3", "-c",
                     "import json, math, sys\n"
                     "truth = [[(29.63, 40.04), (179.40, 38.53), (182.28, 186.78), (32.76, 191.31)],\n"
                     "         [(107.00, 140.30), (297.40, 144.20), (296.99, 192.68), (105.06, 187.82)],\n"
                     "         None, None, [(97.5, 57.5), (222.5, 57.5), (222.5, 182.5), (97.5, 182.5)]]\n"
                     "for o, t in zip(json.load(open(sys.argv[1], encoding='utf-8')), truth):\n"
                     "    c = o.get('corners')\n"
                     "    c = 'corners %.0f' % math.ceil(max(math.dist(p, q) for p, q in zip(c, t))) if c else 'no corners'\n"
                     "    item = (o.get('item') or {}).get('type', '-')\n"
                     "    print(repr(o['file']), o.get('format'), repr(o.get('text')), c, o.get('version'), o.get('level'),\n"
                     "          'us' if isinstance(o.get('microseconds'), int) else '-', item, o.get('error'))\n",
                     pathJson.string()};
    const CProgramOutcome parsed = RunProgram(parse, dir);
    // Python ends with a non-zero status when the output is not valid JSON or not valid UTF-8, so
    // this line checks the syntax as a whole.
    ASSERT_EQ(parsed.m_nExit, 0) << parsed.m_strErr << scanned.m_strOut;
    const std::vector<std::string> vLines = Lines(parsed.m_strOut);
    // Corners within a few pixels: rounded up to whole pixels, 1 to 4 are good.
    const std::vector<std::string> vExpected = {
        "'" + vFiles[0] + "' QR 'https://shop.example.net' corners [1-4] 2 L us Ссылка None",
        "'" + vFiles[1] + "' EAN13 '3806811 717482' corners [1-4] None None us Текст None",
        "'" + vFiles[2] + "' NONE '' no corners None None us - None",
        "'" + vFiles[3] + "' None None no corners None None - - no such file",
        "'" + (dir / "odd \"name\"\\t\\n\xEF\xBF\xBD.pgm").string() + "' QR 'odd' corners [1-4] 2 M us Текст None",
    };
    // The script's zip stops at the shorter list, so a missing object shows up only in this count.
    // In the last name the byte 0xFF is expected back as U+FFFD, whose UTF-8 form is EF BF BD.
    ASSERT_EQ(vLines.size(), vExpected.size()) << parsed.m_strOut;
    ExpectLines(vLines, vExpected);
}

}  // namespace
