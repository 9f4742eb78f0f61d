#include "protocol/mbap_frame.h"

#include "protocol/crc16.h"

namespace protocol {

std::vector<std::uint8_t> MbapFromRtu(const RtuFrame& frame, std::uint16_t transactionId) {
  // Address and function, then the CRC.
  if (frame.size() < 4 || frame.size() - 3 > kMaxPduLength || !HasValidCrc(frame.data(), frame.size())) return {};
  const std::size_t pduLength = frame.size() - 3;
  const std::size_t length = pduLength + 1;  // the unit id counts
  std::vector<std::uint8_t> adu = {
      static_cast<std::uint8_t>(transactionId >> 8), static_cast<std::uint8_t>(transactionId & 0xFF),
      0, 0,
      static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF),
      frame[0]};
  adu.insert(adu.end(), frame.begin() + 1, frame.end() - 2);
  return adu;
}

RtuFrame RtuFromMbap(const MbapAdu& adu) {
  RtuFrame frame;
  frame.reserve(adu.pdu.size() + 3);
  frame.push_back(adu.unit);
  frame.insert(frame.end(), adu.pdu.begin(), adu.pdu.end());
  const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

void MbapReader::Append(const std::uint8_t* data, std::size_t size) {
  // What was read goes before new bytes come: the rest is at most one
  // partial frame once the last chunk was read out.
  if (read_ > 0) {
    moved_ += buffer_.size() - read_;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

MbapReader::Status MbapReader::Next(MbapAdu* adu) {
  // The length field ends at byte 6: a wrong one is told before the unit id.
  constexpr std::size_t kLengthEnd = kMbapHeaderLength - 1;
  if (Buffered() < kLengthEnd) return Status::NeedMore;
  const std::uint8_t* head = buffer_.data() + read_;
  const std::uint16_t protocolId = static_cast<std::uint16_t>(head[2] << 8 | head[3]);
  const std::size_t length = static_cast<std::size_t>(head[4] << 8 | head[5]);
  if (protocolId != 0 || length < 2 || length > kMaxPduLength + 1) {
    Clear();
    return Status::Malformed;
  }
  const std::size_t total = kLengthEnd + length;
  if (Buffered() < total) return Status::NeedMore;
  adu->transactionId = static_cast<std::uint16_t>(head[0] << 8 | head[1]);
  adu->unit = head[6];
  adu->pdu.assign(head + kMbapHeaderLength, head + total);
  read_ += total;
  if (read_ == buffer_.size()) Clear();
  return Status::Frame;
}

}  // namespace protocol
