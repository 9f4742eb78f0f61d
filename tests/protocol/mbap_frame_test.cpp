// MODBUS TCP framing against byte vectors: what a gateway receives for each
// RTU request, what the link is handed back, and a stream cut anywhere.
#include <gtest/gtest.h>
#include <algorithm>

#include "hex.h"
#include "protocol/mbap_frame.h"

using namespace protocol;

namespace {

// One conversion case: an RTU frame and a transaction id in hex, and the MODBUS TCP bytes they
// must give.
struct Golden {
  const char* what;
  const char* rtu;
  std::uint16_t transactionId;
  const char* mbap;
};

// In the first case the header is transaction 00 01, protocol 00 00 and length 00 06, which counts
// unit 11 and the five PDU bytes 03 00 6B 00 03; the RTU CRC 76 87 is dropped.
const Golden kGolden[] = {
    {"read of three registers", "11 03 00 6B 00 03 76 87", 0x0001, "00 01 00 00 00 06 11 03 00 6B 00 03"},
    {"high transaction id", "01 03 00 00 00 0A C5 CD", 0xABCD, "AB CD 00 00 00 06 01 03 00 00 00 0A"},
    {"exception reply", "01 83 02 C0 F1", 0x0007, "00 07 00 00 00 03 01 83 02"},
};

}  // namespace

TEST(MbapFrame, ConvertsBothWaysByteForByte) {
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(g.what);
    // The round trip is checked both ways: reading the MBAP bytes back and converting to RTU must
    // recompute the same CRC.
    EXPECT_EQ(ToHex(MbapFromRtu(Hex(g.rtu), g.transactionId)), g.mbap);
    MbapReader reader;
    const auto mbap = Hex(g.mbap);
    reader.Append(mbap.data(), mbap.size());
    MbapAdu adu;
    ASSERT_EQ(reader.Next(&adu), MbapReader::Status::Frame);
    EXPECT_EQ(adu.transactionId, g.transactionId);
    EXPECT_EQ(ToHex(RtuFromMbap(adu)), g.rtu) << "the CRC is the one the line would carry";
    // Nothing may stay buffered once a complete frame has been taken.
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

// An empty result from MbapFromRtu means the frame was refused.
TEST(MbapFrame, RefusesWhatIsNoRtuFrame) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> frame;
  } cases[] = {
      {"wrong CRC", Hex("01 03 00 00 00 0A C5 CE")},
      {"address and function only", Hex("01 03")},
      {"nothing", {}},
      {"longer than a PDU", [] {
         // Address, one byte more than kMaxPduLength, then two CRC bytes, all passed through
         // SealFrame before the check.
         RtuFrame f(1 + kMaxPduLength + 1 + 2, 0x11);
         SealFrame(f);
         return f;
       }()},
  };
  for (const auto& c : cases) EXPECT_TRUE(MbapFromRtu(c.frame, 1).empty()) << c.what;
}

TEST(MbapFrame, ReassemblesFramesCutAtEveryByte) {
  // Two frames: the first is 9 bytes (length 3: unit 09 plus 83 02), the second 12 bytes.
  const auto stream = Hex("00 05 00 00 00 03 09 83 02  00 06 00 00 00 06 09 10 00 13 00 01");
  MbapReader reader;
  std::vector<std::pair<std::size_t, MbapAdu>> frames;  // (bytes fed when complete, frame)
  for (std::size_t i = 0; i < stream.size(); ++i) {
    reader.Append(&stream[i], 1);
    MbapAdu adu;
    while (reader.Next(&adu) == MbapReader::Status::Frame) frames.emplace_back(i + 1, adu);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].first, 9u);
  EXPECT_EQ(frames[0].second.transactionId, 5);
  EXPECT_EQ(ToHex(frames[0].second.pdu), "83 02");
  EXPECT_EQ(frames[1].first, stream.size());
  EXPECT_EQ(frames[1].second.unit, 9);
  EXPECT_EQ(ToHex(frames[1].second.pdu), "10 00 13 00 01");
}

TEST(MbapFrame, AFloodOfFramesIsReadOnceWhateverTheChunks) {
  // A gateway repeating one reply without pause: each byte may be moved once
  // per chunk at most (the partial frame at its end), never once per frame.
  const auto frame = Hex("FF FF 00 00 00 05 01 03 02 00 00");
  // 20000 copies of an 11-byte frame make 220000 bytes.
  constexpr std::size_t kFrames = 20000;
  std::vector<std::uint8_t> stream;
  for (std::size_t i = 0; i < kFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  for (const std::size_t chunk : {stream.size(), std::size_t{4096}, std::size_t{7}}) {
    SCOPED_TRACE(chunk);
    MbapReader reader;
    std::size_t frames = 0;
    MbapAdu adu;
    for (std::size_t from = 0; from < stream.size(); from += chunk) {
      reader.Append(stream.data() + from, std::min(chunk, stream.size() - from));
      while (reader.Next(&adu) == MbapReader::Status::Frame) ++frames;
    }
    EXPECT_EQ(frames, kFrames);
    // `adu` keeps the last frame read: length 5 is unit 01 plus the four PDU bytes.
    EXPECT_EQ(ToHex(adu.pdu), "03 02 00 00");
    EXPECT_EQ(reader.Buffered(), 0u);
    // Ceiling division: 7-byte chunks give 31429 chunks, allowing at most 345719 bytes moved; one
    // chunk of the whole stream allows only 11.
    const std::size_t chunks = (stream.size() + chunk - 1) / chunk;
    EXPECT_LE(reader.BytesMoved(), chunks * frame.size());
  }
}

TEST(MbapFrame, AMalformedHeaderDropsTheBufferAndTheNextFrameStillReads) {
  const struct {
    const char* what;
    const char* bytes;
  } cases[] = {
      {"protocol id not 0", "00 01 00 01 00 06 01 03 00 00 00 0A"},
      {"length without a function code", "00 01 00 00 00 01 01"},
      {"length of nothing", "00 01 00 00 00 00"},
      {"length beyond any PDU", "00 01 00 00 00 FF 01 03"},
      {"length of 64 KiB", "00 01 00 00 FF FF 01 03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MbapReader reader;
    const auto bad = Hex(c.bytes);
    reader.Append(bad.data(), bad.size());
    MbapAdu adu;
    EXPECT_EQ(reader.Next(&adu), MbapReader::Status::Malformed);
    // A malformed header empties the buffer, so the next frame is read from its own first byte.
    EXPECT_EQ(reader.Buffered(), 0u);
    const auto good = MbapFromRtu(Hex("01 03 00 00 00 0A C5 CD"), 2);
    reader.Append(good.data(), good.size());
    ASSERT_EQ(reader.Next(&adu), MbapReader::Status::Frame);
    EXPECT_EQ(ToHex(RtuFromMbap(adu)), "01 03 00 00 00 0A C5 CD");
  }
  MbapReader reader;
  MbapAdu adu;
  // Five bytes are fewer than a full header, so the reader can only ask for more.
  reader.Append(Hex("00 01 00 00 00").data(), 5);
  EXPECT_EQ(reader.Next(&adu), MbapReader::Status::NeedMore) << "half a header is no verdict yet";
}
