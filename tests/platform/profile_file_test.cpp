/*
 * Checks INI-style profile handling on three levels: parsing one 32-bit number, finding and
 * changing values in text held in a byte array, and reading and writing a real file. The number
 * and text tests compare a result with the expected one, mostly through tables of named cases. The
 * file tests get a temporary folder from their fixture, drive a ProfileFile and then look at raw
 * bytes, mode, link or inode number, so they also notice how a file was written. Two of them
 * change mounts or inode flags and skip where that is not allowed.
 */
#include "platform/profile_file.h"
#include "platform/posix_io.h"

#include "tests/support/small_mount.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

using quorva::FindProfileValue;
using quorva::ParseProfileInteger;
using quorva::SetProfileValue;
using quorva::OpenPath;
using quorva::ProfileFile;
using quorva::UniqueFd;

using quorva::test::ReadBytes;

// Identifies the file behind a path. An unchanged number after a write means the file was
// rewritten in place or left alone, while a new file renamed over it would have another number.
// stat follows links, and a failed call gives 0.
ino_t Inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// N includes the NUL that ends the literal, hence N - 1. Built from a plain const char*, a case
// such as "x=\xFF\0\xC3..." would stop after three bytes and no longer test what follows the NUL.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);  // keeps embedded NULs
}

// ---- numbers ----

struct NumberCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* text;
    // nullopt means the text must be refused, which keeps a refusal distinct from a parsed 0.
    std::optional<qint32> value;
};

class ProfileIntegerTable : public ::testing::TestWithParam<NumberCase> {};

// The text is printed in quotes on failure, so that leading and trailing blanks can be seen.
TEST_P(ProfileIntegerTable, ParsesOnlyWholeThirtyTwoBitNumbers) {
    EXPECT_EQ(ParseProfileInteger(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// The limit is on the value, not on the digits: twenty digits of "00000000000000000009" still give
// 9. Hex may fill all 32 bits and is taken as a bit pattern, so 0xFFFFFFFF is -1, whereas decimal
// 2147483648 is refused. A sign may stand before a hex prefix, so "-$10" is -16. Blanks are
// accepted before the number but not after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileIntegerTable,
    ::testing::Values(NumberCase{"Zero", "0", 0}, NumberCase{"MinusOne", "-1", -1},
                      NumberCase{"PlusSign", "+12", 12}, NumberCase{"LeadingBlanks", " \t 7", 7},
                      NumberCase{"HexLower", "0x1f", 31}, NumberCase{"HexUpper", "0X1F", 31},
                      NumberCase{"DollarHex", "$1F", 31}, NumberCase{"MinusDollarHex", "-$10", -16},
                      NumberCase{"LeadingZeros", "00000000000000000009", 9},
                      NumberCase{"Largest", "2147483647", 2147483647},
                      NumberCase{"Smallest", "-2147483648", qint32(0x80000000u)},
                      NumberCase{"HexAllOnes", "0xFFFFFFFF", -1},
                      // Too large for 32 bits.
                      NumberCase{"AboveLargest", "2147483648", std::nullopt},
                      NumberCase{"BelowSmallest", "-2147483649", std::nullopt},
                      NumberCase{"TwoToThe32", "4294967296", std::nullopt},
                      NumberCase{"HexAbove32Bits", "0x100000000", std::nullopt},
                      // Not a number at all: trailing text spoils the whole value.
                      NumberCase{"Empty", "", std::nullopt}, NumberCase{"True", "true", std::nullopt},
                      NumberCase{"DecimalPoint", "1.0", std::nullopt},
                      NumberCase{"TrailingBlank", "1 ", std::nullopt},
                      NumberCase{"BlankAfterSign", "- 1", std::nullopt},
                      NumberCase{"HexPrefixOnly", "0x", std::nullopt},
                      NumberCase{"DollarOnly", "$", std::nullopt},
                      NumberCase{"HexBadDigit", "0xG", std::nullopt},
                      NumberCase{"TwoSigns", "--1", std::nullopt},
                      NumberCase{"FullWidthDigit", "\xEF\xBC\x91", std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// ---- reading text ----

TEST(ProfileText, FindsSectionAndKeyWithoutRegardToCase) {
    // The wanted Ver comes fourth: before it stand one in a comment, one ahead of any section and
    // one in another section. Its header has blanks inside the brackets and text after them, and
    // must still count as "Setting".
    const QByteArray text = "; Ver=5 is a comment\r\n"
                            "Ver=6\r\n"  // outside any section
                            "[Other]\r\nVer=7\r\n"
                            "  [ sETTING ]  trailing\r\n"
                            "  vER  =  \" 0 \"  \r\n"
                            "Time='x'\r\n"
                            "[setting]\r\nMD5=9\r\n";
    // Blanks around the value go first, then one pair of quotes, so the blanks inside the quotes
    // survive.
    EXPECT_EQ(FindProfileValue(text, "Setting", "Ver"), QByteArray(" 0 "));
    EXPECT_EQ(FindProfileValue(text, "Setting", "TIME"), QByteArray("x"));
    EXPECT_EQ(FindProfileValue(text, "Other", "ver"), QByteArray("7"));
    // Only the first section of a name counts.
    EXPECT_EQ(FindProfileValue(text, "Setting", "MD5"), std::nullopt);
    EXPECT_EQ(FindProfileValue(text, "Missing", "Ver"), std::nullopt);
}

// The mark must not become part of the first line, or "[Setting]" would not be seen as a header.
// The text also ends without a line end, and its last line must still be read.
TEST(ProfileText, SkipsAByteOrderMarkAndTakesEmptyValues) {
    const QByteArray text = "\xEF\xBB\xBF[Setting]\nVer=\nTime=\"\"";
    // An empty value is a value: the result is an empty array, not the nullopt that a missing key
    // gives.
    EXPECT_EQ(FindProfileValue(text, "Setting", "Ver"), QByteArray(""));
    EXPECT_EQ(FindProfileValue(text, "Setting", "Time"), QByteArray(""));
}

TEST(ProfileText, StrayCarriageReturnsAreBlanks) {
    // So a value reads the same before and after a line is added behind it.
    const QByteArray text = "[Setting]\nTime=0x5\r";
    EXPECT_EQ(FindProfileValue(text, "Setting", "Time"), QByteArray("0x5"));
    // Adding Ver completes the lone "\r" to "\r\n". Had the first lookup counted it as part of the
    // value, Time would change from "0x5\r" to "0x5" through an edit of another key.
    EXPECT_EQ(FindProfileValue(SetProfileValue(text, "Setting", "Ver", "1"), "Setting", "Time"), QByteArray("0x5"));
}

// ---- writing text ----

struct EditCase {
    const char* name;
    // Bytes rather than a QString, since a case may hold NULs and sequences that are not valid
    // UTF-8.
    QByteArray before;
    QByteArray after;  // after setting Setting/Ver to 1
};

class ProfileEditTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(ProfileEditTable, ChangesOneLineAndKeepsTheRest) {
    EXPECT_EQ(SetProfileValue(GetParam().before, "Setting", "Ver", "1"), GetParam().after);
}

// A rewritten line loses its blanks ("  VER = 0 " becomes "VER=1") but keeps the key's spelling. A
// line whose unquoted value is already 1 stays byte for byte. A new key goes behind the section's
// last line that is not blank, and a missing section goes at the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileEditTable,
    ::testing::Values(
        EditCase{"EmptyFile", "", "[Setting]\nVer=1\n"},
        EditCase{"RewritesKeyKeepingFileSpellingAndCrLf",
                 "; note\r\n[setting]\r\n  VER = 0 \r\nother=x\r\n",
                 "; note\r\n[setting]\r\nVER=1\r\nother=x\r\n"},
        EditCase{"LeavesALineWithTheSameValueAlone", "[Setting]\r\n Ver = '1' \r\n", "[Setting]\r\n Ver = '1' \r\n"},
        EditCase{"AddsKeyAtSectionEndBeforeBlankLines",
                 "[Setting]\nA=1\n\n[Other]\nVer=0\n",
                 "[Setting]\nA=1\nVer=1\n\n[Other]\nVer=0\n"},
        EditCase{"AddsKeyAfterHeaderOnLastLineWithoutLineEnd", "[Setting]", "[Setting]\nVer=1\n"},
        EditCase{"EndsALastLineThatHasOnlyACarriageReturn", "[Setting]\nTime=5\r", "[Setting]\nTime=5\r\nVer=1\n"},
        EditCase{"AppendsSectionInFilesLineEndStyle", "[Other]\r\nB=2", "[Other]\r\nB=2\r\n[Setting]\r\nVer=1\r\n"},
        EditCase{"KeepsBytesThatAreNotUtf8",
                 Bytes("x=\xFF\0\xC3\r\n[Setting]\r\nVer=0\r\n"),
                 Bytes("x=\xFF\0\xC3\r\n[Setting]\r\nVer=1\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the file ----

class ProfileFileTest : public ::testing::Test {
protected:
    quorva::test::TempFolder folder;
};

TEST_F(ProfileFileTest, WritesAndReadsBackThroughTheFile) {
    const QString path = folder.Write("q.ini", "[Other]\r\nkeep = me\r\n");
    ProfileFile ini(path);
    // Three writes, two lines: the first also adds the section, the second adds Time, and the
    // third changes Ver where it stands, so Ver stays ahead of Time.
    ini.WriteBool("Setting", "Ver", false);
    ini.WriteBool("Setting", "Time", true);
    ini.WriteBool("Setting", "Ver", true);
    EXPECT_EQ(ReadBytes(path), "[Other]\r\nkeep = me\r\n[Setting]\r\nVer=1\r\nTime=1\r\n");
    // The default is false, so true can only have come from the file.
    EXPECT_TRUE(ini.ReadBool("setting", "ver", false));
    EXPECT_FALSE(ini.ReadBool("Setting", "Missing", false));
}

TEST_F(ProfileFileTest, ReadOnlyFileIsNeitherWrittenNorReplaced) {
    const QString path = folder.Write("q.ini", "[Setting]\nVer=1\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    // Renaming a new file over this one takes write permission on the folder, not on the file, so
    // mode 0444 alone would not prevent a replacement. The inode number would reveal one even if
    // the bytes were the same.
    const ino_t inode = Inode(path);
    EXPECT_THROW(ProfileFile(path).WriteBool("Setting", "Ver", false), quorva::ProfileWriteError);
    EXPECT_EQ(ReadBytes(path), "[Setting]\nVer=1\n");
    EXPECT_EQ(Inode(path), inode);
}

// A write replaces the file whole: its mode stays, a link to it stays a
// link, and a disk too full for the new text leaves the old one as it was.
TEST_F(ProfileFileTest, WriteReplacesTheFileWhole) {
    const QString real = folder.Write("real.ini", "; kept\n[Setting]\nVer=0\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = folder.Path() + "/q.ini";
    // The target is relative and is resolved from the link's own folder, not from the working
    // directory.
    ASSERT_EQ(::symlink("real.ini", QFile::encodeName(link).constData()), 0);
    ProfileFile(link).WriteBool("Setting", "Ver", true);
    EXPECT_EQ(ReadBytes(real), "; kept\n[Setting]\nVer=1\n");
    // A rename onto the link's own path would have put a regular file in its place.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    quorva::test::SmallMount disk(8);
    // The skip leaves the test here, after the checks on mode and link have already run.
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // 8 KiB: the old text takes one page and its changed copy needs the second,
    // which a filler file has taken.
    const QByteArray old = "[Setting]\nVer=0\n" + QByteArray(3000, ';') + "\n";
    const QString full = disk.Path() + "/q.ini";
    {
        // The old text is 3017 bytes and fits one 4096-byte page. It is flushed before the filler
        // starts, so that its page is taken first, and both files are closed before the write
        // under test.
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size() && file.flush());
        QFile filler(disk.Path() + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        // QFile buffers, so a full disk may show only at the flush; either failure ends the loop.
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
    }
    EXPECT_THROW(ProfileFile(full).WriteBool("Setting", "Ver", true), quorva::ProfileWriteError);
    EXPECT_EQ(ReadBytes(full), old);
}

// A folder that takes no new file (an immutable one stands in for a folder
// the user may not add to, which root could still add to) while the file
// itself may be written: the file is rewritten in place, as it always was.
TEST_F(ProfileFileTest, WritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    const QString path = folder.Write("q.ini", "; kept\r\n[Setting]\r\nVer=0\r\nTime=1\r\n");
    const ino_t inode = Inode(path);
    const UniqueFd dir = OpenPath(folder.Path(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(dir.IsOpen());
    int flags = 0;
    if (::ioctl(dir.Get(), FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "the file system keeps no inode flags";
    // Needed to undo the flag after the write: entries of an immutable folder cannot be removed,
    // so the temporary folder could not be cleaned up.
    const int plain = flags;
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(dir.Get(), FS_IOC_SETFLAGS, &flags) != 0) GTEST_SKIP() << "making a folder immutable needs root";
    ProfileFile(path).WriteBool("Setting", "Ver", true);
    ::ioctl(dir.Get(), FS_IOC_SETFLAGS, &plain);
    EXPECT_EQ(ReadBytes(path), "; kept\r\n[Setting]\r\nVer=1\r\nTime=1\r\n");
    // The same inode shows that the write went into the existing file.
    EXPECT_EQ(Inode(path), inode);
}

TEST_F(ProfileFileTest, MissingFileIsNeverCreated) {
    const QString path = folder.Path() + "/q.ini";
    EXPECT_THROW(ProfileFile(path).WriteBool("Setting", "Ver", true), quorva::ProfileWriteError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ProfileFileTest, UnreadablePathGivesTheDefault) {
    // A folder opens but cannot be read, like a file the user may not read.
    const QString path = folder.MakeFolder("q.ini");
    // Asked with both defaults, so that a fixed answer could not pass.
    EXPECT_TRUE(ProfileFile(path).ReadBool("Setting", "Ver", true));
    EXPECT_FALSE(ProfileFile(path).ReadBool("Setting", "Ver", false));
    EXPECT_FALSE(ProfileFile(folder.Path() + "/none.ini").ReadBool("Setting", "Ver", false));
    // Reading falls back quietly, but a write that cannot take effect must be reported.
    EXPECT_THROW(ProfileFile(path).WriteBool("Setting", "Ver", true), quorva::ProfileWriteError);
}

}  // namespace
