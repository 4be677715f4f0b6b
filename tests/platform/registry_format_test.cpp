/*
 * Checks, in memory, that registry export text turns into a hive of keys with typed values and
 * back into the same text. The tests share one sample export, parse it, and then either look
 * values up or serialize the hive and compare bytes. A table of malformed texts checks the other
 * side, where Parse must give no hive at all.
 */
#include "platform/registry_format.h"

#include "tests/support/hive_fixture.h"

#include <gtest/gtest.h>

namespace {

using quorva::test::HiveBytes;
using quorva::test::kExport;
using quorva::RegistryHive;

TEST(RegistryHiveFormat, ReadsEveryValueKind) {
    auto hive = RegistryHive::Parse(HiveBytes(kExport));
    ASSERT_TRUE(hive);
    ASSERT_EQ(hive->keys().size(), 2);
    // Spelled in other cases than the key itself, since key names are matched without regard to
    // case.
    const quorva::RegistryKey* key = hive->FindKey("hkey_local_machine\\software\\QUORVA");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->values.size(), 7);
    // Data is given as the hive stores it: numbers low byte first, text as UTF-16LE with its
    // closing NUL.
    struct Expected {
        const char* name;
        quint32 type;
        QByteArray data;
    };
    // The empty name stands for a key's default value. RegNone with no bytes must still be found
    // as a value, not be treated as missing.
    const Expected expected[] = {
        {"VER", quorva::RegDword, QByteArray::fromHex("01000000")},
        {"name", quorva::RegSz, QByteArray::fromHex("43003a005c0078002000220079002200200021688c9a0000")},
        {"", quorva::RegSz, QByteArray::fromHex("640065006600610075006c0074000000")},
        {"Bin", quorva::RegBinary, QByteArray::fromHex("0102ff")},
        {"Big", quorva::RegQword, QByteArray::fromHex("0001000000000000")},
        {"Long", quorva::RegBinary, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213141516171819")},
        {"Empty", quorva::RegNone, QByteArray()},
    };
    for (const Expected& want : expected) {
        const quorva::RegistryValue* value = key->FindValue(want.name);
        ASSERT_NE(value, nullptr) << want.name;
        EXPECT_EQ(value->type, want.type) << want.name;
        // Compared as hex so that a failure prints readable digits.
        EXPECT_EQ(value->data.toHex(), want.data.toHex()) << want.name;
    }
}

TEST(RegistryHiveFormat, WritesExportTextThatReadsBackTheSame) {
    auto hive = RegistryHive::Parse(HiveBytes(kExport));
    ASSERT_TRUE(hive);
    const QByteArray written = hive->Serialize();
    // The length is explicit because the literal contains NULs: two bytes of mark, then three
    // characters of two bytes.
    EXPECT_TRUE(written.startsWith(QByteArrayView("\xFF\xFEW\0i\0n\0", 8)));  // mark, then UTF-16LE
    // Equal bytes mean that order, spelling, escapes, line wrapping and line ends all survive the
    // round trip.
    EXPECT_EQ(written, HiveBytes(kExport));
    auto again = RegistryHive::Parse(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Serialize(), written);
}

TEST(RegistryHiveFormat, KeepsTextThatAQuotedStringCannotCarry) {
    RegistryHive hive;
    // A REG_SZ without its NUL, and one with a NUL inside, must not turn into other data.
    hive.AddKey("K").values = {{"a", quorva::RegSz, QByteArray::fromHex("4100")},
                               {"b", quorva::RegSz, QByteArray::fromHex("410000004200000000")},
                               {"c", quorva::RegDword, QByteArray::fromHex("0102")}};
    auto again = RegistryHive::Parse(hive.Serialize());
    ASSERT_TRUE(again);
    // Values are compared by position, so the order must be kept too. Type and data are checked
    // apart, since a fallback to another notation could keep the bytes but lose the type.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again->keys()[0].values[i].type, hive.keys()[0].values[i].type);
        EXPECT_EQ(again->keys()[0].values[i].data, hive.keys()[0].values[i].data);
    }
}

TEST(RegistryHiveFormat, AcceptsUtf8WithOrWithoutMarkAndLfLineEnds) {
    QString text = kExport;
    text.replace("\r\n", "\n");
    for (const QByteArray& bytes : {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8()}) {
        auto hive = RegistryHive::Parse(bytes);
        ASSERT_TRUE(hive);
        // The output form does not depend on the input: UTF-8 with bare LF still comes out as
        // UTF-16LE with CRLF.
        EXPECT_EQ(hive->Serialize(), HiveBytes(kExport));
    }
}

// "[k]" continues "[K]" and "a" replaces "A", with its type as well as its data, so one key with
// one string value is left.
TEST(RegistryHiveFormat, LaterLineForTheSameNameWins) {
    auto hive = RegistryHive::Parse(
        "Windows Registry Editor Version 5.00\n[K]\n\"A\"=dword:1\n[k]\n\"a\"=\"x\"\n");
    ASSERT_TRUE(hive);
    ASSERT_EQ(hive->keys().size(), 1);
    ASSERT_EQ(hive->keys()[0].values.size(), 1);
    EXPECT_EQ(hive->keys()[0].values[0].type, quorva::RegSz);
}

// Text here is raw file content, so a case may be broken at the level of the encoding as well as
// of the syntax.
struct RejectCase {
    const char* name;
    QByteArray text;
};

class RegistryHiveRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RegistryHiveRejects, TextThatIsNotAHive) {
    EXPECT_FALSE(RegistryHive::Parse(GetParam().text));
}

// A valid header, so that a case built on it fails for the line that follows and not for a missing
// header.
const QByteArray kHead = "Windows Registry Editor Version 5.00\n";

// Deletion lines are part of the export syntax, but a hive describes what exists, so they are
// refused. Dword digits are plain hex: nine digits, a sign, a 0x prefix or none at all spoil the
// line. In Utf16OddByte the mark promises two-byte units, but one byte follows, and its length is
// passed explicitly.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryHiveRejects,
    ::testing::Values(RejectCase{"Empty", QByteArray()}, RejectCase{"Garbage", "garbage"},
                      RejectCase{"OldHeader", "REGEDIT4\n[K]\n"},
                      RejectCase{"NoHeader", "[K]\n\"A\"=dword:00000001\n"},
                      RejectCase{"ValueOutsideKey", kHead + "\"A\"=dword:00000001\n"},
                      RejectCase{"KeyDeletion", kHead + "[-K]\n"},
                      RejectCase{"UnclosedKey", kHead + "[K\n"},
                      RejectCase{"ValueDeletion", kHead + "[K]\n\"A\"=-\n"},
                      RejectCase{"DwordTooLong", kHead + "[K]\n\"A\"=dword:123456789\n"},
                      RejectCase{"DwordNegative", kHead + "[K]\n\"A\"=dword:-1\n"},
                      RejectCase{"DwordHexPrefix", kHead + "[K]\n\"A\"=dword:0x1\n"},
                      RejectCase{"DwordEmpty", kHead + "[K]\n\"A\"=dword:\n"},
                      RejectCase{"HexBadDigit", kHead + "[K]\n\"A\"=hex:1g\n"},
                      RejectCase{"HexOddDigits", kHead + "[K]\n\"A\"=hex:123\n"},
                      RejectCase{"HexBadType", kHead + "[K]\n\"A\"=hex(x):00\n"},
                      RejectCase{"NoEqualsAfterName", kHead + "[K]\n\"A=\"x\"\n"},
                      RejectCase{"JunkAfterString", kHead + "[K]\n\"A\"=\"x\" junk\n"},
                      RejectCase{"UnknownEscape", kHead + "[K]\n\"A\"=\"a\\nb\"\n"},
                      RejectCase{"NameUnquoted", kHead + "[K]\nA=dword:1\n"},
                      RejectCase{"StrayBytes", kHead + "[K]\n\xFF\xFE\n"},
                      RejectCase{"Utf16OddByte", QByteArray("\xFF\xFE\x57", 3)}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

}  // namespace
