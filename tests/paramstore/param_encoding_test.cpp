// Parameter files in the encodings stores have: each is read with its Greek
// text and saved as UTF-8 that any XML reader takes; one whose encoding the
// tool cannot read, or whose text is not what it declares, is never saved.
#include <gtest/gtest.h>

#include "paramstore/param_encoding.h"
#include "paramstore/param_store.h"
#include "tests/common/test_support.h"
#include "text/text_convert.h"

using namespace rxtest;

namespace {

// The shop's name in the store's code page (1253), as the tool holds text.
const AnsiString kShop = "Κατάστημα Αθηνών";

std::string Document(const std::string& declaration, const std::string& shop, const char* eol = "\n") {
  return declaration + eol + "<Marvolen>" + eol + "\t<ShopName>" + shop + "</ShopName>" + eol + "\t<A>1</A>" + eol +
         "</Marvolen>" + eol;
}

}  // namespace

TEST(ParamEncoding, EachFileIsReadWithItsTextAndSavedAsUtf8) {
  const std::string shop = AnsiToUtf8(kShop);
  const std::string greek1253 = InCodePage(kShop, 1253), greek88597 = InCodePage(kShop, 28597);
  const struct {
    const char* name;
    std::string bytes;
    AnsiString shop;      // what ShopName reads as
    const char* refused;  // a part of the line when the file is not read or not saved; null: it is saved
  } cases[] = {
      {"UTF-8", Document("<?xml version=\"1.0\"?>", shop), kShop, nullptr},
      {"UTF-8 with a byte-order mark and CRLF", "\xEF\xBB\xBF" + Document("<?xml version=\"1.0\"?>", shop, "\r\n"),
       kShop, nullptr},
      {"UTF-16 with a byte-order mark",
       Utf16LeBytes(Utf8ToWide(Document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", shop)), true), kShop, nullptr},
      {"UTF-16 without one",
       Utf16LeBytes(Utf8ToWide(Document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", shop)), false), kShop, nullptr},
      {"Latin-1", Document("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Caf\xE9"), "Caf?", nullptr},
      {"windows-1253, the suite's own", Document("<?xml version=\"1.0\" encoding=\"windows-1253\"?>", greek1253), kShop,
       nullptr},
      {"ISO-8859-7, Greek too", Document("<?xml version='1.0' encoding='ISO-8859-7'?>", greek88597), kShop, nullptr},
      {"another code page", Document("<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "Caf\xE9"), "",
       "The file declares encoding \"windows-1252\", which this tool cannot read; nothing was changed"},
      {"code page 1253 that does not say so", Document("<?xml version=\"1.0\"?>", greek1253), "",
       "the document holds text that is not UTF-8 (at byte "},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const AnsiString path = dir / "marvolen.xml";
    WriteFileBytes(path, c.bytes);
    cPARAMBASE2 store(path, "Marvolen");
    if (c.refused && !store.Root) {
      EXPECT_NE(store.ErrorText.find(c.refused), AnsiString::npos) << c.name << ": " << store.ErrorText;
      EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.name;
      continue;
    }
    ASSERT_TRUE(store.Root) << c.name << ": " << store.ErrorText;
    if (!c.refused) {
      EXPECT_EQ(ParamReadText(store.Root, "ShopName"), c.shop) << c.name;
    }
    ParamWriteText(store.Root, "A", "2");
    const bool saved = ParamSave(store, path, true);
    if (c.refused) {
      EXPECT_FALSE(saved) << c.name;
      EXPECT_NE(store.ErrorText.find(c.refused), AnsiString::npos) << c.name << ": " << store.ErrorText;
      EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.name;
      EXPECT_EQ(ListFiles(dir.path()), std::vector<AnsiString>{"marvolen.xml"}) << c.name;
      continue;
    }
    ASSERT_TRUE(saved) << c.name << ": " << store.ErrorText;
    const std::string after = ReadFileBytes(path);
    EXPECT_EQ(FirstInvalidUtf8(after), std::string::npos) << c.name;
    EXPECT_EQ(after.find("encoding="), std::string::npos) << c.name << ": " << after;
    EXPECT_EQ(ReadFileBytes(dir / "marvolen1.xml"), c.bytes) << c.name;  // the backup is the file as it was
    cPARAMBASE2 again(path, "Marvolen");
    ASSERT_TRUE(again.Root) << c.name;
    EXPECT_EQ(ParamReadText(again.Root, "ShopName"), c.shop) << c.name;
    EXPECT_EQ(ParamReadText(again.Root, "A"), "2") << c.name;
  }
}

TEST(ParamEncoding, OnlyValidUtf8Passes) {
  const struct {
    std::string text;
    size_t invalidAt;
  } cases[] = {
      {"plain", std::string::npos},
      {"\xCE\x9A\xCE\xB1", std::string::npos},   // "Κα"
      {"\xF0\x9F\x98\x80", std::string::npos},   // beyond the BMP
      {"ab\xCA", 2},                             // 1253's "Κ" alone
      {"a\xC0\xAF", 1},                          // an overlong "/"
      {"\xED\xA0\x80", 0},                       // a surrogate
      {"\xCE", 0},                               // cut short
      {std::string("x\xF4\x90\x80\x80", 5), 1},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(FirstInvalidUtf8(c.text), c.invalidAt) << c.text;
}
