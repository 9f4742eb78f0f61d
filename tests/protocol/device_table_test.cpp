/*
 * Checks the scan walk over bus addresses and the device table that holds one entry per found
 * sensor, in memory and as tab-separated text. ScanWalk is stepped with Current, Advance and Done
 * until it has asked every address. DeviceTable entries are added with Put, which replaces an
 * entry at the same address and keeps entries ordered by address; Find and Remove look them up by
 * address. ToText and FromText must round-trip whatever the process locale, and FromText drops
 * damaged, overlong or older-layout lines one by one instead of rejecting the whole text.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "protocol/device_table.h"

using namespace protocol;

TEST(ScanWalk, AsksEveryAddressOnceAndEndsWithinFortySeconds) {
  ScanWalk walk;
  int asked = 0;
  // The walk and `expected` advance together, so each Current must be exactly one more than the
  // last, starting at kScanFirstAddress.
  for (std::uint8_t expected = kScanFirstAddress; !walk.Done(); walk.Advance(), ++expected, ++asked)
    ASSERT_EQ(walk.Current(), expected);
  EXPECT_EQ(asked, 254);  // every address the sensor accepts
  EXPECT_EQ(walk.Asked(), walk.Total());
  // Asking every address and waiting kScanWaitMs on each must stay under forty seconds in total.
  EXPECT_LT(walk.Total() * kScanWaitMs, 40000);
}

TEST(DeviceTable, KeepsOneEntryPerAddressInOrderAndDescribesAReply) {
  RegisterBlock block;
  block.SetU32(SerialNumber, 20251464);
  block.SetFloat(SoftwareVersion, 1.5f);
  block.SetFloat(DoValue, 8.25f);
  block.regs[Unit] = 1;
  const RtuFrame reply = block.PollReply(7);

  DeviceTable table;
  table.Put(DescribeSensor(reply.data(), 7, "2026-12-09T10:00:00+08:00"));
  table.Put({12, 3, 1.0f, 0, 0, "t"});
  table.Put({3, 1, 1.0f, 0, 0, "t"});
  table.Put({12, 4, 2.0f, 0, 0, "later"});  // found again: replaces

  // Address 12 was put twice, so only three entries remain, listed as 3, 7, 12; the one at index 2
  // is the later serial 4.
  ASSERT_EQ(table.Entries().size(), 3u);
  EXPECT_EQ(table.Entries()[0].address, 3);
  EXPECT_EQ(table.Entries()[2].serialNumber, 4u);
  const DeviceEntry* seven = table.Find(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->serialNumber, 20251464u);
  EXPECT_FLOAT_EQ(seven->softwareVersion, 1.5f);
  EXPECT_FLOAT_EQ(seven->doValue, 8.25f);
  EXPECT_EQ(seven->unit, 1);
  // Remove reports whether an entry was there, so a second removal of the same address returns
  // false.
  EXPECT_TRUE(table.Remove(3));
  EXPECT_FALSE(table.Remove(3));
  EXPECT_EQ(table.Find(3), nullptr);
}

// The saved file is the plant's record and the next run's table: what is
// written must come back whole, whatever the process locale, and a damaged
// line must be left out rather than misread.
TEST(DeviceTable, TextRoundTripsAndSkipsDamagedLines) {
  DeviceTable table;
  table.Put({7, 20251464, 1.5f, 8.62f, 1, "2026-12-09T10:00:00.000+08:00"});
  table.Put({247, 4294967295u, 12.25f, 95.25f, 0, "2026-12-09T10:00:01.250+08:00"});
  DeviceEntry unknown{9, 5, 1.0f, 0, 0, "2026-12-09T10:00:02.000+08:00"};
  unknown.readingKnown = false;
  table.Put(unknown);
  table.Put({10, 1, 1.0999999f, 7.5f, 1, "2026-12-09T10:00:03.000+08:00"});  // six digits would round it to 1.1
  // The expected text below still uses dots, so the format cannot come from the locale; `comma` is
  // false where no such locale exists, and the test then runs in the default locale.
  const bool comma = SetCommaLocale();
  const std::string text = table.ToText();
  // Rows come out sorted by address, 1.0f is written as "1", and the entry with readingKnown false
  // leaves do_value and unit empty.
  EXPECT_EQ(text,
            "address\tserial_number\tsoftware_version\tdo_value\tunit\tfound_at\n"
            "7\t20251464\t1.5\t8.62\t1\t2026-12-09T10:00:00.000+08:00\n"
            "9\t5\t1\t\t\t2026-12-09T10:00:02.000+08:00\n"
            "10\t1\t1.0999999\t7.5\t1\t2026-12-09T10:00:03.000+08:00\n"
            "247\t4294967295\t12.25\t95.25\t0\t2026-12-09T10:00:01.250+08:00\n");
  // Each appended line is damaged: address 0 or 300, a comma decimal, a negative serial, unit
  // 70000, too few columns, and a last line with no newline. All must be skipped, leaving exactly
  // the original entries.
  const auto back = DeviceTable::FromText(text + "0\t1\t1\t1\t1\tt\n" + "9\t1\t1,5\t1\t1\tt\n" + "9\t-1\t1\t1\t1\tt\n" +
                                          "300\t1\t1\t1\t1\tt\n" + "8\t1\t1\t1,5\t1\tt\n" + "8\t1\t1\t1\t70000\tt\n" +
                                          "8\t1\t1\tt\n" + "5\t99\t2");
  // The locale is set back to "C" at once, so no assertion and no later test runs under the comma
  // locale.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Entries(), table.Entries()) << (comma ? "" : "(no comma locale here)");
  // A header that is not the table's makes FromText return no table at all, unlike a damaged data
  // line.
  EXPECT_FALSE(DeviceTable::FromText("serial,address\n1,2\n").has_value());
  // A header alone, even ending in CRLF, is still a valid (empty) table.
  EXPECT_TRUE(DeviceTable::FromText(std::string("address\tserial_number\tsoftware_version\tfound_at\r\n")).has_value());
}

// What other hands and older runs left in the file: an editor's byte order
// mark, a line far too long to be an entry, the four-column layout written
// before DO and unit were kept. Each must leave the entries after it read.
TEST(DeviceTable, ReadsPastAByteOrderMarkALongLineAndTheOlderLayout) {
  const std::string header = "address\tserial_number\tsoftware_version\tdo_value\tunit\tfound_at\n";
  const std::string oldHeader = "address\tserial_number\tsoftware_version\tfound_at\n";
  const std::string longLine(DeviceTable::kMaxLineBytes + 10, '7');
  const struct {
    const char* what;
    std::string text;
    std::vector<int> addresses;
    bool readingKnown;
    // `overlong` is the count of lines FromText reports having skipped for exceeding
    // kMaxLineBytes.
    int overlong;
  } cases[] = {
      {"byte order mark", "\xEF\xBB\xBF" + header + "3\t1\t1.5\t8\t1\tt\n4\t2\t1.5\t8\t1\tt\n", {3, 4}, true, 0},
      {"long line", header + "3\t1\t1.5\t8\t1\tt\n" + longLine + "\n4\t2\t1.5\t8\t1\tt\n", {3, 4}, true, 1},
      {"long entry, cut at the limit, is not half read", header + "3\t1\t1.5\t8\t1\t" + longLine + "\n4\t2\t1.5\t8\t1\tt\n",
       {4}, true, 1},
      {"older layout", oldHeader + "3\t1\t1.5\tt\n4\t2\t1.5\tt\r\n", {3, 4}, false, 0},
      {"older layout after a mark", "\xEF\xBB\xBF" + oldHeader + "4\t2\t1.5\tt\n", {4}, false, 0},
  };
  for (const auto& c : cases) {
    // It starts at -1, so the check below fails unless FromText writes the count.
    int overlong = -1;
    const auto table = DeviceTable::FromText(c.text, &overlong);
    ASSERT_TRUE(table.has_value()) << c.what;
    std::vector<int> addresses;
    for (const DeviceEntry& e : table->Entries()) {
      addresses.push_back(e.address);
      // Entries read from the four-column layout have no DO value or unit, so readingKnown must be
      // false.
      EXPECT_EQ(e.readingKnown, c.readingKnown) << c.what;
      EXPECT_EQ(e.foundAt, "t") << c.what;
    }
    EXPECT_EQ(addresses, c.addresses) << c.what;
    EXPECT_EQ(overlong, c.overlong) << c.what;
  }
}
